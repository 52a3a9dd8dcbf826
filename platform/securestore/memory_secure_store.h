#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/securestore/secure_store.h"

namespace korvel::securestore {

// A secure store in memory, for tests. A failure can be armed for every later call.
class MemorySecureStore final : public SecureStore {
 public:
  QCoro::Task<Result<std::optional<std::string>>> read(std::string key) override;
  QCoro::Task<Result<void>> write(std::string key, std::string secret) override;
  QCoro::Task<Result<void>> remove(std::string key) override;

  // While set, every call fails with this error and changes nothing.
  void failWith(std::optional<Error> error) { _failure = std::move(error); }
  const std::map<std::string, std::string, std::less<>>& contents() const { return _secrets; }

 private:
  std::map<std::string, std::string, std::less<>> _secrets;
  std::optional<Error> _failure;
};

}  // namespace korvel::securestore
