#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "outside/tarn/runtime.h"

namespace tarn {

// A unix socket server for one peer at a time, with its own I/O thread. Frames are a
// 4-byte little-endian length and the bytes; a frame over kMaxFrameBytes closes the
// connection. Only the process expectPeer() named is admitted, whenever it connects: by
// SO_PEERCRED its pid, and this process's user or root (a setuid core). Connections that come
// before a process is named wait, unread, until one is; then the named one is admitted and
// the others are refused, so a process that connects early never takes the core's place.
// Refusals are logged. The admitted process reconnecting replaces its connection. Events reach
// every sink; those that happen before the first sink are kept for it. Reference counted: the
// last release() stops the server and frees it.
class IpcServer {
 public:
  static constexpr std::uint32_t kMaxFrameBytes = 64u << 20;
  // The most of a finished frame's buffer that a connection keeps for the next.
  static constexpr std::size_t kKeptInputBytes = 256u << 10;
  // The most connections that wait for a process to be named; more stay in the listen queue.
  static constexpr std::size_t kMaxWaitingPeers = 16;

  // Binds at `path`, whose directory must belong to this user and be closed to everyone
  // else; a stale socket file there is removed first. Throws std::runtime_error with the
  // reason. The result holds one reference.
  static IpcServer* bind(const std::string& path);

  void retain();
  void release();

  void addSink(Sink sink);
  // Sends one frame to the connected peer: written at once on the calling thread as far as
  // the socket takes it, the rest (and anything behind queued output) by the I/O thread.
  // Throws std::runtime_error when no peer is connected or the frame is too large.
  void send(std::span<const std::uint8_t> data);
  void expectPeer(pid_t pid);
  // Stops accepting, drops the peer, removes the socket file and ends every sink. Idempotent.
  void stop();

  IpcServer(const IpcServer&) = delete;
  IpcServer& operator=(const IpcServer&) = delete;

 private:
  enum class EventKind : std::int32_t { connected = 0, message = 1, disconnected = 2, failed = 3 };
  // A connection that came before any process was named.
  struct Waiting {
    int fd = -1;
    pid_t pid = 0;
    uid_t uid = 0;
  };
  struct Peer {
    int fd = -1;
    pid_t pid = 0;
    std::uint32_t connectionId = 0;
    std::vector<std::uint8_t> input;
    std::deque<std::vector<std::uint8_t>> output;
    std::size_t outputOffset = 0;
  };

  IpcServer(std::string path, int listenFd, int wakeFd, dev_t device, ino_t inode);
  ~IpcServer();

  void run();
  void acceptPeer();
  // Why a connection of `pid` and `uid` may not be the peer, or empty when it may.
  std::string refusalOf(pid_t pid, uid_t uid, std::optional<pid_t> expected) const;
  void admit(int fd, pid_t pid);
  void refuse(int fd, pid_t pid, uid_t uid, const std::string& reason);
  // Admits the named process among the waiting connections and refuses the rest.
  void settleWaiting(pid_t expected);
  // False when the peer is gone (the event has been emitted).
  bool readPeer();
  // Emits every whole frame of what has come in; false when the peer was dropped.
  bool takeFrames(const std::uint8_t* data, std::size_t size);
  bool writePeer();
  void dropPeer(std::optional<std::string> reason, bool announce);
  void emit(EventKind kind, std::optional<std::uint32_t> connectionId, const std::uint8_t* data, std::size_t size,
            std::optional<std::string> message);
  void wake();
  void cleanUp();

  const std::string _path;
  const int _listenFd;
  const int _wakeFd;
  const dev_t _device;
  const ino_t _inode;
  std::atomic<int> _references{1};
  std::atomic<bool> _stopping{false};
  std::once_flag _stopOnce;
  std::thread _thread;

  // Guards the sinks, the kept events, the peer's output queue and the expected pid.
  std::mutex _mutex;
  std::vector<Sink> _sinks;
  std::vector<std::vector<std::uint8_t>> _kept;
  bool _ended = false;
  std::optional<pid_t> _expectedPid;
  bool _expectedChanged = false;
  // Owned by the I/O thread; its fd and output are also read under _mutex by send().
  std::optional<Peer> _peer;
  std::vector<Waiting> _waiting;
  std::uint32_t _nextConnectionId = 1;
};

}  // namespace tarn
