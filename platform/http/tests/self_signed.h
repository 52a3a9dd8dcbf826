#pragma once

#include <QSslCertificate>
#include <QSslKey>

namespace korvel::testing {

// A self-signed certificate for CN 127.0.0.1 and its key, made for one test.
struct SelfSigned {
  QSslCertificate certificate;
  QSslKey key;
};

SelfSigned makeSelfSigned();

}  // namespace korvel::testing
