#pragma once

// Serialises every change of one owner's panel profiles: a sync pass and a sign-out cleanup of
// the same owner never interleave; different owners go on beside each other.

#include <cstdint>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <qcoro/qcorotask.h>

#include "platform/async/completer.h"

namespace korvel::xboard {

class ProfileMutationQueue {
 public:
  // The body's result, once every earlier task of the owner has finished. A failing body does
  // not hold up the next one; its failure reaches this caller only.
  template <class R>
  QCoro::Task<R> run(std::string owner, std::function<QCoro::Task<R>()> body) {
    const Key key = _key(std::move(owner));
    std::optional<async::Completer<void>> previous;
    if (auto it = _tails.find(key); it != _tails.end()) previous = it->second.done;
    const Tail mine{++_lastId, {}};
    _tails.insert_or_assign(key, mine);
    struct Finish {
      ProfileMutationQueue* queue;
      Key key;
      Tail mine;
      ~Finish() {
        mine.done.complete();
        auto it = queue->_tails.find(key);
        if (it != queue->_tails.end() && it->second.id == mine.id) queue->_tails.erase(it);
      }
    } finish{this, key, mine};
    if (previous) co_await *previous;
    auto task = body();
    co_return co_await std::move(task);
  }

  // A task of the owner is queued or running.
  bool isBusy(const std::string& owner) const { return _tails.contains(_key(owner)); }

 private:
  using Key = std::pair<std::string, std::string>;
  struct Tail {
    std::uint64_t id = 0;
    async::Completer<void> done;
  };
  static Key _key(std::string owner);

  // Must outlive its tasks: the index database that owns it does.
  std::map<Key, Tail> _tails;
  std::uint64_t _lastId = 0;
};

}  // namespace korvel::xboard
