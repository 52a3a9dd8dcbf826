#include "tarn_api/tarn_lib.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QScopedValueRollback>
#include <QSocketNotifier>
#include <QtGlobal>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <mutex>
#include <span>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/base/soft_assert.h"
#include "tarn_api/codec.h"
#include "tarn_api/content_hash.h"
#include "tarn_api/function_table.h"
#include "tarn_api/handle.h"
#include "tarn_api/ipc_server.h"
#include "tarn_api/rope_bridge.h"

namespace korvel::tarn {

namespace {

using tarn_api::FunctionId;
using tarn_api::ResultCode;
// The value of a call without a result (QCoro reserves std::monostate).
struct Unit {};
// What a function's error value is: none declared, a text, or an EditorOpenError.
enum class ErrorValue { none, text, editorOpen };

constexpr const char* kLibraryName = "libtarn_api.so";

std::string hex(std::int32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08x", static_cast<unsigned>(value));
  return text;
}

// Receiving ports for answers and stream items. The library posts from its own threads; the
// messages are carried over to the event loop in batches, one posted event for whatever came
// in since the last one, and handed to their ports' receivers there in the order they came.
// The bytes handed to a receiver are valid during the call only.
class PortManager {
 public:
  using Receiver = std::function<void(std::span<const std::uint8_t>)>;

  static PortManager& instance() {
    // Never destroyed: the library may post until the process ends.
    static auto* manager = new PortManager();
    return *manager;
  }

  // `once`: the port closes with its first message.
  std::int64_t open(Receiver receiver, bool once) {
    const std::int64_t port = _next++;
    _ports.emplace(port, Entry{std::make_shared<Receiver>(std::move(receiver)), once});
    return port;
  }
  void close(std::int64_t port) { _ports.erase(port); }

  static void post(std::int64_t port, const std::uint8_t* data, std::int32_t length) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    PortManager& manager = instance();
    bool first = false;
    {
      std::lock_guard lock(manager._inboxMutex);
      Batch& inbox = manager._inbox;
      first = inbox.messages.empty();
      inbox.messages.push_back({port, inbox.bytes.size(), static_cast<std::size_t>(length)});
      inbox.bytes.insert(inbox.bytes.end(), data, data + length);
    }
    // One wake-up of the loop per batch: later messages join the batch until it is taken.
    if (first) QMetaObject::invokeMethod(app, [] { instance().deliverBatch(); }, Qt::QueuedConnection);
  }

 private:
  struct Entry {
    std::shared_ptr<Receiver> receiver;
    bool once;
  };
  struct Message {
    std::int64_t port;
    std::size_t offset;
    std::size_t length;
  };
  static constexpr std::size_t kSpareBytes = 1u << 20;
  // Messages and their bytes back to back, so that a batch costs no allocation per message.
  struct Batch {
    std::vector<Message> messages;
    std::vector<std::uint8_t> bytes;
  };

  void deliverBatch() {
    // A local batch: a receiver may turn the loop, which may deliver the next batch meanwhile.
    Batch batch = takeSpare();
    {
      std::lock_guard lock(_inboxMutex);
      std::swap(batch, _inbox);
    }
    for (std::size_t i = 0; i < batch.messages.size(); ++i) {
      // What one message set going settles before the next is handed over, as it did when
      // each message had an event of its own.
      if (i > 0) async::drainMicrotasksReporting();
      const Message& message = batch.messages[i];
      try {
        deliver(message.port, std::span(batch.bytes).subspan(message.offset, message.length));
      } catch (...) {
        // The rest of the batch still goes out.
        reportUncaught("A port receiver", std::current_exception());
      }
    }
    // Kept for its capacity, unless a large message made it large: that goes back now.
    if (_spares.size() < 2 && batch.bytes.capacity() <= kSpareBytes) {
      batch.messages.clear();
      batch.bytes.clear();
      _spares.push_back(std::move(batch));
    }
  }

  Batch takeSpare() {
    if (_spares.empty()) return {};
    Batch spare = std::move(_spares.back());
    _spares.pop_back();
    return spare;
  }

  void deliver(std::int64_t port, std::span<const std::uint8_t> message) {
    auto it = _ports.find(port);
    if (it == _ports.end()) return;  // closed: nobody listens any more
    auto receiver = it->second.receiver;
    if (it->second.once) _ports.erase(it);
    (*receiver)(message);
  }

