#include "panelkit/src/core/auth/token_storage.h"

#include <utility>

#include "platform/async/completer.h"

namespace korvel::panelkit {

namespace {

const async::Completer<void>& readyImmediately() {
  static const async::Completer<void> ready = [] {
    async::Completer<void> completed;
    completed.complete();
    return completed;
  }();
  return ready;
}

}  // namespace

QCoro::Task<void> MemoryTokenStorage::ready() { return readyImmediately().future(); }

QCoro::Task<std::optional<std::string>> MemoryTokenStorage::readToken() {
  // A copy: QCoro moves from an lvalue given to co_return.
  co_return std::optional<std::string>(_token);
}

QCoro::Task<void> MemoryTokenStorage::writeToken(std::string token) {
  _token = std::move(token);
  co_return;
}

QCoro::Task<void> MemoryTokenStorage::deleteToken() {
  _token.reset();
  co_return;
}

}  // namespace korvel::panelkit
