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
    switch (code) {
    case X509_V_OK:
        return CertificateVerdict::Ok;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return CertificateVerdict::SelfSigned;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return CertificateVerdict::Expired;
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
    return QString();
}

CertificateVerdict verdictOfConnection(CURL *easy, QByteArrayView host)
{
    curl_tlssessioninfo *session = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || !session
        || session->backend != CURLSSLBACKEND_OPENSSL || !session->internals)
        return CertificateVerdict::None;
    SSL *ssl = static_cast<SSL *>(session->internals);
    X509 *certificate = SSL_get1_peer_certificate(ssl);
    if (!certificate)
        return CertificateVerdict::None;
    CertificateVerdict verdict = verdictOfChain(SSL_get_verify_result(ssl));
    if (verdict == CertificateVerdict::Ok) {
        // An address in brackets is an IPv6 address.
        QByteArray name = host.toByteArray();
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

CertificateVerdict verdictOfFailedHandshake(CURL *easy)
{
    long code = X509_V_OK;
    curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &code);
    // The chain passed: what failed is the host name.
    return code == X509_V_OK ? CertificateVerdict::HostMismatch : verdictOfChain(code);
}

} // namespace crawl
