#include "platform/base/session_bus.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <optional>

namespace korvel {
namespace {

// The two variables the bus is found by, put back after each test.
class SessionBusTest : public ::testing::Test {
 protected:
  ~SessionBusTest() override {
    restore("DBUS_SESSION_BUS_ADDRESS", _address);
    restore("XDG_RUNTIME_DIR", _runtime);
  }

  static std::optional<QByteArray> saved(const char* name) {
    return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<QByteArray>& value) {
    if (value) qputenv(name, *value);
    else qunsetenv(name);
  }
  static void set(const char* name, const std::optional<QByteArray>& value) { restore(name, value); }

  // A listening unix socket at `path`, as a user's bus is.
  static int listenAt(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd, 1), 0);
    return fd;
  }

  std::optional<QByteArray> _address = saved("DBUS_SESSION_BUS_ADDRESS");
  std::optional<QByteArray> _runtime = saved("XDG_RUNTIME_DIR");
};

// Where no bus can be reached the address becomes one that names none, which keeps libdbus
// and GLib from launching one; a bus that can be reached is left to be found as before.
TEST_F(SessionBusTest, OnlyAnUnreachableBusIsReplacedByNone) {
  QTemporaryDir withSocket, withFile, empty;
  const int bus = listenAt(withSocket.filePath(QStringLiteral("bus")));
  QFile file(withFile.filePath(QStringLiteral("bus")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  struct Case {
    const char* name;
    std::optional<QByteArray> address;
    std::optional<QByteArray> runtime;
    bool reachable;
  };
  const Case cases[] = {
      {"an address", QByteArray("unix:path=/run/user/1000/bus"), std::nullopt, true},
      {"the user's bus socket", std::nullopt, QFile::encodeName(withSocket.path()), true},
      {"an empty address and the user's bus socket", QByteArray(), QFile::encodeName(withSocket.path()), true},
      {"neither", std::nullopt, std::nullopt, false},
      {"an empty address", QByteArray(), QFile::encodeName(empty.path()), false},
      {"a plain file where the bus would be", std::nullopt, QFile::encodeName(withFile.path()), false},
      {"the address that names none", QByteArray(kNoSessionBusAddress), QFile::encodeName(empty.path()), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set("DBUS_SESSION_BUS_ADDRESS", c.address);
    set("XDG_RUNTIME_DIR", c.runtime);
    EXPECT_EQ(sessionBusLikely(), c.reachable);
    EXPECT_EQ(keepFromLaunchingSessionBus(), c.reachable);
    EXPECT_EQ(saved("DBUS_SESSION_BUS_ADDRESS"), c.reachable ? c.address : std::optional(QByteArray(kNoSessionBusAddress)));
  }
  ::close(bus);
}

}  // namespace
}  // namespace korvel
