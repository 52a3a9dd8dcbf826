#pragma once

// The interface between the bindings and the native library, shared by both sides. The
// build derives the content hash from the bytes of this file, so any change here gives
// library and bindings a new hash and a library built from an older table is refused when
// it is loaded.
//
// Codec 1. Integers in the machine's byte order (little-endian on x86_64): bool and u8 one
// byte; i32 and u32 four; size (u64: offsets, counts, handle pointers) eight. Bytes and
// String: u32 length, then the bytes (String as UTF-8). List<T>: u32 count, then each
// element. Option<T>: bool presence, then the value. Enumerations: i32 index in declaration
// order. Records: their fields in order. An owned handle: size pointer, u32 size estimate; a
// lent handle: size pointer, with one strong reference that the library releases. A sink:
// String, the decimal number of the port that receives the stream.
//
// Answers start with one byte: 0 value, 1 error value, 2 panic (String). Items posted to a
// sink start with 0 item, 1 error value, 2 panic (String) or 3 end of stream.
//
// Records:
//   IpcEventKind  = enum [connected, message, disconnected, failed]
//   IpcEvent      = (IpcEventKind kind, Option<u32> connectionId, Bytes data, Option<String> message)
//   IpcListening  = (owned IpcListener listener, i32 descriptor)
//   IpcEvents     = (List<IpcEvent> events, bool ended)
//   HotKeyModifier = enum [alt, capsLock, control, fn, meta, shift]
//   HotKeySpec    = (i32 id, i32 keyCode, List<HotKeyModifier> modifiers)
//   HotKeyFailure = (u32 id, String message)
//   EditorOpenError = (enum [notFound, notUtf8, unreadable] kind, String message)
//   TarnFoldRange = (i32 start, i32 end)
//   GuideBlock    = (i32 startLine, i32 endLine, i32 indentLevel, i32 leadingColumns)
//
// X(id, name, path, shape): path is sync (answered on the calling thread), port (answered
// later on a port) or stream (answered on a port, items on a sink). The rope functions'
// rules are in tarn_api/rope_bridge.h.
//
// A server's events are read by a listener rather than posted: its descriptor (the
// listener's, valid while it lives) polls readable while take has something to answer, and
// take reads the peer's socket on the calling thread, so that an answer reaches the waiting
// thread without a thread in between. Events that come before the first listener are kept
// for it; `ended` says the server has stopped and nothing more comes.
#define TARN_API_FUNCTIONS(X)                                                                               \
  X(1, ipcServerBind, port, "IpcServer.bind(String socketPath) -> IpcServer ! String")                     \
  X(2, ipcServerClose, port, "IpcServer.close(lent IpcServer) -> ()")                                       \
  X(3, ipcServerListen, sync, "IpcServer.listen(lent IpcServer) -> IpcListening")                           \
  X(4, ipcServerSend, sync, "IpcServer.send(lent IpcServer, Bytes data) -> () ! String")                    \
  X(5, ropeLines, sync, "RopeBridge.lines(lent RopeBridge, size first, size end) -> List<String>")         \
  X(6, ropeCharToLine, sync, "RopeBridge.charToLine(lent RopeBridge, size) -> size")                        \
  X(7, ropeFromText, sync, "editor.ropeFromText(String) -> RopeBridge")                                     \
  X(8, ropeFromBytes, port, "editor.ropeFromBytes(Bytes) -> RopeBridge ! EditorOpenError")                  \
  X(9, ropeText, sync, "editor.ropeText(lent RopeBridge) -> String")                                        \
  X(10, ropeInsert, sync, "RopeBridge.insert(lent RopeBridge, size offset, String) -> ()")                  \
  X(11, ropeLenChars, sync, "RopeBridge.lenChars(lent RopeBridge) -> size")                                 \
  X(12, ropeLenLines, sync, "RopeBridge.lenLines(lent RopeBridge) -> size")                                 \
  X(13, ropeLine, sync, "RopeBridge.line(lent RopeBridge, size) -> String")                                 \
  X(14, ropeLineToChar, sync, "RopeBridge.lineToChar(lent RopeBridge, size) -> size")                       \
  X(15, ropeFromPath, port, "editor.ropeFromPath(String) -> RopeBridge ! EditorOpenError")                  \
  X(16, ropeRemove, sync, "RopeBridge.remove(lent RopeBridge, size start, size end) -> ()")                 \
  X(17, ropeCompare, sync, "editor.compare(lent RopeBridge, lent RopeBridge, size, size, String) -> bool")  \
  X(18, ropeSlice, sync, "RopeBridge.slice(lent RopeBridge, size start, size end) -> String")               \
  X(19, ropeCopy, sync, "editor.copy(lent RopeBridge) -> RopeBridge")                                       \
  X(20, ropeUtf8, port, "editor.utf8(lent RopeBridge) -> Bytes")                                            \
  X(21, uploadFinish, port, "editor.finishUpload(lent RopeUpload) -> RopeBridge ! EditorOpenError")         \
  X(22, uploadNew, sync, "editor.newUpload(size total) -> RopeUpload")                                      \
  X(23, uploadAppend, port, "editor.appendUpload(lent RopeUpload, Bytes) -> ()")                            \
  X(24, evaluateScript, port, "evaluateScript(String script, String config) -> String ! String")            \
  X(25, ropeFoldRanges, port, "editor.foldRanges(lent RopeBridge, size) -> List<TarnFoldRange>")            \
  X(26, ropeMatchingBracket, sync, "editor.matchingBracket(lent RopeBridge, size) -> Option<size>")         \
  X(27, ropeGuideBlocks, sync, "editor.guideBlocks(lent RopeBridge, size, size, size) -> List<GuideBlock>") \
  X(28, hotKeyEvents, stream, "hotKeyEvents(Sink<u32>) -> () ! String")                                     \
  X(29, initApp, port, "init() -> ()")                                                                      \
  X(30, setHotKeys, port, "setHotKeys(List<HotKeySpec> specs) -> List<HotKeyFailure> ! String")             \
  X(31, transcodeCharset, port, "transcodeCharset(Bytes bytes, String label, bool lossy) -> Option<Bytes>") \
  X(32, ropeWords, port, "editor.words(lent RopeBridge) -> List<String>")                                   \
  X(33, ipcServerExpectPeer, sync, "IpcServer.expectPeer(lent IpcServer, u32 pid) -> () ! String")          \
  X(34, ipcListenerTake, sync, "IpcListener.take(lent IpcListener) -> IpcEvents")

