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
#include <string>
#include <type_traits>
#include <utility>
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

// The outcome of one job, handed from the worker to its awaiter. Untyped, so that the
// machinery is compiled once; the typed layer on top only casts the value.
struct JobState {
  std::any value;  // empty for a job without a result
  std::exception_ptr error;
  bool done = false;
  std::coroutine_handle<> waiter;
};

struct JobAwaiter {
  std::shared_ptr<JobState> state;
  bool await_ready() const noexcept { return state->done; }
  void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
  void await_resume() const noexcept {}
};

// In coroutines here every awaited operand is a named local: GCC 12 may destroy a temporary
// of a co_await expression twice.
template <class R>
QCoro::Task<R> awaitJob(std::shared_ptr<JobState> state) {
  JobAwaiter awaiter{state};
  co_await awaiter;
  if (state->error) std::rethrow_exception(state->error);
  if constexpr (!std::is_void_v<R>) co_return std::any_cast<R>(std::move(state->value));
}

using ErasedJob = std::function<std::any(Connection&)>;

// What a job learns of its table updates only while it runs (a batch built on the worker):
// its result, which the delivery tells instead of the updates given up front.
struct JobUpdates {
  std::vector<TableUpdate> updates;
  std::any result;  // what the job gives its caller
};

// Builds a batch's statements, or one statement; runs on the worker.
using BatchBuilder = std::function<std::vector<WriteStatement>()>;
using WriteBuilder = std::function<WriteStatement()>;

template <class R>
ErasedJob eraseJob(std::function<R(Connection&)> fn) {
  return [fn = std::move(fn)](Connection& connection) -> std::any {
    if constexpr (std::is_void_v<R>) {
      fn(connection);
      return {};
    } else {
      return fn(connection);
    }
  };
}

// The result of a transaction body, kept until the transaction has ended.
template <class R>
QCoro::Task<void> storeResult(QCoro::Task<R> task, std::shared_ptr<std::optional<R>> result) {
  result->emplace(co_await task);
}

template <class R>
QCoro::Task<R> takeResult(QCoro::Task<void> transaction, std::shared_ptr<std::optional<R>> result) {
  co_await transaction;
  co_return std::move(**result);
}

class SelectableCore;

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
  // The statement that `build` makes on the worker, off the event loop.
  QCoro::Task<std::int64_t> buildWrite(detail::WriteBuilder build);
  // The statements one after the other, inside this transaction.
  QCoro::Task<void> batch(std::vector<WriteStatement> statements);
  // The same for the statements `build` makes on the worker, off the event loop.
  QCoro::Task<void> buildBatch(detail::BatchBuilder build);
  QCoro::Task<std::vector<SqlRow>> select(SelectQuery query);

 private:
  friend class QueryExecutor;
  friend class detail::SelectableCore;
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
    return detail::awaitJob<R>(_start(nullptr, detail::eraseJob<R>(std::move(fn)), std::move(updates)));
  }

  // One statement; gives the number of rows it changed.
  QCoro::Task<std::int64_t> write(WriteStatement statement);
  // The same for the statement `build` makes on the worker.
  QCoro::Task<std::int64_t> buildWrite(detail::WriteBuilder build);
  // All statements in one transaction of their own; watchers hear once.
  QCoro::Task<void> batch(std::vector<WriteStatement> statements);
  // The same for the statements `build` makes on the worker: a large batch costs the event
  // loop nothing. A build that throws runs nothing.
  QCoro::Task<void> buildBatch(detail::BatchBuilder build);
  QCoro::Task<std::vector<SqlRow>> select(SelectQuery query);

  // Runs `body` as one transaction, with its handle. A body that fails rolls the transaction
  // back, and its failure reaches the caller.
  template <class R>
  QCoro::Task<R> transaction(std::function<QCoro::Task<R>(Tx&)> body);
  QCoro::Task<void> transaction(std::function<QCoro::Task<void>(Tx&)> body);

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
  // The same, done before it returns: what is queued runs first (its answers still come on a
  // later turn of the loop), then the connection closes and the worker stops. For an owner's
  // end, where no turn of the loop may follow to answer a close.
  void closeNow();
  // Whether anything was queued: the worker, and with it the connection, starts on first use.
  bool started() const { return _worker != nullptr; }

  // Lets the worker finish what is queued, stops it and drops the results not yet delivered;
  // later statements are dropped too. For the owner's end: a statement still awaited then
  // holds the executor, and its worker must not run on into the process's exit.
  void shutDown();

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

  friend class detail::SelectableCore;
  // Queues `fn` inside `tx` when given, else after any open transaction; a handle whose body
  // has ended takes nothing more. The returned state settles on the event loop.
  std::shared_ptr<detail::JobState> _start(std::shared_ptr<detail::TransactionState> tx, detail::ErasedJob fn,
                                           std::vector<TableUpdate> updates = {});
  QCoro::Task<std::int64_t> _write(std::shared_ptr<detail::TransactionState> tx, WriteStatement statement);
  QCoro::Task<void> _batch(std::shared_ptr<detail::TransactionState> tx, detail::BatchBuilder build);
  QCoro::Task<std::int64_t> _buildWrite(std::shared_ptr<detail::TransactionState> tx, detail::WriteBuilder build);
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
  bool _shutDown = false;
};

template <class R>
QCoro::Task<R> Tx::run(std::function<R(Connection&)> fn, std::vector<TableUpdate> updates) {
  return detail::awaitJob<R>(_executor->_start(_state, detail::eraseJob<R>(std::move(fn)), std::move(updates)));
}

template <class R>
QCoro::Task<R> QueryExecutor::transaction(std::function<QCoro::Task<R>(Tx&)> body) {
  if constexpr (std::is_void_v<R>) {
    return transaction(std::move(body));
  } else {
    auto result = std::make_shared<std::optional<R>>();
    auto run = transaction([body = std::move(body), result](Tx& tx) { return detail::storeResult<R>(body(tx), result); });
    return detail::takeResult<R>(std::move(run), std::move(result));
  }
}

}  // namespace korvel::database