  std::unordered_map<std::int64_t, Entry> _ports;
  std::int64_t _next = 1;
  // Filled by the library's threads, taken by the event loop.
  std::mutex _inboxMutex;
  Batch _inbox;
  // Emptied batches kept for their capacity; event-loop thread only.
  std::vector<Batch> _spares;
};

// The library's diagnostics go to the handler of the latest init.
std::mutex& logMutex() {
  static std::mutex mutex;
  return mutex;
}
std::function<void(int, std::string_view)>& logHandler() {
  static auto* handler = new std::function<void(int, std::string_view)>();
  return *handler;
}
void logHook(std::int32_t level, const char* text, std::int32_t length) {
  std::function<void(int, std::string_view)> handler;
  {
    std::lock_guard lock(logMutex());
    handler = logHandler();
  }
  const std::string_view line(text, static_cast<std::size_t>(length));
  if (handler) {
    handler(level, line);
  } else if (level >= 2) {
    qWarning("tarn: %.*s", int(line.size()), line.data());
  } else {
    qInfo("tarn: %.*s", int(line.size()), line.data());
  }
}

// The library's functions, each resolved by name on first use.
class TarnLibWire {
 public:
  explicit TarnLibWire(void* library) : _library(library) {}

  template <class Fn>
  Fn resolve(const char* name) {
    auto it = _resolved.find(name);
    if (it == _resolved.end()) {
      void* symbol = ::dlsym(_library, name);
      if (!symbol) throw TarnLoadError(std::string("the native library does not export ") + name);
      it = _resolved.emplace(name, symbol).first;
    }
    return reinterpret_cast<Fn>(it->second);
  }

  std::int32_t contentHash() { return resolve<std::int32_t (*)()>("tarn_api_content_hash")(); }
  const BufferFunctions& buffers() {
    if (!_buffers) {
      _buffers = BufferFunctions{resolve<std::uint8_t* (*)(std::uint64_t)>("tarn_api_buffer_new"),
                                 resolve<std::uint8_t* (*)(std::uint8_t*, std::uint64_t)>("tarn_api_buffer_resize"),
                                 resolve<void (*)(std::uint8_t*)>("tarn_api_buffer_free")};
    }
    return *_buffers;
  }
  TarnApiAnswer dispatchSync(FunctionId function, WireEncoder::Buffer request) {
    return resolveOnce(_dispatchSync, "tarn_api_dispatch_sync")(static_cast<std::int32_t>(function), request.data,
                                                                request.length);
  }
  void dispatchPort(FunctionId function, std::int64_t port, WireEncoder::Buffer request) {
    resolveOnce(_dispatchPort, "tarn_api_dispatch_port")(static_cast<std::int32_t>(function), port, request.data,
                                                         request.length);
  }
  void freeBuffer(std::uint8_t* buffer) { buffers().release(buffer); }
  // Up front, so that a worker's synchronous call finds them resolved and changes nothing here.
  void resolveDispatchers() {
    resolveOnce(_dispatchSync, "tarn_api_dispatch_sync");
    resolveOnce(_dispatchPort, "tarn_api_dispatch_port");
  }
  void installHooks() {
    resolve<void (*)(void (*)(std::int64_t, const std::uint8_t*, std::int32_t))>("tarn_api_set_post_hook")(
        &PortManager::post);
    resolve<void (*)(void (*)(std::int32_t, const char*, std::int32_t))>("tarn_api_set_log_hook")(&logHook);
  }
  HandleType handleType(const char* typeName, const char* increment, const char* decrement) {
    return {typeName, resolve<void (*)(const void*)>(increment), resolve<void (*)(const void*)>(decrement)};
  }

 private:
  // Every call goes through these: looked up once rather than by name each time.
  template <class Fn>
  Fn resolveOnce(Fn& slot, const char* name) {
    if (!slot) slot = resolve<Fn>(name);
    return slot;
  }

  void* _library;
  std::unordered_map<std::string, void*> _resolved;
  std::optional<BufferFunctions> _buffers;
  TarnApiAnswer (*_dispatchSync)(std::int32_t, std::uint8_t*, std::uint64_t) = nullptr;
  void (*_dispatchPort)(std::int32_t, std::int64_t, std::uint8_t*, std::uint64_t) = nullptr;
};

// The handle types' reference-count functions. Process-wide, like the loaded library, which
// is never unloaded: handles may outlive the object that made them.
HandleType& ipcServerType() {
  static HandleType type{"IpcServer", nullptr, nullptr};
  return type;
}
HandleType& ipcListenerType() {
  static HandleType type{"IpcListener", nullptr, nullptr};
  return type;
}
HandleType& ropeBridgeType() {
  static HandleType type{"RopeBridge", nullptr, nullptr};
  return type;
}
HandleType& ropeUploadType() {
  static HandleType type{"RopeUpload", nullptr, nullptr};
  return type;
}

class TarnLibApiImpl;

// Takes a server's events off its listener whenever the listener's descriptor polls readable,
// on the event loop, and hands them over one by one, each settled before the next.
class IpcEventReader : public std::enable_shared_from_this<IpcEventReader> {
 public:
  IpcEventReader(TarnLibApiImpl& api, std::unique_ptr<OpaqueHandle> listener, StreamHandlers<IpcEvent> handlers)
      : _api(&api), _listener(std::move(listener)), _handlers(std::move(handlers)) {}
  ~IpcEventReader() { stop(); }

