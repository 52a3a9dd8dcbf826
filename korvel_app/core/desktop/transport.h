#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"
#include "platform/async/completer.h"
#include "platform/async/timeout.h"
#include "platform/records/enums.h"
#include "tarn_api/stream.h"

namespace korvel::tarn {
class IpcServer;
struct IpcEvent;
}  // namespace korvel::tarn

namespace korvel::core {

// A transport or binding used in a state that does not allow it, or a failure of the socket
// server; what() is one of the fixed texts ("IPC transport is closed", "IPC error: ...").
class TransportStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// A time-out with its own text ("Core transport connection timed out").
class TransportTimeoutError : public async::TimeoutError {
 public:
  TransportTimeoutError(std::string message, async::Clock::Duration limit)
      : async::TimeoutError(limit), _message(std::move(message)) {}
  const char* what() const noexcept override { return _message.c_str(); }

 private:
  std::string _message;
};

KORVEL_ENUM(DesktopTransportState, idle, starting, ready, connected, failed, closed)

// The server is bound.
struct TransportReady {};
// A core connected; generations count the connections of one transport from 1.
struct TransportConnected {
  int generation = 0;
};
// The connected core went away; `error` ("IPC error: ...") when the connection broke.
struct TransportDisconnected {
  int generation = 0;
  std::exception_ptr error;
};
// The transport failed for good.
struct TransportFailed {
  std::exception_ptr error;
};
using DesktopTransportEvent = std::variant<TransportReady, TransportConnected, TransportDisconnected, TransportFailed>;

// The application's end of the core's socket: it binds a server of the native library on the
// socket path, turns the server's events into transport states and events, and passes each
// received message on (its bytes are valid during the signal only). Signals are the transport's broadcast streams: whoever is connected
// sees what is emitted afterwards; streamsClosed() is their end. Event-loop thread only.
class IpcCoreTransport : public QObject {
  Q_OBJECT

 public:
  using BindFunction = std::function<QCoro::Task<std::shared_ptr<tarn::IpcServer>>(std::string socketPath)>;

  // `bind` defaults to the native library's IpcServer::bind.
  explicit IpcCoreTransport(std::string socketPath, BindFunction bind = {},
                            async::Clock& clock = async::Clock::system());
  ~IpcCoreTransport() override;

  // Starts once: every call shares the first call's operation. Fails at once when closed or
  // failed.
  QCoro::Task<> listen();
  // Hands the bytes to the server; it does not check that a core is connected.
  void send(std::span<const std::uint8_t> data);
  // The current connection at once, the recorded failure at once, else the first connection
  // or failure to come; async::TimeoutError after `limit`.
  QCoro::Task<TransportConnected> waitForConnection(async::Clock::Duration limit);
  // Once; later calls share the operation. Emits no event.
  QCoro::Task<> close();
  // The server admits only the process `pid` (the core that was started), also when it
  // connected before it was named; until one is named it admits nobody.
  void expectPeer(std::uint32_t pid);
  // Whether expectPeer named a process: the server refuses every other one from then on.
  bool expectsPeer() const { return _expectedPeer.has_value(); }

  DesktopTransportState state() const { return _state; }
  const std::string& socketPath() const { return _socketPath; }

 signals:
  void event(const korvel::core::DesktopTransportEvent& event);
  void dataReceived(std::string_view data);
  void streamsClosed();

 private:
  static QCoro::Task<> _start(QPointer<IpcCoreTransport> self, BindFunction bind, std::string socketPath,
                              async::Completer<void> started);
  static QCoro::Task<> _shutDown(QPointer<IpcCoreTransport> self, std::shared_ptr<tarn::IpcServer> server,
                                 async::Completer<void> closed);
  void _handleEvent(const tarn::IpcEvent& event);
  void onConnected(std::optional<std::uint32_t> connectionId);
  void onDisconnected(const std::optional<std::string>& message);
  void _fail(std::exception_ptr error);
  void _handleDone();
  void _closeStreams();

  std::string _socketPath;
  BindFunction _bind;
  async::Clock* _clock;
  std::shared_ptr<tarn::IpcServer> _server;
  Subscription _subscription;
  std::optional<async::Completer<void>> _startOperation;
  std::optional<async::Completer<void>> _closeOperation;
  DesktopTransportState _state = DesktopTransportState::idle;
  std::optional<TransportConnected> _current;
  std::optional<TransportFailed> _failure;
  int _generation = 0;
  std::optional<std::uint32_t> _expectedPeer;
  bool _streamsClosed = false;
};

// One stable pair of streams over a transport that is replaced as the core is restarted.
// Event-loop thread only.
class DesktopCoreTransportBinding : public QObject {
  Q_OBJECT

 public:
  explicit DesktopCoreTransportBinding(std::shared_ptr<IpcCoreTransport> transport);
  ~DesktopCoreTransportBinding() override;

  void send(std::span<const std::uint8_t> data);
  QCoro::Task<TransportConnected> waitForConnection(async::Clock::Duration limit);
  QCoro::Task<> listen();
  void expectPeer(std::uint32_t pid);
  DesktopTransportState state() const;
  const std::shared_ptr<IpcCoreTransport>& transport() const { return _transport; }

  // Closes the current transport and attaches `transport` (not started: the owner calls
  // listen()). A connected transport first fails everyone waiting on its connection.
  QCoro::Task<> replace(std::shared_ptr<IpcCoreTransport> transport);
  // Once; later calls share the operation.
  QCoro::Task<> close();

 signals:
  void event(const korvel::core::DesktopTransportEvent& event);
  void dataReceived(std::string_view data);
  void streamsClosed();

 private:
  static QCoro::Task<> _shutDown(QPointer<DesktopCoreTransportBinding> self, std::shared_ptr<IpcCoreTransport> transport,
                                 async::Completer<void> closed);
  void attach();
  void detach();

  std::shared_ptr<IpcCoreTransport> _transport;
  QMetaObject::Connection _eventForwarding;
  QMetaObject::Connection _dataForwarding;
  std::optional<async::Completer<void>> _closeOperation;
};

}  // namespace korvel::core

Q_DECLARE_METATYPE(korvel::core::DesktopTransportEvent)
