#include "tarn_api/ipc_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"
#include "tarn_api/errors.h"
#include "tarn_api/tests/impostor_peer.h"
#include "tarn_api/tests/peer_socket.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::tarn {
namespace {

using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using testing::ImpostorPeer;
using testing::PeerSocket;
using namespace std::chrono_literals;

constexpr auto kWait = 10s;

List<std::uint8_t> bytes(std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

struct Recorder {
  std::vector<IpcEvent> events;
  bool done = false;

  StreamHandlers<IpcEvent> handlers() {
    return {[this](IpcEvent event) { events.push_back(std::move(event)); },
            [](std::exception_ptr) { ADD_FAILURE() << "the event stream has no errors"; }, [this] { done = true; }};
  }
  bool waitForCount(std::size_t count) {
    return processEventsUntil([&] { return events.size() >= count; }, kWait);
  }
  bool waitForDone() {
    return processEventsUntil([&] { return done; }, kWait);
  }
};

bool logMentions(const std::string& text) {
  for (const auto& line : testing::libraryLog())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

class IpcServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::initTarnLib();
    path = dir.filePath(QStringLiteral("core.sock")).toStdString();
    server = runUntilComplete(IpcServer::bind(path));
    // The test process plays the core the server was told to expect.
    server->expectPeer(static_cast<std::uint32_t>(::getpid()));
  }
  void TearDown() override {
    subscription.cancel();
    if (server) runUntilComplete(server->close());
  }
  void listen() { subscription = server->events(recorder.handlers()); }

  korvel::testing::TempDir dir;
  std::string path;
  std::shared_ptr<IpcServer> server;
  Recorder recorder;
  Subscription subscription;
};

TEST_F(IpcServerTest, ConnectsExchangesFramesAndDisconnects) {
  listen();
  PeerSocket peer(path);
  ASSERT_TRUE(recorder.waitForCount(1));
  EXPECT_EQ(recorder.events[0].kind, IpcEventKind::connected);
  ASSERT_TRUE(recorder.events[0].connectionId.has_value());
  const auto id = *recorder.events[0].connectionId;

  // Two frames in one write, then one frame split across two writes.
  auto both = PeerSocket::frame(R"({"a":1})");
  const auto second = PeerSocket::frame("");
  both.insert(both.end(), second.begin(), second.end());
  peer.sendRaw(both);
  const auto split = PeerSocket::frame(R"({"split":true})");
  peer.sendRaw({split.begin(), split.begin() + 6});
  ASSERT_TRUE(recorder.waitForCount(3));
  processEventsUntil([] { return false; }, 100ms);
  EXPECT_EQ(recorder.events.size(), 3u);  // half a frame is no message yet
  peer.sendRaw({split.begin() + 6, split.end()});
  ASSERT_TRUE(recorder.waitForCount(4));
  const std::vector<IpcEvent> messages(recorder.events.begin() + 1, recorder.events.end());
  EXPECT_EQ(messages, (std::vector<IpcEvent>{
                          {.kind = IpcEventKind::message, .connectionId = id, .data = bytes(R"({"a":1})")},
                          {.kind = IpcEventKind::message, .connectionId = id, .data = {}},
                          {.kind = IpcEventKind::message, .connectionId = id, .data = bytes(R"({"split":true})")},
                      }));

  const std::string reply = R"({"id":"1","result":"ok"})";
  server->send(std::vector<std::uint8_t>(reply.begin(), reply.end()));
  EXPECT_EQ(peer.readFrame(), reply);

  peer.close();
  ASSERT_TRUE(recorder.waitForCount(5));
  EXPECT_EQ(recorder.events[4], (IpcEvent{.kind = IpcEventKind::disconnected, .connectionId = id}));
}

TEST_F(IpcServerTest, FramesOfOneReadArriveInOrderEachSettledBeforeTheNext) {
  // What the handling of one frame schedules runs before the next frame is handed over, as
  // when every frame came on its own.
  std::vector<std::string> lines;
  subscription = server->events({[&lines](IpcEvent event) {
                                   if (event.kind != IpcEventKind::message) return;
                                   const std::string text(event.data.begin(), event.data.end());
                                   lines.push_back("frame " + text);
                                   async::scheduleMicrotask([&lines, text] { lines.push_back("settled " + text); });
                                 },
                                 {}, {}});
  PeerSocket peer(path);
  std::vector<std::uint8_t> burst;
  std::vector<std::string> expected;
  for (int i = 0; i < 200; ++i) {
    const auto frame = PeerSocket::frame(std::to_string(i));
    burst.insert(burst.end(), frame.begin(), frame.end());
    expected.push_back("frame " + std::to_string(i));
    expected.push_back("settled " + std::to_string(i));
  }
  peer.sendRaw(burst);
  ASSERT_TRUE(processEventsUntil([&] { return lines.size() >= expected.size(); }, kWait));
  EXPECT_EQ(lines, expected);
}

TEST_F(IpcServerTest, EventsBeforeTheFirstListenerAreKeptForIt) {
  PeerSocket peer(path);
  peer.sendFrame("early");
  // Give the server time to take both in before anyone listens.
  processEventsUntil([] { return false; }, 200ms);
  listen();
  ASSERT_TRUE(recorder.waitForCount(2));
  EXPECT_EQ(recorder.events[0].kind, IpcEventKind::connected);
  EXPECT_EQ(recorder.events[1].data, bytes("early"));
}

TEST_F(IpcServerTest, ABrokenConnectionCarriesItsReason) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool closeAfter;
    const char* reason;
  };
  const std::uint32_t tooLong = (64u << 20) + 1;
  const Case cases[] = {
      {"a frame over the size cap",
       {std::uint8_t(tooLong), std::uint8_t(tooLong >> 8), std::uint8_t(tooLong >> 16), std::uint8_t(tooLong >> 24)},
       false, "over the limit"},
      {"a connection that ends inside a frame", {10, 0, 0, 0, '{'}, true, "middle of a frame"},
  };
  listen();
  for (const auto& c : cases) {
    recorder.events.clear();
    PeerSocket peer(path);
    ASSERT_TRUE(recorder.waitForCount(1)) << c.name;
    peer.sendRaw(c.bytes);
    if (c.closeAfter) peer.close();
    ASSERT_TRUE(recorder.waitForCount(2)) << c.name;
    const IpcEvent& last = recorder.events.back();
    EXPECT_EQ(last.kind, IpcEventKind::disconnected) << c.name;
    ASSERT_TRUE(last.message.has_value()) << c.name;
    EXPECT_NE(last.message->find(c.reason), std::string::npos) << c.name << ": " << *last.message;
    if (!c.closeAfter) {
      EXPECT_TRUE(peer.waitForClose()) << c.name;
    }
  }
}

