#pragma once

// The native library's socket server as the test drives it: the test makes its events and
// reads what was sent through it.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarn_api/ipc_server.h"

namespace korvel::core::testing {

class FakeIpcServer : public tarn::IpcServer {
 public:
  QCoro::Task<> close() override;
  Subscription events(tarn::StreamHandlers<tarn::IpcEvent> h) override;
  void send(std::span<const std::uint8_t> data) override;
  void expectPeer(std::uint32_t pid) override;
  void dispose() override {}

  // One event to the subscriber, if there is one; `data` is the frame of a message.
  void push(tarn::IpcEventKind kind, std::optional<std::string> message = std::nullopt, std::string_view data = {});

  tarn::StreamHandlers<tarn::IpcEvent> handlers;
  // Carried by every pushed event.
  std::optional<std::uint32_t> connectionId;
  int closeCalls = 0;
  std::vector<std::string> sent;
  std::vector<std::uint32_t> expectedPeers;

 private:
  std::shared_ptr<std::uint64_t> _listening = std::make_shared<std::uint64_t>(0);
};

}  // namespace korvel::core::testing
