/*
 * Turns OpenSSL's view of a server certificate into the report's verdicts and their words.
 * verdictOfConnection reads a finished handshake through libcurl's TLS pointer. For a handshake
 * that verification refused, the noteFault callback keeps the chain's first error in a shared
 * long. That long hangs in an ex-data slot of the SSL_CTX. prepare() must run on a context before
 * its handshake, or nothing is noted. CertificateAuthorities builds its store once and hands a
 * reference to each context that does not verify.
 */
#include "crawl/certificate.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

using namespace Qt::StringLiterals;

namespace crawl
{
namespace
{

// The verdict for OpenSSL's chain verification result CODE.
CertificateVerdict verdictOfChain(long code)
{
    // Codes not named here fall to Untrusted.
    switch (code) {
    case X509_V_OK:
        return CertificateVerdict::Ok;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return CertificateVerdict::SelfSigned;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return CertificateVerdict::Expired;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return CertificateVerdict::HostMismatch;
    default:
        return CertificateVerdict::Untrusted;
    }
}

} // namespace

QString certificateWord(CertificateVerdict verdict)
{
    switch (verdict) {
    case CertificateVerdict::None:
        break;
    case CertificateVerdict::Ok:
        return u"ok"_s;
    case CertificateVerdict::SelfSigned:
        return u"self-signed"_s;
    case CertificateVerdict::Expired:
        return u"expired"_s;
    case CertificateVerdict::HostMismatch:
        return u"host mismatch"_s;
    case CertificateVerdict::Untrusted:
        return u"untrusted"_s;
    }
    // None has the empty word.
    return QString();
}

CertificateVerdict certificateNamed(QStringView word)
{
    // None is left out of the list, so an empty or unknown word comes back as None. Each other
    // verdict round-trips through its word.
    for (const CertificateVerdict verdict : {CertificateVerdict::Ok,
                                             CertificateVerdict::SelfSigned,
                                             CertificateVerdict::Expired,
                                             CertificateVerdict::HostMismatch,
                                             CertificateVerdict::Untrusted}) {
        if (word == certificateWord(verdict))
            return verdict;
    }
    return CertificateVerdict::None;
}

CertificateVerdict verdictOfConnection(CURL *easy, QByteArrayView host)
{
    curl_tlssessioninfo *session = nullptr;
    // None when libcurl gives no session, or when the session uses a TLS backend other than
    // OpenSSL.
    if (curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || !session
        || session->backend != CURLSSLBACKEND_OPENSSL || !session->internals)
        return CertificateVerdict::None;
    SSL *ssl = static_cast<SSL *>(session->internals);
    // The get1 call takes a reference of its own, which the X509_free below gives back on every
    // path that got a certificate.
    X509 *certificate = SSL_get1_peer_certificate(ssl);
    if (!certificate)
        return CertificateVerdict::None;
    CertificateVerdict verdict = verdictOfChain(SSL_get_verify_result(ssl));
    // Only a chain that verified has its host checked, so a chain fault such as Expired wins over
    // a host mismatch.
    if (verdict == CertificateVerdict::Ok) {
        // An address in brackets is an IPv6 address.
        QByteArray name = host.toByteArray();
        // For example, "[::1]" becomes "::1".
        if (name.startsWith('[') && name.endsWith(']'))
            name = name.sliced(1, name.size() - 2);
        // -1: the name is no IP address.
        const int ipMatch = X509_check_ip_asc(certificate, name.constData(), 0);
        const bool matches =
            ipMatch < 0 ? X509_check_host(certificate, name.constData(), size_t(name.size()), 0, nullptr) == 1
                        : ipMatch == 1;
        if (!matches)
            verdict = CertificateVerdict::HostMismatch;
    }
    X509_free(certificate);
    return verdict;
}

CertificateVerdict verdictOfRefusedHandshake(CURLcode code, const CertificateFault &fault)
{
    // A null FAULT counts as a chain without fault.
    const long chainFault = fault ? *fault : X509_V_OK;
    if (chainFault != X509_V_OK)
        return verdictOfChain(chainFault);
    // The chain passed: what failed is the host name.
    return code == CURLE_PEER_FAILED_VERIFICATION ? CertificateVerdict::HostMismatch
                                                  : CertificateVerdict::None;
}

namespace
{

// The index of a context's slot for the fault of its handshake.
int faultSlot()
{
    // The slot holds a CertificateFault of its own, which goes with the context.
    static const int slot = SSL_CTX_get_ex_new_index(
        0, nullptr, nullptr, nullptr, [](void *, void *fault, CRYPTO_EX_DATA *, int, long, void *) {
            // Runs when the context is freed and drops the context's copy of the shared pointer.
            delete static_cast<CertificateFault *>(fault);
        });
    // The static is set up once, even with threads calling at the same time.
    return slot;
}

// OpenSSL's verification callback: notes the first fault of a chain, and changes nothing
// of the handshake's outcome.
int noteFault(int passed, X509_STORE_CTX *chain)
{
    auto *ssl = static_cast<SSL *>(X509_STORE_CTX_get_ex_data(chain, SSL_get_ex_data_X509_STORE_CTX_idx()));
    // Only a step that failed is noted. The X509_V_OK test below keeps the first fault and leaves
    // later ones out.
    if (!passed && ssl) {
        if (auto *fault =
                static_cast<CertificateFault *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), faultSlot()));
            fault && *fault && **fault == X509_V_OK)
            **fault = X509_STORE_CTX_get_error(chain);
    }
    return passed;
}

} // namespace

CertificateAuthorities::CertificateAuthorities(const QByteArray &file)
    : m_file(file)
{
}

CertificateAuthorities::~CertificateAuthorities()
{
    // When store() never ran, m_store is still null.
    X509_STORE_free(m_store);
}

x509_store_st *CertificateAuthorities::store() const
{
    // Reading the system's store takes tens of milliseconds.
    std::call_once(m_read, [this] {
        // call_once also makes a thread that comes at the same time wait for this read.
        m_store = X509_STORE_new();
        if (m_file.isEmpty())
            X509_STORE_set_default_paths(m_store);
        else
            X509_STORE_load_file(m_store, m_file.constData());
    });
    return m_store;
}

void CertificateAuthorities::prepare(void *sslContext, bool verifies, const CertificateFault &fault) const
{
    auto *context = static_cast<SSL_CTX *>(sslContext);
    if (!verifies) {
        x509_store_st *authorities = store();
        // SSL_CTX_set_cert_store takes over one reference and frees it with the context, so one is
        // added here for the store to outlive it.
        X509_STORE_up_ref(authorities);
        SSL_CTX_set_cert_store(context, authorities);
    }
    *fault = X509_V_OK;
    // A context prepared again drops its old copy before a new one is stored.
    delete static_cast<CertificateFault *>(SSL_CTX_get_ex_data(context, faultSlot()));
    SSL_CTX_set_ex_data(context, faultSlot(), new CertificateFault(fault));
    // The verify mode stays as libcurl set it; only the callback is added.
    SSL_CTX_set_verify(context, SSL_CTX_get_verify_mode(context), noteFault);
}

} // namespace crawl
