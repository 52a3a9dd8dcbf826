#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace korvel::testing {

// A self-signed certificate for CN 127.0.0.1 and its key, made for one test.
struct SelfSigned {
  QSslCertificate certificate;
  QSslKey key;
};

SelfSigned makeSelfSigned();

// A server configuration with a fresh self-signed certificate that asks no certificate of its peers.
QSslConfiguration selfSignedServerConfiguration();

}  // namespace korvel::testing