  void start(int descriptor) {
    _notifier = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
    QObject::connect(_notifier.get(), &QSocketNotifier::activated, [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->takeEvents();
    });
  }

  // No handler is called after this; the listener goes.
  void stop() {
    _done = true;
    if (auto notifier = std::move(_notifier)) {
      notifier->setEnabled(false);
      // Not under the feet of its own signal.
      if (_taking) notifier.release()->deleteLater();
    }
    if (_listener) _listener->dispose();
  }

 private:
  void takeEvents();
  void finish() {
    if (_done) return;
    stop();
    if (_handlers.onDone) _handlers.onDone();
  }
  void error(std::exception_ptr e) {
    if (!_done && _handlers.onError) _handlers.onError(std::move(e));
  }

  TarnLibApiImpl* _api;
  std::unique_ptr<OpaqueHandle> _listener;
  StreamHandlers<IpcEvent> _handlers;
  std::unique_ptr<QSocketNotifier> _notifier;
  bool _done = false;
  bool _taking = false;
};

class TarnLibApiImpl final : public TarnLibApi {
 public:
  explicit TarnLibApiImpl(TarnLibWire& wire) : _wire(&wire) {}

  QCoro::Task<std::shared_ptr<IpcServer>> ipcServerBind(std::string socketPath) override {
    // The call is made in its own statement: GCC 12 destroys temporaries of a co_await
    // expression twice.
    auto call = callLater<std::shared_ptr<OpaqueHandle>>(
        FunctionId::ipcServerBind, [socketPath](WireEncoder& out) { sse_encode_String(out, socketPath); },
        [](WireDecoder& in) {
          const std::uint64_t pointer = in.readSize();
          const std::uint32_t sizeEstimate = in.readU32();
          return std::make_shared<OpaqueHandle>(ipcServerType(), pointer, sizeEstimate);
        },
        ErrorValue::text);
    auto handle = co_await std::move(call);
    co_return std::make_shared<IpcServerImpl>(*this, std::move(handle));
  }

  QCoro::Task<> ipcServerClose(const OpaqueHandle& server) override {
    return discard(callLater<Unit>(
        FunctionId::ipcServerClose, [&server](WireEncoder& out) { out.putSize(server.lend()); }, nothing, ErrorValue::none));
  }

  Subscription ipcServerEvents(const OpaqueHandle& server, StreamHandlers<IpcEvent> handlers) override {
    struct Listening {
      std::unique_ptr<OpaqueHandle> listener;
      int descriptor = -1;
    };
    Listening listening = callSync<Listening>(
        FunctionId::ipcServerListen, [&server](WireEncoder& out) { out.putSize(server.lend()); },
        [](WireDecoder& in) {
          const std::uint64_t pointer = in.readSize();
          const std::uint32_t sizeEstimate = in.readU32();
          Listening out{std::make_unique<OpaqueHandle>(ipcListenerType(), pointer, sizeEstimate), in.readI32()};
          return out;
        },
        ErrorValue::none);
    auto reader = std::make_shared<IpcEventReader>(*this, std::move(listening.listener), std::move(handlers));
    reader->start(listening.descriptor);
    return Subscription([reader] { reader->stop(); });
  }

  void ipcServerSend(const OpaqueHandle& server, std::span<const std::uint8_t> data) override {
    if (data.size() > std::numeric_limits<std::uint32_t>::max()) {
      throw TarnPanicError("a message of " + std::to_string(data.size()) + " bytes does not fit the wire format");
    }
    callSync<Unit>(
        FunctionId::ipcServerSend,
        [&server, data](WireEncoder& out) {
          out.putSize(server.lend());
          sse_encode_list_prim_u_8(out, data);
        },
        nothing, ErrorValue::text, sizeof(std::uint64_t) + sizeof(std::uint32_t) + data.size());
  }

  void ipcServerExpectPeer(const OpaqueHandle& server, std::uint32_t pid) override {
    callSync<Unit>(
        FunctionId::ipcServerExpectPeer,
        [&server, pid](WireEncoder& out) {
          out.putSize(server.lend());
          out.putU32(pid);
        },
        nothing, ErrorValue::text);
  }

