#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace korvel::testing {

// A self-signed certificate naming an IP address (its common name and its one alternative
// name) and its key, made for one test.
struct SelfSigned {
  QSslCertificate certificate;
  QSslKey key;
};

SelfSigned makeSelfSigned(const char* ipAddress);
// One for 127.0.0.1.
SelfSigned makeSelfSigned();

// A server configuration with a fresh self-signed certificate that asks no certificate of its peers.
QSslConfiguration selfSignedServerConfiguration();

}  // namespace korvel::testing
