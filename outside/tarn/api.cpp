// The exported entry points of libtarn_api: buffers, hooks, the content hash and the two
// dispatchers, which decode a request, run the function and encode its answer.

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "outside/tarn/hot_keys.h"
#include "outside/tarn/ipc_server.h"
#include "outside/tarn/rope_dispatch.h"
#include "outside/tarn/runtime.h"
#include "outside/tarn/script.h"
#include "outside/tarn/transcode.h"
#include "tarn_api/content_hash.h"
#include "tarn_api/function_table.h"

#define TARN_EXPORT extern "C" __attribute__((visibility("default")))

using PostHook = void (*)(std::int64_t, const std::uint8_t*, std::int32_t);
using LogHook = void (*)(std::int32_t, const char*, std::int32_t);

namespace tarn {

namespace {

std::atomic<PostHook> postHook{nullptr};
std::atomic<LogHook> logHook{nullptr};

using tarn_api::FunctionId;
using tarn_api::ResultCode;

// A failure whose text is the function's declared error value.
class DeclaredError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using LentServer = Lent<IpcServer>;

Writer success() { return Writer(ResultCode::value); }

std::vector<std::uint8_t> errorAnswer(const std::string& text) {
  Writer answer(ResultCode::error);
  answer.putString(text);
  return answer.take();
}

std::vector<std::uint8_t> panicAnswer(const std::string& text) {
  Writer answer(ResultCode::panic);
  answer.putString(text);
  return answer.take();
}

// Runs one function; failures become the declared error value or a panic.
std::vector<std::uint8_t> answerOf(const std::function<std::vector<std::uint8_t>()>& run) {
  try {
    return run();
  } catch (const DeclaredError& e) {
    return errorAnswer(e.what());
  } catch (const std::exception& e) {
    return panicAnswer(e.what());
  } catch (...) {
    return panicAnswer("unknown failure");
  }
}

std::vector<std::uint8_t> notServed(FunctionId function) {
  throw std::runtime_error("function " + std::to_string(static_cast<std::int32_t>(function)) +
                           " is not served by this build of the library");
}

std::vector<std::uint8_t> runSync(FunctionId function, Reader& request) {
  switch (function) {
    case FunctionId::ipcServerSend: {
      LentServer server(request);
      const auto data = request.viewBytes();
      try {
        server->send(data);
      } catch (const std::runtime_error& e) {
        throw DeclaredError(e.what());
      }
      return success().take();
    }
    case FunctionId::ipcServerListen: {
      LentServer server(request);
      IpcListener* listener = server->listen();
      Writer answer = success();
      answer.putSize(reinterpret_cast<std::uintptr_t>(listener));
      answer.putU32(sizeof(IpcListener));
      answer.putI32(listener->descriptor());
      return answer.take();
    }
    case FunctionId::ipcListenerTake: {
      Lent<IpcListener> listener(request);
      return listener->take();
    }
    case FunctionId::ipcServerExpectPeer: {
      LentServer server(request);
      const std::uint32_t pid = request.readU32();
      if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) throw DeclaredError("not a process id: " + std::to_string(pid));
      server->expectPeer(static_cast<pid_t>(pid));
      return success().take();
    }
    default:
      if (auto answer = runRopeSync(function, request)) return std::move(*answer);
      return notServed(function);
  }
}

std::vector<std::uint8_t> runLater(FunctionId function, Reader& request) {
  switch (function) {
    case FunctionId::ipcServerBind: {
      const std::string path = request.readString();
      IpcServer* server = nullptr;
      try {
        server = IpcServer::bind(path);
      } catch (const std::runtime_error& e) {
        throw DeclaredError(e.what());
      }
      Writer answer = success();
      answer.putSize(reinterpret_cast<std::uintptr_t>(server));
      answer.putU32(sizeof(IpcServer));
      return answer.take();
    }
    case FunctionId::ipcServerClose: {
      LentServer server(request);
      server->stop();
      return success().take();
    }
    case FunctionId::evaluateScript: {
      const std::string script = request.readString();
      const std::string config = request.readString();
      try {
        Writer answer = success();
        answer.putString(evaluateScript(script, config, scriptTimeLimit()));
        return answer.take();
      } catch (const ScriptError& e) {
        throw DeclaredError(e.what());
      }
    }
    case FunctionId::hotKeyEvents: {
      const Sink sink = Sink::parse(request.readString());
      try {
        HotKeys::instance().addSink(sink);
      } catch (const std::runtime_error& e) {
        // The bindings end the stream when its call fails.
        throw DeclaredError(e.what());
      }
      return success().take();
    }
    case FunctionId::initApp:
      return success().take();
    case FunctionId::setHotKeys: {
      auto specs = request.readList([](Reader& r) {
        HotKeySpec spec;
        spec.id = r.readI32();
        spec.keyCode = r.readI32();
        spec.modifiers = r.readList([](Reader& m) { return m.readI32(); });
        return spec;
      });
      std::vector<HotKeyFailure> failures;
      try {
        failures = HotKeys::instance().set(specs);
      } catch (const std::runtime_error& e) {
        throw DeclaredError(e.what());
      }
      Writer answer = success();
      answer.putU32(static_cast<std::uint32_t>(failures.size()));
      for (const auto& failure : failures) {
        answer.putU32(failure.id);
        answer.putString(failure.message);
      }
      return answer.take();
    }
    case FunctionId::transcodeCharset: {
      const auto bytes = request.readBytes();
      const std::string label = request.readString();
      const bool lossy = request.readBool();
      Writer answer = success();
      answer.putOptional(transcodeToUtf8(bytes, label, lossy),
                         [](Writer& w, const std::vector<std::uint8_t>& out) { w.putBytes(out); });
      return answer.take();
    }
    default:
      return notServed(function);
  }
}

}  // namespace