  QCoro::Task<std::string> evaluateScript(std::string script, std::string config) override {
    return callLater<std::string>(
        FunctionId::evaluateScript,
        [&script, &config](WireEncoder& out) {
          sse_encode_String(out, script);
          sse_encode_String(out, config);
        },
        [](WireDecoder& in) { return sse_decode_String(in); }, ErrorValue::text);
  }

  Subscription hotKeyEvents(StreamHandlers<std::uint32_t> handlers) override {
    return callStream<std::uint32_t>(
        FunctionId::hotKeyEvents, [](WireEncoder& out, const std::string& sink) { sse_encode_String(out, sink); },
        [](WireDecoder& in) { return in.readU32(); }, std::move(handlers), true);
  }

  QCoro::Task<> initApp() override {
    return discard(callLater<Unit>(FunctionId::initApp, [](WireEncoder&) {}, nothing, ErrorValue::none));
  }

  QCoro::Task<std::vector<HotKeyFailure>> setHotKeys(std::vector<HotKeySpec> specs) override {
    return callLater<std::vector<HotKeyFailure>>(
        FunctionId::setHotKeys, [&specs](WireEncoder& out) { sse_encode_list_hot_key_spec(out, specs); },
        [](WireDecoder& in) { return sse_decode_list_hot_key_failure(in); }, ErrorValue::text);
  }

  QCoro::Task<std::optional<std::vector<std::uint8_t>>> transcodeCharset(std::vector<std::uint8_t> bytes,
                                                                        std::string label, bool lossy) override {
    return callLater<std::optional<std::vector<std::uint8_t>>>(
        FunctionId::transcodeCharset,
        [&bytes, &label, lossy](WireEncoder& out) {
          sse_encode_list_prim_u_8(out, bytes);
          sse_encode_String(out, label);
          out.putBool(lossy);
        },
        [](WireDecoder& in) { return sse_decode_opt_list_prim_u_8(in); }, ErrorValue::none);
  }

  std::vector<std::string> ropeLines(const OpaqueHandle& rope, std::uint64_t first, std::uint64_t end) override {
    return callSync<std::vector<std::string>>(
        FunctionId::ropeLines,
        [&](WireEncoder& out) {
          out.putSize(rope.lend());
          out.putSize(first);
          out.putSize(end);
        },
        [](WireDecoder& in) { return sse_decode_list_String(in); }, ErrorValue::none);
  }

  std::uint64_t ropeCharToLine(const OpaqueHandle& rope, std::uint64_t offset) override {
    return callSync<std::uint64_t>(
        FunctionId::ropeCharToLine,
        [&](WireEncoder& out) {
          out.putSize(rope.lend());
          out.putSize(offset);
        },
        readSize, ErrorValue::none);
  }

  std::unique_ptr<RopeBridge> ropeFromText(std::string_view text) override {
    return callSync<std::unique_ptr<RopeBridge>>(
        FunctionId::ropeFromText, [&](WireEncoder& out) { sse_encode_String(out, text); }, ownedRope(),
        ErrorValue::none, sizeof(std::uint32_t) + text.size());
  }

  QCoro::Task<std::unique_ptr<RopeBridge>> ropeFromBytes(std::vector<std::uint8_t> bytes) override {
    return callLater<std::unique_ptr<RopeBridge>>(
        FunctionId::ropeFromBytes, [&](WireEncoder& out) { sse_encode_list_prim_u_8(out, bytes); }, ownedRope(),
        ErrorValue::editorOpen, sizeof(std::uint32_t) + bytes.size());
  }

  std::string ropeText(const OpaqueHandle& rope) override {
    return callSync<std::string>(
        FunctionId::ropeText, [&](WireEncoder& out) { out.putSize(rope.lend()); },
        [](WireDecoder& in) { return sse_decode_String(in); }, ErrorValue::none);
  }

  void ropeInsert(const OpaqueHandle& rope, std::uint64_t offset, std::string_view text) override {
    callSync<Unit>(
        FunctionId::ropeInsert,
        [&](WireEncoder& out) {
          out.putSize(rope.lend());
          out.putSize(offset);
          sse_encode_String(out, text);
        },
        nothing, ErrorValue::none, 2 * sizeof(std::uint64_t) + sizeof(std::uint32_t) + text.size());
  }

  std::uint64_t ropeLenChars(const OpaqueHandle& rope) override {
    return callSync<std::uint64_t>(
        FunctionId::ropeLenChars, [&](WireEncoder& out) { out.putSize(rope.lend()); }, readSize, ErrorValue::none);
  }

  std::uint64_t ropeLenLines(const OpaqueHandle& rope) override {
    return callSync<std::uint64_t>(
        FunctionId::ropeLenLines, [&](WireEncoder& out) { out.putSize(rope.lend()); }, readSize, ErrorValue::none);
  }

