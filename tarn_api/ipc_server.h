#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <qcoro/qcorotask.h>

#include "tarn_api/stream.h"
#include "tarn_api/types.h"

namespace korvel::tarn {

class OpaqueHandle;
class TarnLibApi;

// A unix socket server inside the native library. It frames messages itself, serves one peer
// at a time and admits only the process expectPeer() named (of this user, or root): one that
// connects before it is named waits until it is, and any other is refused. Its events: `connected` when a peer is admitted, one `message` per frame,
// `disconnected` when the peer leaves (with the reason when the connection broke) and
// `failed` when the server fails; the stream ends when the server stops.
class IpcServer {
 public:
  virtual ~IpcServer() = default;

  // Binds through TarnLib::instance(); a stale socket file at the path is replaced. Fails
  // with TarnError (the library's reason).
  static QCoro::Task<std::shared_ptr<IpcServer>> bind(std::string socketPath);

  virtual QCoro::Task<> close() = 0;
  virtual Subscription events(StreamHandlers<IpcEvent> handlers) = 0;
  // One message to the connected peer; TarnError when none is connected.
  virtual void send(std::span<const std::uint8_t> data) = 0;
  virtual void expectPeer(std::uint32_t pid) = 0;
  // Releases the library object now rather than when the last owner lets go.
  virtual void dispose() = 0;
};

// The server behind a handle of the library.
class IpcServerImpl final : public IpcServer {
 public:
  IpcServerImpl(TarnLibApi& api, std::shared_ptr<OpaqueHandle> handle);
  ~IpcServerImpl() override;

  QCoro::Task<> close() override;
  Subscription events(StreamHandlers<IpcEvent> handlers) override;
  void send(std::span<const std::uint8_t> data) override;
  void expectPeer(std::uint32_t pid) override;
  void dispose() override;

  const OpaqueHandle& handle() const { return *_handle; }

 private:
  TarnLibApi* _api;
  std::shared_ptr<OpaqueHandle> _handle;
};

}  // namespace korvel::tarn
