#pragma once

// The event-loop side of the mapping layer. A QueryExecutor sends every statement to its one
// SqlWorker (one connection, first in, first out) and hands the result back on the event loop
// as a QCoro::Task. It opens the connection when the first statement arrives, runs
// transactions (statements issued through the transaction's handle join it; everyone else's
// wait until it ends), batches, and the watched queries, which it reads again after every
// commit that wrote a table they read. A delete also counts as a delete on the tables its
// propagation rules name.
//
// A transaction's body gets its handle (Tx) and issues its statements through it, so the body
// may await anything in between: a timer, background work, another queue. A statement the body
// issues through the executor itself waits for the transaction to end, as anyone else's does.

#include <any>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/database/mapping/connection.h"
#include "korvel_app/database/mapping/schema.h"
#include "platform/async/completer.h"
#include "platform/base/subscription.h"

class QObject;

namespace korvel::database {

class QueryExecutor;

namespace detail {

// One open transaction of one executor.
struct TransactionState {
  bool bodyDone = false;  // its handle takes no more statements
  bool finished = false;
  std::vector<TableUpdate> updates;  // told to watchers when it commits
};

template <class R>
struct JobState {
  using Stored = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
  std::optional<Stored> value;
  std::exception_ptr error;
  bool done = false;
  std::coroutine_handle<> waiter;
};

template <class R>
struct JobAwaiter {
  std::shared_ptr<JobState<R>> state;
  bool await_ready() const noexcept { return state->done; }
  void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
  R await_resume() {
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<R>) return std::move(*state->value);
  }
};

// In coroutines here every awaited operand is a named local: GCC 12 may destroy a temporary
// of a co_await expression twice.
template <class R>
QCoro::Task<R> awaitJob(std::shared_ptr<JobState<R>> state) {
  JobAwaiter<R> awaiter{std::move(state)};
  if constexpr (std::is_void_v<R>) {
    co_await awaiter;
  } else {
    co_return co_await awaiter;
  }
}

template <class R>
void resumeJob(const std::shared_ptr<JobState<R>>& state) {
  state->done = true;
  if (auto handle = std::exchange(state->waiter, nullptr)) handle.resume();
}

}  // namespace detail

// One listener of a watched query.
struct WatchListener {
  std::function<void(const std::any&)> onData;
  std::function<void(std::exception_ptr)> onError;
  std::function<void()> onDone;
};

// The handle of one open transaction, given to its body: what is issued through it runs inside
// the transaction. Once the body has ended, the handle (and any copy of it) fails whatever it is
// given.
class Tx {
 public:
  template <class R>
  QCoro::Task<R> run(std::function<R(Connection&)> fn, std::vector<TableUpdate> updates = {});
  QCoro::Task<std::int64_t> write(WriteStatement statement);
  // The statements one after the other, inside this transaction.
  QCoro::Task<void> batch(std::vector<WriteStatement> statements);
  QCoro::Task<std::vector<SqlRow>> select(SelectQuery query);

 private:
  friend class QueryExecutor;
  Tx(std::shared_ptr<QueryExecutor> executor, std::shared_ptr<detail::TransactionState> state)
      : _executor(std::move(executor)), _state(std::move(state)) {}

  std::shared_ptr<QueryExecutor> _executor;
  std::shared_ptr<detail::TransactionState> _state;
};

class QueryExecutor : public std::enable_shared_from_this<QueryExecutor> {
 public:
  struct Options {
    // Resolved on the event loop when the first statement arrives; may throw.
    std::function<std::string()> path;
    // Runs on the worker right after the file is opened (pragmas, schema creation, upgrades).
    std::function<void(Connection&)> onOpen;
    bool defensive = false;
    // (parent, child): a delete on the parent also counts as a delete on the child.
    std::vector<std::pair<std::string, std::string>> deletePropagation;
  };

  // Must be made on the event-loop thread, which is where its results arrive.
  static std::shared_ptr<QueryExecutor> create(Options options);
  ~QueryExecutor();
  QueryExecutor(const QueryExecutor&) = delete;
  QueryExecutor& operator=(const QueryExecutor&) = delete;

  // Runs fn on the worker's connection, after any open transaction. `updates` are told to
  // watchers once it succeeded.
  template <class R>
  QCoro::Task<R> run(std::function<R(Connection&)> fn, std::vector<TableUpdate> updates = {}) {
    return _run<R>(nullptr, std::move(fn), std::move(updates));
  }

  // One statement; gives the number of rows it changed.
  QCoro::Task<std::int64_t> write(WriteStatement statement);
  // All statements in one transaction of their own; watchers hear once.
  QCoro::Task<void> batch(std::vector<WriteStatement> statements);
  QCoro::Task<std::vector<SqlRow>> select(SelectQuery query);

  // Runs `body` as one transaction, with its handle. A body that fails rolls the transaction
  // back, and its failure reaches the caller.
  template <class R>
  QCoro::Task<R> transaction(std::function<QCoro::Task<R>(Tx&)> body);

  // Registers a listener of the watched query `key`. Listeners of one key share each read:
  // the first one starts it, later ones get the latest result; every commit that writes a
  // table of `readsFrom` reads it again, once for all of them. The listener hears until the
  // subscription ends; the last one of a key ends its watch.
  Subscription watch(const std::string& key, std::vector<std::string> readsFrom,
                     std::function<std::any(Connection&)> fetch, WatchListener listener);