  std::string ropeLine(const OpaqueHandle& rope, std::uint64_t line) override {
    return callSync<std::string>(
        FunctionId::ropeLine,
        [&](WireEncoder& out) {
          out.putSize(rope.lend());
          out.putSize(line);
        },
        [](WireDecoder& in) { return sse_decode_String(in); }, ErrorValue::none);
  }

  std::uint64_t ropeLineToChar(const OpaqueHandle& rope, std::uint64_t line) override {
    return callSync<std::uint64_t>(
        FunctionId::ropeLineToChar,
        [&](WireEncoder& out) {
          out.putSize(rope.lend());
          out.putSize(line);
        },
        readSize, ErrorValue::none);
  }

  QCoro::Task<std::unique_ptr<RopeBridge>> ropeFromPath(std::string path) override {
    return callLater<std::unique_ptr<RopeBridge>>(
        FunctionId::ropeFromPath, [&](WireEncoder& out) { sse_encode_String(out, path); }, ownedRope(),
        ErrorValue::editorOpen);
  }

  void ropeRemove(const OpaqueHandle& rope, std::uint64_t start, std::uint64_t end) override {
    callSync<Unit>(
        FunctionId::ropeRemove,
        [&](WireEncoder& out) {
          out.putSize(rope.lend());
          out.putSize(start);
          out.putSize(end);
        },
        nothing, ErrorValue::none);
  }

  bool ropeCompare(const OpaqueHandle& rope, const OpaqueHandle& other, std::uint64_t spliceStart,
                   std::uint64_t spliceLength, std::string_view spliceText) override {
    return callSync<bool>(
        FunctionId::ropeCompare,
        [&](WireEncoder& out) {
          // Neither is lent unless both can be: a reference lent to a call never made would
          // keep its rope alive for good.
          if (other.isDisposed()) other.lend();
          out.putSize(rope.lend());
          out.putSize(other.lend());
          out.putSize(spliceStart);
          out.putSize(spliceLength);
          sse_encode_String(out, spliceText);
        },
        [](WireDecoder& in) { return in.readBool(); }, ErrorValue::none,
        4 * sizeof(std::uint64_t) + sizeof(std::uint32_t) + spliceText.size());
  }

  std::string ropeSlice(const OpaqueHandle& rope, std::uint64_t start, std::uint64_t end) override {
    return callSync<std::string>(
        FunctionId::ropeSlice,
        [&](WireEncoder& out) {
          out.putSize(rope.lend());
          out.putSize(start);
          out.putSize(end);
        },
        [](WireDecoder& in) { return sse_decode_String(in); }, ErrorValue::none);
  }

  std::unique_ptr<RopeBridge> ropeCopy(const OpaqueHandle& rope) override {
    return callSync<std::unique_ptr<RopeBridge>>(
        FunctionId::ropeCopy, [&](WireEncoder& out) { out.putSize(rope.lend()); }, ownedRope(), ErrorValue::none);
  }

  QCoro::Task<std::vector<std::uint8_t>> ropeUtf8(const OpaqueHandle& rope) override {
    return callLater<std::vector<std::uint8_t>>(
        FunctionId::ropeUtf8, [&](WireEncoder& out) { out.putSize(rope.lend()); },
        [](WireDecoder& in) { return sse_decode_list_prim_u_8(in); }, ErrorValue::none);
  }

  QCoro::Task<std::unique_ptr<RopeBridge>> uploadFinish(const OpaqueHandle& upload) override {
    return callLater<std::unique_ptr<RopeBridge>>(
        FunctionId::uploadFinish, [&](WireEncoder& out) { out.putSize(upload.lend()); }, ownedRope(),
        ErrorValue::editorOpen);
  }

  std::unique_ptr<RopeUpload> uploadNew(std::uint64_t total) override {
    return callSync<std::unique_ptr<RopeUpload>>(
        FunctionId::uploadNew, [&](WireEncoder& out) { out.putSize(total); },
        [this](WireDecoder& in) {
          const std::uint64_t pointer = in.readSize();
          const std::uint32_t sizeEstimate = in.readU32();
          return std::make_unique<RopeUpload>(*this, ropeUploadType(), pointer, sizeEstimate);
        },
        ErrorValue::none);
  }

  QCoro::Task<> uploadAppend(const OpaqueHandle& upload, std::vector<std::uint8_t> bytes) override {
    return discard(callLater<Unit>(
        FunctionId::uploadAppend,
        [&](WireEncoder& out) {
          out.putSize(upload.lend());
          sse_encode_list_prim_u_8(out, bytes);
        },
        nothing, ErrorValue::none, sizeof(std::uint64_t) + sizeof(std::uint32_t) + bytes.size()));
  }

