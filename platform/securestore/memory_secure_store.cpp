#include "platform/securestore/memory_secure_store.h"

namespace korvel::securestore {

QCoro::Task<Result<std::optional<std::string>>> MemorySecureStore::read(std::string key) {
  if (_failure) co_return Result<std::optional<std::string>>(*_failure);
  auto it = _secrets.find(key);
  if (it == _secrets.end()) co_return std::optional<std::string>();
  co_return std::optional<std::string>(it->second);
}

QCoro::Task<Result<void>> MemorySecureStore::write(std::string key, std::string secret) {
  if (_failure) co_return Result<void>(*_failure);
  _secrets.insert_or_assign(std::move(key), std::move(secret));
  co_return Result<void>();
}

QCoro::Task<Result<void>> MemorySecureStore::remove(std::string key) {
  if (_failure) co_return Result<void>(*_failure);
  if (auto it = _secrets.find(key); it != _secrets.end()) _secrets.erase(it);
  co_return Result<void>();
}

}  // namespace korvel::securestore
