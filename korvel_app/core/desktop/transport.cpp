#include "korvel_app/core/desktop/transport.h"

#include "korvel_app/common/print.h"
#include "tarn_api/ipc_server.h"
#include "tarn_api/types.h"

namespace korvel::core {

namespace {

using common::commonPrint;
using common::LogLevel;

constexpr const char* kClosedText = "IPC transport is closed";

std::exception_ptr stateError(const std::string& text) { return std::make_exception_ptr(TransportStateError(text)); }

QCoro::Task<> failed(std::exception_ptr error) {
  std::rethrow_exception(error);
  co_return;
}

}  // namespace

// ---- IpcCoreTransport ----

IpcCoreTransport::IpcCoreTransport(std::string socketPath, BindFunction bind, async::Clock& clock)
    : _socketPath(std::move(socketPath)), _bind(std::move(bind)), _clock(&clock) {
  if (!_bind) _bind = [](std::string path) { return tarn::IpcServer::bind(std::move(path)); };
}

IpcCoreTransport::~IpcCoreTransport() {
  // Whoever still waits on the streams learns that they ended; the server handle goes with
  // this object and the library stops the server when its last reference is released.
  _subscription.cancel();
  _closeStreams();
}

QCoro::Task<> IpcCoreTransport::listen() {
  if (_state == DesktopTransportState::closed) return failed(stateError(kClosedText));
  if (_state == DesktopTransportState::failed && _failure) return failed(_failure->error);
  if (!_startOperation) {
    _startOperation.emplace();
    _state = DesktopTransportState::starting;
    _start(this, _bind, _socketPath, *_startOperation);
  }
  return _startOperation->future();
}

QCoro::Task<> IpcCoreTransport::_start(QPointer<IpcCoreTransport> self, BindFunction bind, std::string socketPath,
                                      async::Completer<void> started) {
  std::shared_ptr<tarn::IpcServer> server;
  try {
    auto binding = bind(std::move(socketPath));
    server = co_await std::move(binding);
    if (!self || self->_state == DesktopTransportState::closed) {
      // Closed while binding: the new server must not outlive the transport.
      try {
        co_await server->close();
      } catch (...) {
      }
      throw TransportStateError(kClosedText);
    }
    self->_server = server;
    self->_state = DesktopTransportState::ready;
    commonPrint().log("IPC Ready", LogLevel::info);
    emit self->event(TransportReady{});
    if (!self || self->_state != DesktopTransportState::ready) {
      // A listener closed the transport on the ready event.
      throw TransportStateError(kClosedText);
    }
    self->_subscription = server->events({
        [self](tarn::IpcEvent event) {
          if (self) self->_handleEvent(event);
        },
        [self](std::exception_ptr error) {
          if (self) self->_fail(error);
        },
        [self] {
          if (self) self->_handleDone();
        },
    });
    if (self->_expectedPeer) server->expectPeer(*self->_expectedPeer);
  } catch (...) {
    const auto error = std::current_exception();
    if (self) self->_fail(error);
    started.completeError(error);
    co_return;
  }
  started.complete();
}

void IpcCoreTransport::send(std::span<const std::uint8_t> data) {
  if (_state == DesktopTransportState::closed) throw TransportStateError(kClosedText);
  if (!_server) throw TransportStateError("IPC transport is not open");
  _server->send(data);
}

QCoro::Task<TransportConnected> IpcCoreTransport::waitForConnection(async::Clock::Duration limit) {
  if (_current) co_return *_current;
  if (_failure) std::rethrow_exception(_failure->error);
  if (_streamsClosed) throw TransportStateError(kClosedText);

  async::Completer<TransportConnected> outcome;
  const auto onEvent = connect(this, &IpcCoreTransport::event, [outcome](const DesktopTransportEvent& event) mutable {
    if (const auto* connected = std::get_if<TransportConnected>(&event)) outcome.complete(*connected);
    if (const auto* failed = std::get_if<TransportFailed>(&event)) outcome.completeError(failed->error);
  });
  const auto onEnd = connect(this, &IpcCoreTransport::streamsClosed,
                             [outcome]() mutable { outcome.completeError(stateError(kClosedText)); });
  // The transport may be gone when the wait ends; it says so through streamsClosed().
  const auto timer = _clock->startTimer(limit, [outcome, limit]() mutable {
    outcome.completeError(std::make_exception_ptr(async::TimeoutError(limit)));
  });
  struct Disconnect {
    QMetaObject::Connection a, b;
    ~Disconnect() {
      QObject::disconnect(a);
      QObject::disconnect(b);
    }
  } disconnectOnExit{onEvent, onEnd};
  co_return co_await outcome;
}

QCoro::Task<> IpcCoreTransport::close() {
  if (!_closeOperation) {
    _closeOperation.emplace();
    _state = DesktopTransportState::closed;
    _current.reset();
    _shutDown(this, _server, *_closeOperation);
  }
  return _closeOperation->future();
}

QCoro::Task<> IpcCoreTransport::_shutDown(QPointer<IpcCoreTransport> self, std::shared_ptr<tarn::IpcServer> server,
                                         async::Completer<void> closed) {
  std::exception_ptr failure;
  if (server) {
    try {
      co_await server->close();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (self) {
    self->_subscription.cancel();
    self->_closeStreams();
  }
  if (failure) {
    closed.completeError(failure);
  } else {
    closed.complete();
  }
}

void IpcCoreTransport::expectPeer(std::uint32_t pid) {
  _expectedPeer = pid;
  if (_server && _state != DesktopTransportState::closed) _server->expectPeer(pid);
}

void IpcCoreTransport::_handleEvent(const tarn::IpcEvent& event) {
  if (_state == DesktopTransportState::failed || _state == DesktopTransportState::closed) return;
  switch (event.kind) {
    case tarn::IpcEventKind::connected:
      onConnected(event.connectionId);
      return;
    case tarn::IpcEventKind::message: {
      const auto& bytes = event.data.items();
      emit dataReceived(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      return;
    }
    case tarn::IpcEventKind::disconnected:
      onDisconnected(event.message);
      return;
    case tarn::IpcEventKind::failed:
      _fail(stateError("IPC error: " + event.message.value_or("unknown error")));
      return;
  }
}

void IpcCoreTransport::onConnected(std::optional<std::uint32_t> connectionId) {
  commonPrint().log(connectionId ? "IPC Connected: " + std::to_string(*connectionId) : std::string("IPC Connected"),
                    LogLevel::info);
  _current = TransportConnected{++_generation};
  _state = DesktopTransportState::connected;
  emit event(*_current);
}

void IpcCoreTransport::onDisconnected(const std::optional<std::string>& message) {
  if (!_current) return;
  if (message) {
    commonPrint().log("IPC Disconnected: " + *message, LogLevel::warning);
  } else {
    commonPrint().log("IPC Disconnected", LogLevel::info);
  }
  const int generation = std::exchange(_current, std::nullopt)->generation;
  _state = DesktopTransportState::ready;
  emit event(TransportDisconnected{.generation = generation,
                                   .error = message ? stateError("IPC error: " + *message) : nullptr});
}

void IpcCoreTransport::_fail(std::exception_ptr error) {
  if (_state == DesktopTransportState::failed || _state == DesktopTransportState::closed) return;
  commonPrint().log("IPC error: " + describeError(error), LogLevel::debug);
  _failure = TransportFailed{.error = error};
  _current.reset();
  _state = DesktopTransportState::failed;
  emit event(*_failure);
}

void IpcCoreTransport::_handleDone() { _fail(stateError("IPC server stopped unexpectedly")); }

void IpcCoreTransport::_closeStreams() {
  if (std::exchange(_streamsClosed, true)) return;
  emit streamsClosed();
}

// ---- DesktopCoreTransportBinding ----

DesktopCoreTransportBinding::DesktopCoreTransportBinding(std::shared_ptr<IpcCoreTransport> transport)
    : _transport(std::move(transport)) {
  attach();
}

DesktopCoreTransportBinding::~DesktopCoreTransportBinding() {
  detach();
  if (!_closeOperation) emit streamsClosed();
}

void DesktopCoreTransportBinding::attach() {
  _eventForwarding = connect(_transport.get(), &IpcCoreTransport::event, this, &DesktopCoreTransportBinding::event);
  _dataForwarding =
      connect(_transport.get(), &IpcCoreTransport::dataReceived, this, &DesktopCoreTransportBinding::dataReceived);
}

void DesktopCoreTransportBinding::detach() {
  if (_eventForwarding) disconnect(std::exchange(_eventForwarding, {}));
  if (_dataForwarding) disconnect(std::exchange(_dataForwarding, {}));
}

void DesktopCoreTransportBinding::send(std::span<const std::uint8_t> data) { _transport->send(data); }

QCoro::Task<TransportConnected> DesktopCoreTransportBinding::waitForConnection(async::Clock::Duration limit) {
  return _transport->waitForConnection(limit);
}

QCoro::Task<> DesktopCoreTransportBinding::listen() { return _transport->listen(); }

void DesktopCoreTransportBinding::expectPeer(std::uint32_t pid) { _transport->expectPeer(pid); }

DesktopTransportState DesktopCoreTransportBinding::state() const { return _transport->state(); }

QCoro::Task<> DesktopCoreTransportBinding::replace(std::shared_ptr<IpcCoreTransport> transport) {
  if (_closeOperation) throw TransportStateError("IPC transport binding is closed");
  if (_transport->state() == DesktopTransportState::connected) {
    emit event(TransportFailed{.error = stateError("Connected IPC transport was replaced")});
  }
  detach();
  QPointer<DesktopCoreTransportBinding> self(this);
  std::shared_ptr<IpcCoreTransport> old = _transport;
  std::exception_ptr failure;
  try {
    auto closing = old->close();
    co_await std::move(closing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  self->_transport = std::move(transport);
  if (self->_closeOperation) {
    // The binding was closed meanwhile: the new transport goes with it.
    self->_transport->close();
  } else {
    self->attach();
  }
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> DesktopCoreTransportBinding::close() {
  if (!_closeOperation) {
    _closeOperation.emplace();
    detach();
    _shutDown(this, _transport, *_closeOperation);
  }
  return _closeOperation->future();
}

QCoro::Task<> DesktopCoreTransportBinding::_shutDown(QPointer<DesktopCoreTransportBinding> self,
                                                    std::shared_ptr<IpcCoreTransport> transport,
                                                    async::Completer<void> closed) {
  std::exception_ptr failure;
  try {
    auto closing = transport->close();
    co_await std::move(closing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) emit self->streamsClosed();
  if (failure) {
    closed.completeError(failure);
  } else {
    closed.complete();
  }
}

}  // namespace korvel::core

// Compiled here rather than in the target's moc unit, which would parse these headers again.
#include "moc_transport.cpp"