  QCoro::Task<std::vector<TarnFoldRange>> ropeFoldRanges(const OpaqueHandle& rope, std::uint64_t indentWidth) override {
    return callLater<std::vector<TarnFoldRange>>(
        FunctionId::ropeFoldRanges,
        [&](WireEncoder& out) {
          out.putSize(rope.lend());
          out.putSize(indentWidth);
        },
        [](WireDecoder& in) { return sse_decode_list_tarn_fold_range(in); }, ErrorValue::none);
  }

  std::optional<std::uint64_t> ropeMatchingBracket(const OpaqueHandle& rope, std::uint64_t offset) override {
    return callSync<std::optional<std::uint64_t>>(
        FunctionId::ropeMatchingBracket,
        [&](WireEncoder& out) {
          out.putSize(rope.lend());
          out.putSize(offset);
        },
        [](WireDecoder& in) { return in.readOptional(readSize); }, ErrorValue::none);
  }

  std::vector<GuideBlock> ropeGuideBlocks(const OpaqueHandle& rope, std::uint64_t first, std::uint64_t last,
                                          std::uint64_t indentWidth) override {
    return callSync<std::vector<GuideBlock>>(
        FunctionId::ropeGuideBlocks,
        [&](WireEncoder& out) {
          out.putSize(rope.lend());
          out.putSize(first);
          out.putSize(last);
          out.putSize(indentWidth);
        },
        [](WireDecoder& in) { return sse_decode_list_guide_block(in); }, ErrorValue::none);
  }

  QCoro::Task<std::vector<std::string>> ropeWords(const OpaqueHandle& rope) override {
    return callLater<std::vector<std::string>>(
        FunctionId::ropeWords, [&](WireEncoder& out) { out.putSize(rope.lend()); },
        [](WireDecoder& in) { return sse_decode_list_String(in); }, ErrorValue::none);
  }

  struct IpcEvents {
    std::vector<IpcEvent> events;
    bool ended = false;
  };
  IpcEvents takeIpcEvents(const OpaqueHandle& listener) {
    return callSync<IpcEvents>(
        FunctionId::ipcListenerTake, [&listener](WireEncoder& out) { out.putSize(listener.lend()); },
        [](WireDecoder& in) {
          IpcEvents out;
          out.events = in.readList([](WireDecoder& i) { return sse_decode_ipc_event(i); });
          out.ended = in.readBool();
          return out;
        },
        ErrorValue::none);
  }

 private:
  static Unit nothing(WireDecoder&) { return {}; }
  static std::uint64_t readSize(WireDecoder& in) { return in.readSize(); }
  // An owned rope handle of an answer.
  std::function<std::unique_ptr<RopeBridge>(WireDecoder&)> ownedRope() {
    return [this](WireDecoder& in) {
      const std::uint64_t pointer = in.readSize();
      const std::uint32_t sizeEstimate = in.readU32();
      return std::make_unique<RopeBridge>(*this, ropeBridgeType(), pointer, sizeEstimate);
    };
  }
  static QCoro::Task<> discard(QCoro::Task<Unit> task) { co_await std::move(task); }
  // callLater() builds its request before it returns, so the non-coroutine members below may
  // lend their by-reference arguments to it.

  // Errors of the bindings' own types pass unchanged; anything else thrown while building a
  // request becomes a panic error.
  template <class Encode>
  WireEncoder::Buffer buildRequest(const Encode& encode, std::uint64_t capacity = WireEncoder::kInitialCapacity) {
    try {
      WireEncoder out(_wire->buffers(), capacity);
      encode(out);
      return out.release();
    } catch (const TarnStateError&) {
      throw;
    } catch (const TarnLoadError&) {
      throw;
    } catch (const TarnError&) {
      throw;
    } catch (const TarnPanicError&) {
      throw;
    } catch (const TarnFormatError&) {
      throw;
    } catch (const EditorOpenError&) {
      throw;
    } catch (const std::exception& e) {
      throw TarnPanicError(std::string("cannot build the request: ") + e.what());
    }
  }

  // The answer envelope: the value, the declared error value (text) or a panic message.
  template <class T, class Decode>
  static T decodeAnswer(std::span<const std::uint8_t> answer, const Decode& decode, ErrorValue errors) {
    if (answer.empty()) throw TarnFormatError("an empty answer");
    WireDecoder in(answer.subspan(1));
    switch (static_cast<ResultCode>(answer[0])) {
      case ResultCode::value:
        return decode(in);
      case ResultCode::error:
        switch (errors) {
          case ErrorValue::none:
            throw TarnFormatError("an error value from a function that declares none");
          case ErrorValue::text:
            throw TarnError(in.readString());
          case ErrorValue::editorOpen: {
            const auto kind = in.readEnum<EditorOpenErrorKind>();
            throw EditorOpenError(kind, in.readString());
          }
        }
        throw TarnFormatError("an error value of an unknown kind");
      case ResultCode::panic:
        throw TarnPanicError(in.readString());
      default:
        throw TarnFormatError("an answer with the unknown result code " + std::to_string(unsigned(answer[0])));
    }
  }

