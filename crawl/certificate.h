#pragma once

#include <QByteArrayView>
#include <QString>

#include <curl/curl.h>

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

// The verdict on the certificate of the TLS connection that EASY is reading a response from,
// for HOST (a name or an IP address): the chain as OpenSSL verified it against the system's
// store during the handshake (it does so whether or not the fetch asked to be refused on
// failure), and the host name checked against the certificate. None when EASY's connection
// is no TLS connection.
CertificateVerdict verdictOfConnection(CURL *easy, QByteArrayView host);

// The verdict on a handshake that failed its verification (CURLE_PEER_FAILED_VERIFICATION
// or an SSL error of EASY): what OpenSSL found wrong with the chain, or a host mismatch when
// the chain was fine.
CertificateVerdict verdictOfFailedHandshake(CURL *easy);

} // namespace crawl
