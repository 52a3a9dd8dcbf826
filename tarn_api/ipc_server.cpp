#include "tarn_api/ipc_server.h"

#include "tarn_api/handle.h"
#include "tarn_api/tarn_lib.h"

namespace korvel::tarn {

QCoro::Task<std::shared_ptr<IpcServer>> IpcServer::bind(std::string socketPath) {
  // In its own statement: GCC 12 destroys temporaries of a co_await expression twice.
  auto call = TarnLib::instance().api().ipcServerBind(std::move(socketPath));
  co_return co_await std::move(call);
}

IpcServerImpl::IpcServerImpl(TarnLibApi& api, std::shared_ptr<OpaqueHandle> handle)
    : _api(&api), _handle(std::move(handle)) {}

IpcServerImpl::~IpcServerImpl() = default;

QCoro::Task<> IpcServerImpl::close() { return _api->ipcServerClose(*_handle); }

Subscription IpcServerImpl::events(StreamHandlers<IpcEvent> handlers) {
  return _api->ipcServerEvents(*_handle, std::move(handlers));
}

void IpcServerImpl::send(std::span<const std::uint8_t> data) { _api->ipcServerSend(*_handle, data); }

void IpcServerImpl::expectPeer(std::uint32_t pid) { _api->ipcServerExpectPeer(*_handle, pid); }

void IpcServerImpl::dispose() { _handle->dispose(); }

}  // namespace korvel::tarn