  // Tells watchers of these tables (after the propagation rules) that they changed.
  void notifyUpdates(const std::vector<TableUpdate>& updates);
  // The tables an update set touches, deletes propagated.
  std::set<std::string> affectedTables(const std::vector<TableUpdate>& updates) const;

  // Waits for everything before it, then closes the connection; later statements fail and
  // watched queries end.
  QCoro::Task<void> close();

 private:
  friend class Tx;
  explicit QueryExecutor(Options options);

  struct Held {
    std::function<void(WorkerState&)> work;
    std::function<void()> delivery;
    std::function<void()> startTransaction;  // set for a transaction waiting for its turn
  };
  struct WatchEntry {
    std::vector<std::string> readsFrom;
    std::function<std::any(Connection&)> fetch;
    std::map<std::uint64_t, std::shared_ptr<WatchListener>> listeners;
    std::optional<std::any> latest;
    bool fetching = false;
    bool stale = false;
    std::uint64_t generation = 0;  // tells a result for this entry from one for an earlier one
  };

  template <class R>
  static std::function<void(WorkerState&)> _makeJob(std::shared_ptr<detail::JobState<R>> state,
                                                    std::function<R(Connection&)> fn) {
    return [state = std::move(state), fn = std::move(fn)](WorkerState& worker) {
      try {
        Connection& connection = worker.require();
        if constexpr (std::is_void_v<R>) {
          fn(connection);
          state->value.emplace();
        } else {
          state->value.emplace(fn(connection));
        }
      } catch (...) {
        state->error = std::current_exception();
      }
    };
  }

  template <class R>
  std::function<void()> _makeDelivery(std::shared_ptr<detail::JobState<R>> state,
                                      std::shared_ptr<detail::TransactionState> tx, std::vector<TableUpdate> updates) {
    std::weak_ptr<QueryExecutor> weak = weak_from_this();
    return [weak, tx, state = std::move(state), updates = std::move(updates)] {
      if (!state->error && !updates.empty()) {
        if (tx && !tx->finished) {
          tx->updates.insert(tx->updates.end(), updates.begin(), updates.end());
        } else if (auto self = weak.lock()) {
          self->notifyUpdates(updates);
        }
      }
      detail::resumeJob(state);
    };
  }

  // Inside `tx` when given, else after any open transaction. A handle whose body has ended
  // takes nothing more.
  template <class R>
  QCoro::Task<R> _run(std::shared_ptr<detail::TransactionState> tx, std::function<R(Connection&)> fn,
                      std::vector<TableUpdate> updates = {}) {
    auto state = std::make_shared<detail::JobState<R>>();
    if (tx && tx->bodyDone) {
      state->error = std::make_exception_ptr(std::logic_error("The transaction has already ended"));
      state->done = true;
    } else {
      _submit(tx, _makeJob<R>(state, std::move(fn)), _makeDelivery<R>(state, tx, std::move(updates)));
    }
    return detail::awaitJob<R>(std::move(state));
  }
  QCoro::Task<std::int64_t> _write(std::shared_ptr<detail::TransactionState> tx, WriteStatement statement);
  QCoro::Task<void> _batch(std::shared_ptr<detail::TransactionState> tx, std::vector<WriteStatement> statements);
  QCoro::Task<std::vector<SqlRow>> _select(std::shared_ptr<detail::TransactionState> tx, SelectQuery query);
  void _submit(const std::shared_ptr<detail::TransactionState>& tx, std::function<void(WorkerState&)> work,
               std::function<void()> delivery);
  void _post(std::function<void(WorkerState&)> work, std::function<void()> delivery);
  void _releaseHeld();
  QCoro::Task<std::shared_ptr<detail::TransactionState>> _beginTransaction();
  QCoro::Task<void> _endTransaction(std::shared_ptr<detail::TransactionState> tx, bool commit);
  QCoro::Task<void> _runIn(std::shared_ptr<detail::TransactionState> tx, std::string sql);
  void _startFetch(const std::string& key);
  void _unwatch(const std::string& key, std::uint64_t id);
  void _closeWatches();

  Options _options;
  std::unique_ptr<QObject> _receiver;
  std::unique_ptr<SqlWorker> _worker;
  std::shared_ptr<detail::TransactionState> _active;
  std::deque<Held> _held;
  std::map<std::string, WatchEntry> _watches;
  std::uint64_t _nextListenerId = 1;
  bool _closed = false;
};

template <class R>
QCoro::Task<R> Tx::run(std::function<R(Connection&)> fn, std::vector<TableUpdate> updates) {
  return _executor->_run<R>(_state, std::move(fn), std::move(updates));
}

template <class R>
QCoro::Task<R> QueryExecutor::transaction(std::function<QCoro::Task<R>(Tx&)> body) {
  auto begin = _beginTransaction();
  auto state = co_await std::move(begin);
  Tx tx(shared_from_this(), state);
  std::exception_ptr failure;
  std::optional<typename detail::JobState<R>::Stored> result;
  try {
    QCoro::Task<R> task = body(tx);
    if constexpr (std::is_void_v<R>) {
      co_await task;
      result.emplace();
    } else {
      result.emplace(co_await task);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  state->bodyDone = true;
  auto end = _endTransaction(state, failure == nullptr);
  co_await std::move(end);
  if (failure) std::rethrow_exception(failure);
  if constexpr (!std::is_void_v<R>) co_return std::move(*result);
}

}  // namespace korvel::database