void log(LogLevel level, std::string_view text) {
  if (LogHook hook = logHook.load()) {
    hook(static_cast<std::int32_t>(level), text.data(), static_cast<std::int32_t>(text.size()));
    return;
  }
  std::fprintf(stderr, "tarn: %.*s\n", static_cast<int>(text.size()), text.data());
}

void post(std::int64_t port, const std::vector<std::uint8_t>& message) {
  if (PostHook hook = postHook.load()) hook(port, message.data(), static_cast<std::int32_t>(message.size()));
}

Sink Sink::parse(const std::string& text) {
  char* end = nullptr;
  const long long port = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0') throw WireError("not a port: " + text);
  return Sink(port);
}

}  // namespace tarn

TARN_EXPORT std::int32_t tarn_api_content_hash(void) { return tarn_api::kContentHash; }

TARN_EXPORT std::uint8_t* tarn_api_buffer_new(std::uint64_t capacity) {
  return static_cast<std::uint8_t*>(std::malloc(capacity ? capacity : 1));
}

TARN_EXPORT std::uint8_t* tarn_api_buffer_resize(std::uint8_t* buffer, std::uint64_t capacity) {
  return static_cast<std::uint8_t*>(std::realloc(buffer, capacity ? capacity : 1));
}

TARN_EXPORT void tarn_api_buffer_free(std::uint8_t* buffer) { std::free(buffer); }

TARN_EXPORT void tarn_api_set_post_hook(PostHook hook) { tarn::postHook = hook; }

TARN_EXPORT void tarn_api_set_log_hook(LogHook hook) { tarn::logHook = hook; }

TARN_EXPORT void tarn_api_rc_increment_ipc_server(const void* server) {
  static_cast<tarn::IpcServer*>(const_cast<void*>(server))->retain();
}

TARN_EXPORT void tarn_api_rc_decrement_ipc_server(const void* server) {
  static_cast<tarn::IpcServer*>(const_cast<void*>(server))->release();
}

TARN_EXPORT void tarn_api_rc_increment_ipc_listener(const void* listener) {
  static_cast<tarn::IpcListener*>(const_cast<void*>(listener))->retain();
}

TARN_EXPORT void tarn_api_rc_decrement_ipc_listener(const void* listener) {
  static_cast<tarn::IpcListener*>(const_cast<void*>(listener))->release();
}

TARN_EXPORT void tarn_api_rc_increment_rope_bridge(const void* rope) { tarn::retainRope(rope); }
TARN_EXPORT void tarn_api_rc_decrement_rope_bridge(const void* rope) { tarn::releaseRope(rope); }
TARN_EXPORT void tarn_api_rc_increment_rope_upload(const void* upload) { tarn::retainUpload(upload); }
TARN_EXPORT void tarn_api_rc_decrement_rope_upload(const void* upload) { tarn::releaseUpload(upload); }

TARN_EXPORT TarnApiAnswer tarn_api_dispatch_sync(std::int32_t function, std::uint8_t* request, std::uint64_t length) {
  std::vector<std::uint8_t> answer = tarn::answerOf([&] {
    tarn::Reader reader(request, length);
    return tarn::runSync(static_cast<tarn_api::FunctionId>(function), reader);
  });
  std::free(request);
  auto* data = static_cast<std::uint8_t*>(std::malloc(answer.size()));
  std::memcpy(data, answer.data(), answer.size());
  return TarnApiAnswer{data, static_cast<std::int32_t>(answer.size())};
}

TARN_EXPORT void tarn_api_dispatch_port(std::int32_t function, std::int64_t port, std::uint8_t* request,
                                        std::uint64_t length) {
  std::vector<std::uint8_t> bytes(request, request + length);
  std::free(request);
  // A rope function reads its request here, in call order, and works on a thread of its own.
  std::optional<std::function<std::vector<std::uint8_t>()>> ropeWork;
  // An empty answer means it was read; a failure to read it is answered at once.
  auto prepared = tarn::answerOf([&] {
    tarn::Reader reader(bytes);
    ropeWork = tarn::prepareRopeLater(static_cast<tarn_api::FunctionId>(function), reader);
    return std::vector<std::uint8_t>();
  });
  if (!prepared.empty()) {
    tarn::post(port, prepared);
    return;
  }
  if (ropeWork) {
    std::thread([port, work = std::move(*ropeWork)] { tarn::post(port, tarn::answerOf(work)); }).detach();
    return;
  }
  // A call with nothing to do is answered at once (the answer still arrives through the port,
  // after this returns): a thread of its own cost the start-up a few milliseconds.
  if (static_cast<tarn_api::FunctionId>(function) == tarn_api::FunctionId::initApp) {
    auto answer = tarn::answerOf([&] {
      tarn::Reader reader(bytes);
      return tarn::runLater(tarn_api::FunctionId::initApp, reader);
    });
    tarn::post(port, answer);
    return;
  }
  // Each call on its own thread: a script may run for its whole time limit without holding up
  // anything else.
  std::thread([function, port, bytes = std::move(bytes)] {
    auto answer = tarn::answerOf([&] {
      tarn::Reader reader(bytes);
      return tarn::runLater(static_cast<tarn_api::FunctionId>(function), reader);
    });
    tarn::post(port, answer);
  }).detach();
}
