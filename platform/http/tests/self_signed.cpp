#include "platform/http/tests/self_signed.h"

#include <QSslSocket>
#include <atomic>
#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

namespace korvel::testing {

SelfSigned makeSelfSigned(const char* ipAddress) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(EVP_RSA_gen(2048), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> x509(X509_new(), X509_free);
  X509_set_version(x509.get(), 2);
  // Each certificate its own serial number and name: a process that trusts several must not
  // take one for another's issuer.
  static std::atomic<long> made{0};
  const long serial = ++made;
  ASN1_INTEGER_set(X509_get_serialNumber(x509.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(x509.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(x509.get()), 3600);
  X509_set_pubkey(x509.get(), pkey.get());
  X509_NAME* name = X509_get_subject_name(x509.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(ipAddress), -1, -1, 0);
  const std::string organisation = "Test " + std::to_string(serial) + " of process " + std::to_string(getpid());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(organisation.c_str()), -1,
                             -1, 0);
  X509_set_issuer_name(x509.get(), name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, x509.get(), x509.get(), nullptr, nullptr, 0);
  const std::string alternative = std::string("IP:") + ipAddress;
  if (X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, alternative.c_str())) {
    X509_add_ext(x509.get(), extension, -1);
    X509_EXTENSION_free(extension);
  }
  X509_sign(x509.get(), pkey.get(), EVP_sha256());

  const auto pem = [](auto write) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    write(bio.get());
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, static_cast<qsizetype>(size));
  };
  const QByteArray certificate = pem([&](BIO* b) { PEM_write_bio_X509(b, x509.get()); });
  const QByteArray key =
      pem([&](BIO* b) { PEM_write_bio_PrivateKey(b, pkey.get(), nullptr, nullptr, 0, nullptr, nullptr); });
  return {QSslCertificate(certificate, QSsl::Pem), QSslKey(key, QSsl::Rsa, QSsl::Pem)};
}

SelfSigned makeSelfSigned() { return makeSelfSigned("127.0.0.1"); }

QSslConfiguration selfSignedServerConfiguration() {
  const SelfSigned pair = makeSelfSigned();
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setLocalCertificate(pair.certificate);
  configuration.setPrivateKey(pair.key);
  configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
  return configuration;
}

}  // namespace korvel::testing
