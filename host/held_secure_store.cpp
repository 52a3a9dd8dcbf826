#include "host/held_secure_store.h"

#include <optional>
#include <utility>

#include "platform/async/completer.h"

namespace vornix {

namespace {

using korvel::Result;
using korvel::securestore::SecureStore;

}  // namespace

struct HeldSecureStore::Gate {
  std::optional<korvel::async::Completer<void>> opened;
};

HeldSecureStore::HeldSecureStore(SecureStore& store) : _store(store), _gate(std::make_shared<Gate>()) {}

HeldSecureStore::~HeldSecureStore() { release(); }

void HeldSecureStore::hold() {
  if (!_gate->opened) _gate->opened.emplace();
}

void HeldSecureStore::release() {
  if (!_gate->opened) return;
  korvel::async::Completer<void> opened = *_gate->opened;
  _gate->opened.reset();
  opened.complete();
}

QCoro::Task<void> HeldSecureStore::_passed(std::shared_ptr<Gate> gate) {
  if (!gate->opened) co_return;
  korvel::async::Completer<void> opened = *gate->opened;
  co_await opened;
}

QCoro::Task<Result<std::optional<std::string>>> HeldSecureStore::read(std::string key) {
  auto waiting = _passed(_gate);
  co_await std::move(waiting);
  auto reading = _store.read(std::move(key));
  Result<std::optional<std::string>> result = co_await std::move(reading);
  co_return result;
}

QCoro::Task<Result<void>> HeldSecureStore::write(std::string key, std::string secret) {
  auto waiting = _passed(_gate);
  co_await std::move(waiting);
  auto writing = _store.write(std::move(key), std::move(secret));
  Result<void> result = co_await std::move(writing);
  co_return result;
}

QCoro::Task<Result<void>> HeldSecureStore::remove(std::string key) {
  auto waiting = _passed(_gate);
  co_await std::move(waiting);
  auto removing = _store.remove(std::move(key));
  Result<void> result = co_await std::move(removing);
  co_return result;
}

}  // namespace vornix
