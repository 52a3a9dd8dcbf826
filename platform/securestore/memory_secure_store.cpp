#include "platform/securestore/memory_secure_store.h"

namespace korvel::securestore {

Result<std::optional<std::string>> MemorySecureStore::read(std::string_view key) {
  if (_failure) return *_failure;
  auto it = _secrets.find(key);
  if (it == _secrets.end()) return std::optional<std::string>();
  return std::optional<std::string>(it->second);
}

Result<void> MemorySecureStore::write(std::string_view key, std::string_view secret) {
  if (_failure) return *_failure;
  _secrets.insert_or_assign(std::string(key), std::string(secret));
  return {};
}

Result<void> MemorySecureStore::remove(std::string_view key) {
  if (_failure) return *_failure;
  if (auto it = _secrets.find(key); it != _secrets.end()) _secrets.erase(it);
  return {};
}

}  // namespace korvel::securestore
