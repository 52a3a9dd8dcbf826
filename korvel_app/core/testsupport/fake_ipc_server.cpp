#include "korvel_app/core/testsupport/fake_ipc_server.h"

namespace korvel::core::testing {

QCoro::Task<> FakeIpcServer::close() {
  ++closeCalls;
  co_return;
}

Subscription FakeIpcServer::events(tarn::StreamHandlers<tarn::IpcEvent> h) {
  handlers = std::move(h);
  const std::uint64_t listening = ++*_listening;
  // Harmless once the server is gone or a newer listening took over.
  return Subscription([this, weak = std::weak_ptr<std::uint64_t>(_listening), listening] {
    auto current = weak.lock();
    if (current && *current == listening) handlers = {};
  });
}

void FakeIpcServer::send(std::span<const std::uint8_t> data) { sent.emplace_back(data.begin(), data.end()); }

void FakeIpcServer::expectPeer(std::uint32_t pid) { expectedPeers.push_back(pid); }

void FakeIpcServer::push(tarn::IpcEventKind kind, std::optional<std::string> message, std::string_view data) {
  // A copy: the callback may cancel its subscription, which clears `handlers`.
  auto onData = handlers.onData;
  if (!onData) return;
  onData(tarn::IpcEvent{.kind = kind,
                        .connectionId = connectionId,
                        .data = std::vector<std::uint8_t>(data.begin(), data.end()),
                        .message = std::move(message)});
}

}  // namespace korvel::core::testing
