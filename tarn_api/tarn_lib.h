#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "tarn_api/stream.h"
#include "tarn_api/types.h"

namespace korvel::tarn {

class IpcServer;
class OpaqueHandle;
class RopeBridge;
class RopeUpload;

// Every function of the native library (see tarn_api/function_table.h). Lent handles stay
// the caller's; the library gets its own reference for the call. Text error values are raised
// as TarnError, library failures as TarnPanicError, undecodable answers as TarnFormatError.
// Event-loop thread only; streams deliver on the event loop.
class TarnLibApi {
 public:
  virtual ~TarnLibApi() = default;

  virtual QCoro::Task<std::shared_ptr<IpcServer>> ipcServerBind(std::string socketPath) = 0;
  virtual QCoro::Task<> ipcServerClose(const OpaqueHandle& server) = 0;
  virtual Subscription ipcServerEvents(const OpaqueHandle& server, StreamHandlers<IpcEvent> handlers) = 0;
  virtual void ipcServerSend(const OpaqueHandle& server, std::span<const std::uint8_t> data) = 0;
  // Admits only the process `pid` from now on (and drops a connected peer that is not it).
  virtual void ipcServerExpectPeer(const OpaqueHandle& server, std::uint32_t pid) = 0;
  virtual QCoro::Task<std::string> evaluateScript(std::string script, std::string config) = 0;
  virtual Subscription hotKeyEvents(StreamHandlers<std::uint32_t> handlers) = 0;
  virtual QCoro::Task<> initApp() = 0;
  virtual QCoro::Task<std::vector<HotKeyFailure>> setHotKeys(std::vector<HotKeySpec> specs) = 0;
  virtual QCoro::Task<std::optional<std::vector<std::uint8_t>>> transcodeCharset(std::vector<std::uint8_t> bytes,
                                                                                std::string label, bool lossy) = 0;

  // The editor's ropes: tarn_api/rope_bridge.h says what they do.
  virtual std::vector<std::string> ropeLines(const OpaqueHandle& rope, std::uint64_t first, std::uint64_t end) = 0;
  virtual std::uint64_t ropeCharToLine(const OpaqueHandle& rope, std::uint64_t offset) = 0;
  virtual std::unique_ptr<RopeBridge> ropeFromText(std::string_view text) = 0;
  virtual QCoro::Task<std::unique_ptr<RopeBridge>> ropeFromBytes(std::vector<std::uint8_t> bytes) = 0;
  virtual std::string ropeText(const OpaqueHandle& rope) = 0;
  virtual void ropeInsert(const OpaqueHandle& rope, std::uint64_t offset, std::string_view text) = 0;
  virtual std::uint64_t ropeLenChars(const OpaqueHandle& rope) = 0;
  virtual std::uint64_t ropeLenLines(const OpaqueHandle& rope) = 0;
  virtual std::string ropeLine(const OpaqueHandle& rope, std::uint64_t line) = 0;
  virtual std::uint64_t ropeLineToChar(const OpaqueHandle& rope, std::uint64_t line) = 0;
  virtual QCoro::Task<std::unique_ptr<RopeBridge>> ropeFromPath(std::string path) = 0;
  virtual void ropeRemove(const OpaqueHandle& rope, std::uint64_t start, std::uint64_t end) = 0;
  virtual bool ropeCompare(const OpaqueHandle& rope, const OpaqueHandle& other, std::uint64_t spliceStart,
                           std::uint64_t spliceLength, std::string_view spliceText) = 0;
  virtual std::string ropeSlice(const OpaqueHandle& rope, std::uint64_t start, std::uint64_t end) = 0;
  virtual std::unique_ptr<RopeBridge> ropeCopy(const OpaqueHandle& rope) = 0;
  virtual QCoro::Task<std::vector<std::uint8_t>> ropeUtf8(const OpaqueHandle& rope) = 0;
  virtual QCoro::Task<std::unique_ptr<RopeBridge>> uploadFinish(const OpaqueHandle& upload) = 0;
  virtual std::unique_ptr<RopeUpload> uploadNew(std::uint64_t total) = 0;
  virtual QCoro::Task<> uploadAppend(const OpaqueHandle& upload, std::vector<std::uint8_t> bytes) = 0;
  virtual QCoro::Task<std::vector<TarnFoldRange>> ropeFoldRanges(const OpaqueHandle& rope,
                                                                 std::uint64_t indentWidth) = 0;
  virtual std::optional<std::uint64_t> ropeMatchingBracket(const OpaqueHandle& rope, std::uint64_t offset) = 0;
  virtual std::vector<GuideBlock> ropeGuideBlocks(const OpaqueHandle& rope, std::uint64_t first, std::uint64_t last,
                                                  std::uint64_t indentWidth) = 0;
  virtual QCoro::Task<std::vector<std::string>> ropeWords(const OpaqueHandle& rope) = 0;
};

// The entry to the native library: loads it, checks that it was built from the same
// function table as these bindings (the content hash), and runs its initialiser. The
// process uses instance(); tests may make their own.
class TarnLib {
 public:
  struct Options {
    // The library to open; by default the first of libraryCandidates() that exists, else the
    // dynamic loader's search for "libtarn_api.so".
    std::optional<std::string> libraryPath;
    // The library's own diagnostics (refused peers, dropped connections), with its level
    // (0 debug, 1 info, 2 warning, 3 error); called on the library's threads. By default they
    // go to Qt's message log.
    std::function<void(int level, std::string_view text)> log;
  };

  TarnLib();
  ~TarnLib();
  TarnLib(const TarnLib&) = delete;
  TarnLib& operator=(const TarnLib&) = delete;

  static TarnLib& instance();

  // Once. TarnStateError when already initialised or when the content hashes differ,
  // TarnLoadError when the library cannot be opened.
  QCoro::Task<> init(Options options = {});
  bool isInitialised() const;
  // TarnStateError before init has succeeded.
  TarnLibApi& api();

  // The development build (beside the executable's folder, in "../lib"), then the file beside
  // the executable.
  static std::vector<std::string> libraryCandidates();
  // The hash compiled into these bindings.
  static std::int32_t contentHash();

 private:
  struct EntryState;
  std::unique_ptr<EntryState> _state;
};

}  // namespace korvel::tarn