TEST_F(IpcServerTest, FramesTheSocketCannotTakeAtOnceArriveWholeAndInOrder) {
  listen();
  PeerSocket peer(path);
  ASSERT_TRUE(recorder.waitForCount(1));
  // Far more than a socket buffer: the sender writes part, the rest is queued, and the
  // frames behind it must wait for it.
  std::string large(8u << 20, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 23);
  const std::vector<std::string> sent = {large, "behind", large.substr(0, 1000), ""};
  for (const auto& frame : sent) server->send(std::vector<std::uint8_t>(frame.begin(), frame.end()));
  for (const auto& frame : sent) {
    const auto received = peer.readFrame();
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->size(), frame.size());
    EXPECT_TRUE(*received == frame) << "a frame of " << frame.size() << " bytes came back changed";
  }
}

TEST_F(IpcServerTest, SendingNeedsAConnectedPeer) {
  listen();
  try {
    server->send(std::vector<std::uint8_t>{'x'});
    FAIL() << "sending without a peer must fail";
  } catch (const TarnError& e) {
    EXPECT_STREQ(e.what(), "no peer is connected");
  }
}

TEST_F(IpcServerTest, ANewPeerReplacesTheConnectedOne) {
  listen();
  PeerSocket first(path);
  ASSERT_TRUE(recorder.waitForCount(1));
  PeerSocket second(path);
  ASSERT_TRUE(recorder.waitForCount(2));
  EXPECT_EQ(recorder.events[1].kind, IpcEventKind::connected);
  EXPECT_NE(recorder.events[1].connectionId, recorder.events[0].connectionId);
  EXPECT_TRUE(first.waitForClose());
  second.sendFrame("still here");
  ASSERT_TRUE(recorder.waitForCount(3));
  EXPECT_EQ(recorder.events[2].data, bytes("still here"));
}