  template <class T, class Encode, class Decode>
  T callSync(FunctionId function, const Encode& encode, const Decode& decode, ErrorValue errors,
             std::uint64_t capacity = WireEncoder::kInitialCapacity) {
    const TarnApiAnswer answer = _wire->dispatchSync(function, buildRequest(encode, capacity));
    struct FreeAnswer {
      TarnLibWire* wire;
      std::uint8_t* data;
      ~FreeAnswer() { wire->freeBuffer(data); }
    } freeAnswer{_wire, answer.data};
    return decodeAnswer<T>({answer.data, static_cast<std::size_t>(answer.length)}, decode, errors);
  }

  // Builds the request at once (so that lent handles and arguments are used before anything
  // else runs) and answers with the posted result; a request that cannot be built fails the
  // task.
  template <class T, class Encode, class Decode>
  QCoro::Task<T> callLater(FunctionId function, const Encode& encode, Decode decode, ErrorValue errors,
                           std::uint64_t capacity = WireEncoder::kInitialCapacity) {
    std::optional<WireEncoder::Buffer> request;
    std::exception_ptr failure;
    try {
      request = buildRequest(encode, capacity);
    } catch (...) {
      failure = std::current_exception();
    }
    return awaitAnswer<T>(function, request, failure, std::move(decode), errors);
  }

  template <class T, class Decode>
  QCoro::Task<T> awaitAnswer(FunctionId function, std::optional<WireEncoder::Buffer> request,
                             std::exception_ptr failure, Decode decode, ErrorValue errors) {
    if (failure) std::rethrow_exception(failure);
    async::Completer<std::vector<std::uint8_t>> answered;
    const std::int64_t port = PortManager::instance().open(
        [answered](std::span<const std::uint8_t> answer) mutable { answered.complete({answer.begin(), answer.end()}); },
        true);
    _wire->dispatchPort(function, port, *request);
    const std::vector<std::uint8_t> answer = co_await answered;
    co_return decodeAnswer<T>(answer, decode, errors);
  }

  // The call answers on one port; the items come on the sink's port. A failed call is
  // delivered as the stream's error, followed by its end.
  template <class T, class Encode, class Decode>
  Subscription callStream(FunctionId function, const Encode& encode, Decode decodeItem, StreamHandlers<T> handlers,
                          bool callTextError) {
    struct State {
      StreamHandlers<T> handlers;
      bool done = false;
      std::int64_t sinkPort = 0;
      std::int64_t callPort = 0;
      void closePorts() {
        PortManager::instance().close(sinkPort);
        PortManager::instance().close(callPort);
      }
      void error(std::exception_ptr e) {
        if (!done && handlers.onError) handlers.onError(std::move(e));
      }
      void finish() {
        if (done) return;
        done = true;
        closePorts();
        if (handlers.onDone) handlers.onDone();
      }
    };
    auto state = std::make_shared<State>();
    state->handlers = std::move(handlers);
    auto& ports = PortManager::instance();
    state->sinkPort = ports.open(
        [state, decodeItem](std::span<const std::uint8_t> item) {
          if (state->done) return;
          if (item.empty()) return state->error(std::make_exception_ptr(TarnFormatError("an empty stream item")));
          WireDecoder in(item.subspan(1));
          try {
            switch (static_cast<ResultCode>(item[0])) {
              case ResultCode::value: {
                T value = decodeItem(in);
                if (state->handlers.onData) state->handlers.onData(std::move(value));
                return;
              }
              case ResultCode::end:
                return state->finish();
              case ResultCode::panic:
                throw TarnPanicError(in.readString());
              default:
                throw TarnFormatError("a stream item with the result code " + std::to_string(unsigned(std::uint8_t(item[0]))));
            }
          } catch (const std::exception&) {
            state->error(std::current_exception());
          }
        },
        false);
    state->callPort = ports.open(
        [state, callTextError](std::span<const std::uint8_t> answer) {
          try {
            decodeAnswer<Unit>(answer, nothing, callTextError ? ErrorValue::text : ErrorValue::none);
          } catch (const std::exception&) {
            state->error(std::current_exception());
            state->finish();
          }
        },
        true);
    try {
      const std::string sink = std::to_string(state->sinkPort);
      _wire->dispatchPort(function, state->callPort, buildRequest([&](WireEncoder& out) { encode(out, sink); }));
    } catch (...) {
      state->closePorts();
      throw;
    }
    return Subscription([state] {
      state->done = true;
      state->closePorts();
    });
  }

