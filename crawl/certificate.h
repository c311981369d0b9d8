#pragma once

#include <memory>
#include <mutex>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <curl/curl.h>

struct x509_store_st; // OpenSSL's X509_STORE

namespace crawl
{

// What a server's certificate is worth, as the fetch report's Certificate column says it.
enum class CertificateVerdict : quint8
{
    None,         // "": no certificate (plain HTTP), or none learnt
    Ok,           // "ok": it verifies against the system's store for the host name
    SelfSigned,   // "self-signed"
    Expired,      // "expired": expired, or not valid yet
    HostMismatch, // "host mismatch": valid, but for other names than the host's
    Untrusted,    // "untrusted": any other reason not to trust it
};

// The verdict's word in the report.
// Tested by: tst_pagefetcher
QString certificateWord(CertificateVerdict verdict);
// The verdict a word stands for; None for an empty or unknown word.
CertificateVerdict certificateNamed(QStringView word);

// The verdict on the certificate of the TLS connection that EASY is reading a response from,
// for HOST (a name or an IP address): the chain as OpenSSL verified it against the system's
// store during the handshake (it does so whether or not the fetch asked to be refused on
// failure), and the host name checked against the certificate. None when EASY's connection
// is no TLS connection.
CertificateVerdict verdictOfConnection(CURL *easy, QByteArrayView host);

// What the TLS connections of a fetcher judge certificates against: the system's store of
// certificate authorities, or a file of them. A connection that does not verify gets it
// too, so that its certificate can be judged all the same; the store is read once, at the
// first such connection (a crawl of plain HTTP pages never reads it), and shared.
// Where a connection's handshake notes the first fault of its server's chain, an OpenSSL
// X509_V_ERR_ code; shared between the fetch that set the connection up and the connection,
// which may outlive each other.
using CertificateFault = std::shared_ptr<long>;

// The verdict on a TLS connection that failed with CODE while verifying, its chain's first
// fault noted in FAULT: what was wrong with the chain, a host mismatch when the chain was
// fine but verification refused the server, None when the certificate was not what failed.
CertificateVerdict verdictOfRefusedHandshake(CURLcode code, const CertificateFault &fault);

class CertificateAuthorities
{
public:
    // FILE: a PEM file of authorities; empty for the system's store.
    explicit CertificateAuthorities(const QByteArray &file);
    ~CertificateAuthorities();
    CertificateAuthorities(const CertificateAuthorities &) = delete;
    CertificateAuthorities &operator=(const CertificateAuthorities &) = delete;

    // For CURLOPT_SSL_CTX_FUNCTION: readies the OpenSSL context SSL_CONTEXT of a new
    // connection. Unless it VERIFIES (libcurl gave it the authorities then), it gets the
    // store; either way, the first fault found in the server's chain is written to *FAULT
    // (X509_V_OK when none).
    void prepare(void *sslContext, bool verifies, const CertificateFault &fault) const;

private:
    x509_store_st *store() const;

    const QByteArray m_file;
    mutable std::once_flag m_read;
    mutable x509_store_st *m_store = nullptr;
};

} // namespace crawl
