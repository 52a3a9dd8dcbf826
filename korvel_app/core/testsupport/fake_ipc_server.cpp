#include "korvel_app/core/testsupport/fake_ipc_server.h"

namespace korvel::core::testing {

QCoro::Task<> FakeIpcServer::close() {
  ++closeCalls;
  co_return;
}

tarn::Subscription FakeIpcServer::events(tarn::StreamHandlers<tarn::IpcEvent> h) {
  handlers = std::move(h);
  return tarn::Subscription([this] { handlers = {}; });
}

void FakeIpcServer::send(std::span<const std::uint8_t> data) { sent.emplace_back(data.begin(), data.end()); }

void FakeIpcServer::expectPeer(std::uint32_t pid) { expectedPeers.push_back(pid); }

void FakeIpcServer::push(tarn::IpcEventKind kind, std::optional<std::string> message, std::string_view data) {
  if (!handlers.onData) return;
  handlers.onData(tarn::IpcEvent{.kind = kind,
                                 .connectionId = connectionId,
                                 .data = std::vector<std::uint8_t>(data.begin(), data.end()),
                                 .message = std::move(message)});
}

}  // namespace korvel::core::testing