  TarnLibWire* _wire;
};

void IpcEventReader::takeEvents() {
  if (_done) return;
  // A handler may stop the stream, or let go of the last reference to this reader.
  const auto self = shared_from_this();
  const QScopedValueRollback taking(_taking, true);
  TarnLibApiImpl::IpcEvents taken;
  try {
    taken = _api->takeIpcEvents(*_listener);
  } catch (const std::exception&) {
    // The listener cannot be read any more: nothing else will come.
    error(std::current_exception());
    finish();
    return;
  }
  for (std::size_t i = 0; i < taken.events.size() && !_done; ++i) {
    // What one event set going settles before the next is handed over.
    if (i > 0) async::drainMicrotasksReporting();
    if (_done) return;
    try {
      if (_handlers.onData) _handlers.onData(std::move(taken.events[i]));
    } catch (const std::exception&) {
      error(std::current_exception());
    } catch (...) {
      // The rest still goes out.
      reportUncaught("An IPC event handler", std::current_exception());
    }
  }
  if (taken.ended) finish();
}

void* openLibrary(const std::optional<std::string>& path) {
  auto open = [](const std::string& file) {
    void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) throw TarnLoadError("cannot open the native library " + file + ": " + ::dlerror());
    return library;
  };
  if (path) return open(*path);
  const auto candidates = TarnLib::libraryCandidates();
  for (const auto& candidate : candidates) {
    std::error_code error;
    if (std::filesystem::exists(candidate, error)) return open(candidate);
  }
  if (void* library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL)) return library;
  std::string places;
  for (const auto& candidate : candidates) places += (places.empty() ? "" : ", ") + candidate;
  throw TarnLoadError(std::string("cannot find the native library: not at ") + places +
                      ", and the dynamic loader says: " + ::dlerror());
}

}  // namespace

struct TarnLib::EntryState {
  std::unique_ptr<TarnLibWire> wire;
  std::unique_ptr<TarnLibApiImpl> api;
};

TarnLib::TarnLib() = default;
TarnLib::~TarnLib() = default;

TarnLib& TarnLib::instance() {
  // Kept for the life of the process, like the library it opened.
  static auto* lib = new TarnLib();
  return *lib;
}

std::vector<std::string> TarnLib::libraryCandidates() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const auto folder = executable.parent_path();
  return {(folder.parent_path() / "lib" / kLibraryName).string(), (folder / kLibraryName).string()};
}

std::int32_t TarnLib::contentHash() { return tarn_api::kContentHash; }

QCoro::Task<> TarnLib::init(Options options) {
  if (_state) throw TarnStateError("the native library bindings are already initialised");
  auto wire = std::make_unique<TarnLibWire>(openLibrary(options.libraryPath));
  const std::int32_t libraryHash = wire->contentHash();
  if (libraryHash != tarn_api::kContentHash) {
    throw TarnStateError("the bindings (content hash " + hex(tarn_api::kContentHash) + ") and the native library (" +
                         hex(libraryHash) + ") are out of sync: they were built from different interface definitions");
  }
  // Resolved up front, so that a library without them fails here rather than in some call.
  ipcServerType() = wire->handleType("IpcServer", "tarn_api_rc_increment_ipc_server", "tarn_api_rc_decrement_ipc_server");
  ipcListenerType() =
      wire->handleType("IpcListener", "tarn_api_rc_increment_ipc_listener", "tarn_api_rc_decrement_ipc_listener");
  ropeBridgeType() =
      wire->handleType("RopeBridge", "tarn_api_rc_increment_rope_bridge", "tarn_api_rc_decrement_rope_bridge");
  ropeUploadType() =
      wire->handleType("RopeUpload", "tarn_api_rc_increment_rope_upload", "tarn_api_rc_decrement_rope_upload");
  wire->buffers();
  wire->resolveDispatchers();
  {
    std::lock_guard lock(logMutex());
    logHandler() = std::move(options.log);
  }
  wire->installHooks();

  auto state = std::make_unique<EntryState>();
  state->api = std::make_unique<TarnLibApiImpl>(*wire);
  state->wire = std::move(wire);
  _state = std::move(state);
  try {
    co_await _state->api->initApp();
  } catch (...) {
    _state.reset();
    throw;
  }
}

bool TarnLib::isInitialised() const { return _state != nullptr; }

TarnLibApi& TarnLib::api() {
  if (!_state) throw TarnStateError("the native library bindings have not been initialised");
  return *_state->api;
}

}  // namespace korvel::tarn