TEST_F(IpcServerTest, WhatAReplacedConnectionSentIsStillHandedOver) {
  listen();
  PeerSocket first(path);
  ASSERT_TRUE(recorder.waitForCount(1));
  const auto firstId = recorder.events[0].connectionId;
  first.sendFrame("last words");
  // The new connection takes the old one's place before the event loop reads anything.
  PeerSocket second(path);
  ASSERT_TRUE(first.waitForCloseOffTheLoop());
  ASSERT_TRUE(recorder.waitForCount(3));
  EXPECT_EQ(recorder.events[1],
            (IpcEvent{.kind = IpcEventKind::message, .connectionId = firstId, .data = bytes("last words")}));
  EXPECT_EQ(recorder.events[2].kind, IpcEventKind::connected);
  EXPECT_NE(recorder.events[2].connectionId, firstId);
}

TEST_F(IpcServerTest, EveryListenerIsHandedEveryEvent) {
  listen();
  Recorder other;
  Subscription otherSubscription = server->events(other.handlers());
  PeerSocket peer(path);
  peer.sendFrame("for both");
  ASSERT_TRUE(recorder.waitForCount(2));
  ASSERT_TRUE(other.waitForCount(2));
  EXPECT_EQ(other.events, recorder.events);
  EXPECT_EQ(other.events[1].data, bytes("for both"));

  // One that stops listening leaves the other its events.
  otherSubscription.cancel();
  peer.sendFrame("for one");
  ASSERT_TRUE(recorder.waitForCount(3));
  EXPECT_EQ(recorder.events[2].data, bytes("for one"));
  EXPECT_EQ(other.events.size(), 2u);
}

TEST_F(IpcServerTest, APeerOtherThanTheExpectedProcessIsRefused) {
  listen();
  testing::clearLibraryLog();
  server->expectPeer(1);  // some other process: the test itself is not pid 1
  PeerSocket intruder(path);
  EXPECT_TRUE(intruder.waitForClose());
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_TRUE(logMentions("refused a connection from pid " + std::to_string(::getpid())));

  server->expectPeer(static_cast<std::uint32_t>(::getpid()));
  PeerSocket expected(path);
  ASSERT_TRUE(recorder.waitForCount(1));
  EXPECT_EQ(recorder.events[0].kind, IpcEventKind::connected);
}

TEST_F(IpcServerTest, NamingAnotherPeerDropsTheConnectedOne) {
  listen();
  PeerSocket peer(path);
  ASSERT_TRUE(recorder.waitForCount(1));
  server->expectPeer(1);
  ASSERT_TRUE(recorder.waitForCount(2));
  EXPECT_EQ(recorder.events[1].kind, IpcEventKind::disconnected);
  EXPECT_TRUE(recorder.events[1].message.has_value());
  EXPECT_TRUE(peer.waitForClose());
}

// Whenever another process of this user connects, before the core is named or after, with
// more connections than the server keeps waiting, the core that is named is the one admitted.
TEST(IpcServerRace, OnlyTheNamedProcessIsAdmittedWheneverEitherConnects) {
  enum Step { impostorConnects, coreConnects, coreNamed };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int impostorConnections = 1;
  };
  const Case cases[] = {
      {"impostor, core, named", {impostorConnects, coreConnects, coreNamed}},
      {"core, impostor, named", {coreConnects, impostorConnects, coreNamed}},
      {"impostor, named, core", {impostorConnects, coreNamed, coreConnects}},
      {"named, impostor, core", {coreNamed, impostorConnects, coreConnects}},
      {"core, named, impostor", {coreConnects, coreNamed, impostorConnects}},
      {"more impostor connections than wait, core, named", {impostorConnects, coreConnects, coreNamed}, 20},
  };
  testing::initTarnLib();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    korvel::testing::TempDir dir;
    const std::string path = dir.filePath(QStringLiteral("core.sock")).toStdString();
    auto server = runUntilComplete(IpcServer::bind(path));
    Recorder recorder;
    Subscription subscription = server->events(recorder.handlers());
    testing::clearLibraryLog();

    std::optional<PeerSocket> core;
    std::optional<ImpostorPeer> impostor;
    for (const Step step : c.steps) {
      switch (step) {
        case impostorConnects:
          impostor.emplace(path, c.impostorConnections);
          ASSERT_TRUE(impostor->waitConnected());
          break;
        case coreConnects:
          core.emplace(path);
          break;
        case coreNamed:
          server->expectPeer(static_cast<std::uint32_t>(::getpid()));
          break;
      }
    }

    EXPECT_EQ(impostor->refused(), c.impostorConnections);
    ASSERT_TRUE(recorder.waitForCount(1));
    core->sendFrame("the core");
    ASSERT_TRUE(recorder.waitForCount(2));
    EXPECT_EQ(recorder.events[0].kind, IpcEventKind::connected);
    EXPECT_EQ(recorder.events[1].data, bytes("the core"));
    EXPECT_EQ(recorder.events.size(), 2u);  // refusals announce nothing
    const std::string reply = "for the core";
    server->send(std::vector<std::uint8_t>(reply.begin(), reply.end()));
    EXPECT_EQ(core->readFrame(), reply);
    EXPECT_TRUE(logMentions("refused a connection from pid " + std::to_string(impostor->pid())));
    subscription.cancel();
    runUntilComplete(server->close());
  }
}