// Exported symbols of the library (C linkage):
//   int32_t  tarn_api_content_hash(void)
//   uint8_t* tarn_api_buffer_new(uint64_t capacity)
//   uint8_t* tarn_api_buffer_resize(uint8_t* buffer, uint64_t capacity)
//   void     tarn_api_buffer_free(uint8_t* buffer)
//   TarnApiAnswer tarn_api_dispatch_sync(int32_t function, uint8_t* request, uint64_t length)
//   void     tarn_api_dispatch_port(int32_t function, int64_t port, uint8_t* request, uint64_t length)
//   void     tarn_api_set_post_hook(void (*post)(int64_t port, const uint8_t* data, int32_t length))
//   void     tarn_api_set_log_hook(void (*log)(int32_t level, const char* text, int32_t length))
//   void     tarn_api_rc_increment_ipc_server(const void*), tarn_api_rc_decrement_ipc_server(const void*)
//   void     tarn_api_rc_increment_ipc_listener(const void*), tarn_api_rc_decrement_ipc_listener(const void*)
//   void     tarn_api_rc_increment_rope_bridge(const void*), tarn_api_rc_decrement_rope_bridge(const void*)
//   void     tarn_api_rc_increment_rope_upload(const void*), tarn_api_rc_decrement_rope_upload(const void*)
// The dispatchers take the request buffer (allocated by tarn_api_buffer_new) and free it; the
// answer of tarn_api_dispatch_sync is freed by the caller with tarn_api_buffer_free; a posted
// message belongs to the library and is copied by the hook. Log levels: 0 debug, 1 info,
// 2 warning, 3 error.

#include <cstdint>

extern "C" {
struct TarnApiAnswer {
  std::uint8_t* data;
  std::int32_t length;
};
}

namespace tarn_api {

enum class FunctionId : std::int32_t {
#define TARN_API_DETAIL_ID(id, name, path, shape) name = id,
  TARN_API_FUNCTIONS(TARN_API_DETAIL_ID)
#undef TARN_API_DETAIL_ID
};

// Leading byte of an answer and of a stream item.
enum class ResultCode : std::uint8_t { value = 0, error = 1, panic = 2, end = 3 };

}  // namespace tarn_api
