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

class IpcServer;

// One reader of a server's events. Its descriptor polls readable while there is something to
// take: events the server queued for it, or bytes of the peer, which take() reads on the calling
// thread (so that a frame reaches the thread that waits for it without waking another).
// Reference counted; it keeps its server's memory, not the server running.
class IpcListener {
 public:
  // The most of the peer's bytes one take() reads; the descriptor stays readable for the rest.
  static constexpr std::size_t kTakeBytes = 1u << 20;

  void retain();
  void release();
  int descriptor() const { return _epollFd; }
  // The answer of IpcListener.take: the events since the last take and whether the server
  // has stopped.
  std::vector<std::uint8_t> take();

  IpcListener(const IpcListener&) = delete;
  IpcListener& operator=(const IpcListener&) = delete;

 private:
  friend class IpcServer;
  IpcListener(IpcServer* server, int notifyFd, int epollFd);
  ~IpcListener();
  void notifyLocked();

  IpcServer* const _server;
  const int _notifyFd;
  const int _epollFd;
  std::atomic<int> _references{1};
  // Guarded by the server's mutex: the encoded events not yet taken, and the state of the
  // descriptor.
  std::vector<std::uint8_t> _queued;
  std::uint32_t _count = 0;
  bool _ended = false;
  // Whether the event descriptor has been made readable since the last take.
  bool _notified = false;
};

// A unix socket server for one peer at a time, with its own I/O thread for accepting and for
// output the socket did not take at once; the peer's bytes are read by its listeners' take().
// Frames are a 4-byte little-endian length and the bytes; a frame over kMaxFrameBytes closes
// the connection. Only the process expectPeer() named is admitted, whenever it connects: by
// SO_PEERCRED its pid, and this process's user or root (a setuid core). Connections that come
// before a process is named wait, unread, until one is; then the named one is admitted and
// the others are refused, so a process that connects early never takes the core's place.
// Refusals are logged. The admitted process reconnecting replaces its connection (what the old
// one sent is still delivered). Events reach every listener; those that happen before the first
// are kept for it. Reference counted: the last release() stops the server; it is freed when
// its listeners are gone too.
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

  // A new listener, with one reference for the caller.
  IpcListener* listen();
  // Sends one frame to the connected peer: written at once on the calling thread as far as
  // the socket takes it, the rest (and anything behind queued output) by the I/O thread.
  // Throws std::runtime_error when no peer is connected or the frame is too large.
  void send(std::span<const std::uint8_t> data);
  void expectPeer(pid_t pid);
  // Stops accepting, drops the peer, removes the socket file and ends every listener. Idempotent.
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

  friend class IpcListener;
  // Encoded events, as IpcListener.take lists them.
  struct Queue {
    std::vector<std::uint8_t> bytes;
    std::uint32_t count = 0;
  };

  IpcServer(std::string path, int listenFd, int wakeFd, dev_t device, ino_t inode);
  ~IpcServer();

  void unhold();
  std::vector<std::uint8_t> take(IpcListener& listener);
  void forget(IpcListener& listener);
  void run();
  void acceptPeer();
  // Why a connection of `pid` and `uid` may not be the peer, or empty when it may.
  std::string refusalOf(pid_t pid, uid_t uid, std::optional<pid_t> expected) const;
  void admit(int fd, pid_t pid);
  void refuse(int fd, pid_t pid, uid_t uid, const std::string& reason);
  // Admits the named process among the waiting connections and refuses the rest.
  void settleWaiting(pid_t expected);
  // The functions named Locked run under _mutex, on whichever thread.
  // Reads the peer until the socket has nothing more or `limit` bytes were read; false when
  // the peer is gone (the event has been emitted).
  bool readPeerLocked(std::size_t limit);
  // Emits every whole frame of what has come in; false when the peer was dropped.
  bool takeFramesLocked(const std::uint8_t* data, std::size_t size);
  bool writePeerLocked();
  void dropPeerLocked(std::optional<std::string> reason, bool announce);
  void emitLocked(EventKind kind, std::optional<std::uint32_t> connectionId, const std::uint8_t* data,
                  std::size_t size, const std::optional<std::string>& message);
  void watchPeerLocked(IpcListener& listener, int fd, bool watch);
  void wake();
  void cleanUp();

  const std::string _path;
  const int _listenFd;
  const int _wakeFd;
  const dev_t _device;
  const ino_t _inode;
  // The handles' references; the last one stops the server.
  std::atomic<int> _references{1};
  // What keeps the object: the handles together and each listener.
  std::atomic<int> _holds{1};
  std::atomic<bool> _stopping{false};
  std::once_flag _stopOnce;
  std::thread _thread;

  // Guards the listeners and their queues, the kept events, the peer and the expected pid.
  std::mutex _mutex;
  std::vector<IpcListener*> _listeners;
  Queue _kept;
  bool _ended = false;
  std::optional<pid_t> _expectedPid;
  bool _expectedChanged = false;
  std::optional<Peer> _peer;
  // The I/O thread's own.
  std::vector<Waiting> _waiting;
  std::uint32_t _nextConnectionId = 1;
};

}  // namespace tarn
