#pragma once

#include <QString>

#include "platform/securestore/secure_store.h"

namespace korvel::securestore {

// Secrets in one JSON file that only the user can read (0600, in a 0700 folder), for
// machines where no keyring service runs. Every write replaces the file atomically. A file
// that cannot be read as this store's document is reported as damaged and never
// overwritten, so nothing in it is lost.
class FileSecureStore final : public SecureStore {
 public:
  explicit FileSecureStore(QString path);

  const QString& path() const { return _path; }

  QCoro::Task<Result<std::optional<std::string>>> read(std::string key) override;
  QCoro::Task<Result<void>> write(std::string key, std::string secret) override;
  QCoro::Task<Result<void>> remove(std::string key) override;

 private:
  QString _path;
};

}  // namespace korvel::securestore