TEST_F(IpcServerTest, APeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  listen();
  testing::clearLibraryLog();
  // Let the other user reach the socket, so that only the server's own check stands in the way.
  ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), 0711), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  // The child connects once it is named: connecting before, it would be refused as a process
  // other than the one expected, not for its user.
  int named[2];
  ASSERT_EQ(::pipe(named), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // Named as the core, so that only its user is against it.
  if (child > 0) {
    server->expectPeer(static_cast<std::uint32_t>(child));
    ::close(named[0]);
    ASSERT_EQ(::write(named[1], "n", 1), 1);
    ::close(named[1]);
  }
  // The child's exit code says how far it got; some machines (a container mapping only root,
  // a temporary folder behind a private one) let no process get that far as another user.
  enum : int { refusedByTheServer = 0, cannotBecomeAnotherUser = 2, socketOutOfReach = 3, connectFailed = 4, answered = 5 };
  if (child == 0) {
    ::close(named[1]);
    char go;
    if (::read(named[0], &go, 1) != 1) ::_exit(connectFailed);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(cannotBecomeAnotherUser);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
      ::_exit(errno == EACCES || errno == EPERM ? socketOutOfReach : connectFailed);
    }
    char byte;
    ::_exit(::read(fd, &byte, 1) == 0 ? refusedByTheServer : answered);
  }
  int status = -1;
  ASSERT_TRUE(processEventsUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, kWait));
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == cannotBecomeAnotherUser) GTEST_SKIP() << "this machine lets no process become another user";
  if (WEXITSTATUS(status) == socketOutOfReach) GTEST_SKIP() << "another user cannot reach " << path;
  EXPECT_EQ(WEXITSTATUS(status), refusedByTheServer);
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_TRUE(logMentions("runs as another user"));
}

TEST_F(IpcServerTest, ClosingEndsTheStreamDropsThePeerAndRemovesTheSocket) {
  listen();
  PeerSocket peer(path);
  ASSERT_TRUE(recorder.waitForCount(1));
  runUntilComplete(server->close());
  EXPECT_TRUE(recorder.waitForDone());
  EXPECT_TRUE(peer.waitForClose());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(recorder.events.size(), 1u);  // closing announces nothing
  runUntilComplete(server->close());      // a second close changes nothing
  server.reset();
}

TEST_F(IpcServerTest, DisposingOfTheLastHandleStopsTheServer) {
  listen();
  server->dispose();
  EXPECT_TRUE(recorder.waitForDone());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_THROW(server->send(std::vector<std::uint8_t>{'x'}), TarnStateError);
  server.reset();
}

TEST(IpcServerBind, ReplacesAStaleSocketButNothingElse) {
  testing::initTarnLib();
  korvel::testing::TempDir dir;
  const std::string path = dir.filePath(QStringLiteral("core.sock")).toStdString();

  // A socket file left behind by a process that is gone.
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
  }
  auto server = runUntilComplete(IpcServer::bind(path));
  PeerSocket peer(path);
  runUntilComplete(server->close());

  // A file that is not a socket stays, and the bind fails.
  { std::ofstream(path) << "keep me"; }
  try {
    runUntilComplete(IpcServer::bind(path));
    FAIL() << "binding over a regular file must fail";
  } catch (const TarnError& e) {
    EXPECT_NE(std::string(e.what()).find("not a socket"), std::string::npos) << e.what();
  }
  std::ifstream kept(path);
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "keep me");
}

TEST(IpcServerBind, RefusesADirectoryOthersCanEnter) {
  testing::initTarnLib();
  korvel::testing::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), 0755), 0);
  try {
    runUntilComplete(IpcServer::bind(dir.filePath(QStringLiteral("core.sock")).toStdString()));
    FAIL() << "a shared directory must be refused";
  } catch (const TarnError& e) {
    EXPECT_NE(std::string(e.what()).find("not private"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace korvel::tarn
