#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "korvel_app/core/desktop/transport.h"
// moc needs none of the method table, and its preprocessor takes seconds over the record and
// enum macros behind it.
#ifndef Q_MOC_RUN
#include "korvel_app/core/method.h"
#endif
#include "platform/async/clock.h"
#include "platform/async/completer.h"

namespace korvel::core {

class CoreEventManager;

// The request client: one per process, over the transport binding, which outlives it. It
// numbers requests "1", "2", ... for its whole life, keeps the calls in flight by id, and
// matches the core's responses to them; results the core spilled to a file are read and
// decoded in the background. A call waits at most min(10 s, its time-out) for a connection;
// then it fails when no response of any call has arrived for a whole time-out, and in any
// case after min(3 × time-out, time-out + 30 s). An answer that cannot be read fails the call
// its "id" names at once, with "bad_response"; frames that cannot be read are logged, one
// line for a burst. The core's "message" calls become events of the event manager.
// Event-loop thread only.
class CoreRpcClient : public QObject {
  Q_OBJECT

 public:
  using Duration = async::Clock::Duration;
  static constexpr Duration kDefaultTimeout = std::chrono::seconds(180);
  static constexpr Duration kConnectionWait = std::chrono::seconds(10);
  // Frames that cannot be read that follow a logged one are counted, not logged, until a frame
  // is read or a whole window passes without one.
  static constexpr Duration kDroppedFrameWindow = std::chrono::seconds(1);

  struct Options {
    async::Clock* clock = nullptr;         // the system clock when none
    CoreEventManager* events = nullptr;    // the process-wide manager when none
    // Where spill files may be; the data directory's "responses" when none.
    std::function<std::optional<QString>()> spillDirectory;
  };

  explicit CoreRpcClient(DesktopCoreTransportBinding& binding);
  CoreRpcClient(DesktopCoreTransportBinding& binding, Options options);
  ~CoreRpcClient() override;
  CoreRpcClient(const CoreRpcClient&) = delete;
  CoreRpcClient& operator=(const CoreRpcClient&) = delete;

  // The call's result (null when the core answered none). Fails with CoreMethodException (the
  // core's error object, or a transport failure), or with async::TimeoutError (a
  // CoreMethodTimeoutError when no answer came in time). `arguments` null when there are
  // none; `timeout` 180 s when none. An answered caller goes on from the handling of the
  // frame that answered it (after the client is done with the frame); other outcomes reach
  // it through the microtask queue.
  QCoro::Task<CoreResult> invoke(CoreMethod method, AnyValue arguments = {},
                                 std::optional<Duration> timeout = std::nullopt);

  // Fails every call in flight with "Core RPC client is closed" and stops listening; every
  // later call fails the same way. Once; later calls share the operation.
  QCoro::Task<> close();

  std::size_t pendingCount() const { return _pending.size(); }

 private:
  // Ids in the order they were given: shorter decimal texts first.
  struct IdOrder {
    bool operator()(const std::string& a, const std::string& b) const {
      return a.size() != b.size() ? a.size() < b.size() : a < b;
    }
  };
  // A sent call's coroutine while it waits for its outcome, and the wait itself.
  struct Waiter;
  class AnswerWait;
  struct Pending {
    async::Completer<CoreResult> completer;
    CoreMethod method;
    async::Clock::TimePoint started;
    Duration timeout;
    std::shared_ptr<Waiter> waiter;
    // Sent: the response time limits apply.
    bool answering = false;
  };

  static QCoro::Task<CoreResult> _call(QPointer<CoreRpcClient> self, std::string id, CoreMethod method, AnyValue arguments,
                                       Duration timeout, async::Clock::TimePoint started,
                                       async::Completer<CoreResult> completer, std::shared_ptr<Waiter> waiter);
  static QCoro::Task<> resolveSpilled(QPointer<CoreRpcClient> self, CoreMethodResponse response, Pending entry);

  // Whose a frame is, as far as it tells: a call of the core's, or the answer to request `id`.
  struct FrameOwner {
    bool call = false;
    std::optional<std::string> id;
    // An answer, whether or not its id could be read.
    bool answer = false;
  };

  void _handleFrame(std::string_view data);
  // A frame that cannot be read: logged, and the call it may answer fails.
  void dropFrame(const FrameOwner& owner, const std::string& error);
  // One line for the first of a burst of such frames; the count of the rest when a frame is
  // read again, when the client closes, and at the end of each window the burst goes on through.
  void logDroppedFrame(const std::string& error);
  void droppedFrameWindowPassed();
  void endDroppedBurst();
  void logDroppedCount();
  void _handleTransportEvent(const DesktopTransportEvent& event);
  // A call of the core: its frame, parsed, which it takes the arguments from.
  void handleCall(Json&& frame);
  // The waiter of the call it settled, to be resumed once the frame is handled.
  std::shared_ptr<Waiter> handleResponse(CoreMethodResponse response);
  // Settles `call` with `error` and wakes its coroutine; false when it had ended already.
  static bool fail(const Pending& call, std::exception_ptr error);
  void discardResponseFiles(const CoreMethodResponse& response);
  void dropPending(const std::string& id);
  // The response time limits of the call `id` start to count.
  void watchResponse(const std::string& id);
  // When `call` times out, as things stand: it may only move later.
  async::Clock::TimePoint deadlineOf(const Pending& call) const;
  // One timer for every call: it fails the calls that are due and sets itself for the next.
  void scanTimeouts();
  void armScan(async::Clock::TimePoint at);
  void endScanWhenNoneWaits();
  void failAll(const CoreMethodException& error);
  std::optional<QString> spillDir() const;

  DesktopCoreTransportBinding* _binding;
  async::Clock* _clock;
  CoreEventManager* _events;
  std::function<std::optional<QString>()> _spillDirectory;
  std::map<std::string, Pending, IdOrder> _pending;
  // Calls whose spilled response is being read; closing fails them too.
  std::map<std::uint64_t, Pending> _resolving;
  std::uint64_t _nextResolving = 0;
  std::uint64_t _nextId = 0;
  async::Clock::TimePoint _lastResponse;
  Subscription _timeoutScan;
  async::Clock::TimePoint _scanAt;
  // The window that follows a logged unreadable frame, and what came within it since.
  Subscription _droppedFrameWindow;
  std::uint64_t _droppedUnlogged = 0;
  std::string _lastDropError;
  QMetaObject::Connection _frameSubscription;
  QMetaObject::Connection _eventSubscription;
  std::optional<async::Completer<void>> _closing;
};

}  // namespace korvel::core
