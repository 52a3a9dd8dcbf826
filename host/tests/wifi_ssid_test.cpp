// The Wi-Fi name channel: the plugin over a stand-in read, NetworkManager's D-Bus interface as
// dbusmock plays it on a private bus started by the test, and the whole road from a
// connectivity report to the published name.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "host/wifi_ssid/network_manager_ssid.h"
#include "host/wifi_ssid/wifi_ssid_plugin.h"
#include "korvel_app/manager/connectivity_manager.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/tests/actions/actions_fixture.h"
#include "platform/async/detach.h"
#include "platform/async/stream.h"
#include "platform/base/log.h"
#include "platform/channels/method_channel.h"
#include "platform/testsupport/event_loop.h"
#include "wifi_ssid/wifi_ssid_manager.h"

namespace vornix {
namespace {

using namespace std::chrono_literals;
using korvel::channels::Value;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;

// The plugin with the application's end of its channel on a messenger of the test's own.
struct PluginSetup {
  explicit PluginSetup(WifiSsidPlugin::ReadSsid read)
      : plugin(korvel::channels::MethodChannel(messenger, "wifi_ssid", korvel::channels::Side::host), std::move(read)) {}

  korvel::channels::Messenger messenger;
  WifiSsidPlugin plugin;
  korvel::channels::MethodChannel app{messenger, "wifi_ssid", korvel::channels::Side::application};
  korvel::wifi_ssid::WifiSsidManager manager{app};
};

TEST(WifiSsidPlugin, PermissionIsGrantedAtOnceAndUnknownMethodsAreNotImplemented) {
  PluginSetup setup([]() -> std::optional<std::string> { throw std::logic_error("no read expected"); });
  EXPECT_EQ(runUntilComplete(setup.app.invokeMethod("checkPermission")), Value(0));
  EXPECT_EQ(runUntilComplete(setup.app.invokeMethod("requestPermission")), Value(0));
  EXPECT_EQ(runUntilComplete(setup.manager.checkPermission()), korvel::wifi_ssid::WifiSsidPermission::granted);
  EXPECT_THROW(runUntilComplete(setup.app.invokeMethod("getBssid")), korvel::channels::MissingPluginError);
}

TEST(WifiSsidPlugin, TheNameOrNullAndAFailingReadIsNull) {
  std::optional<std::string> next = "Home Net";
  bool throws = false;
  PluginSetup setup([&]() -> std::optional<std::string> {
    if (throws) throw std::runtime_error("driver gone");
    return next;
  });
  EXPECT_EQ(runUntilComplete(setup.app.invokeMethod("getSsid")), Value("Home Net"));
  next = std::nullopt;
  EXPECT_EQ(runUntilComplete(setup.app.invokeMethod("getSsid")), Value(nullptr));
  throws = true;
  const korvel::LogHook previous = korvel::setLogHook([](korvel::LogSeverity, std::string_view) {});
  EXPECT_EQ(runUntilComplete(setup.app.invokeMethod("getSsid")), Value(nullptr)) << "the channel never answers an error";
  korvel::setLogHook(previous);
}

// The read blocks a worker, never the event loop, and reads never overlap.
TEST(WifiSsidPlugin, ReadsRunOneAtATimeOffTheEventLoop) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> inside = 0;
  std::atomic<int> most = 0;
  std::atomic<int> started = 0;
  PluginSetup setup([&]() -> std::optional<std::string> {
    const int now = ++inside;
    most = std::max(most.load(), now);
    ++started;
    released.wait();
    std::this_thread::sleep_for(2ms);
    --inside;
    return "Cafe";
  });
  std::vector<Value> answers;
  auto collect = [&answers](korvel::channels::MethodChannel app) -> QCoro::Task<> {
    answers.push_back(co_await app.invokeMethod("getSsid"));
  };
  for (int i = 0; i < 3; ++i) korvel::async::detach(collect(setup.app));
  ASSERT_TRUE(processEventsUntil([&] { return started >= 1; }, 10s));
  // While the first read waits, the channel still answers on the event loop.
  EXPECT_EQ(runUntilComplete(setup.app.invokeMethod("checkPermission")), Value(0));
  EXPECT_EQ(started, 1) << "the second read began before the first ended";
  release.set_value();
  ASSERT_TRUE(processEventsUntil([&] { return answers.size() == 3; }, 10s));
  EXPECT_EQ(most, 1);
  EXPECT_EQ(answers, std::vector<Value>(3, Value("Cafe")));
}

// A bus of the test's own, and NetworkManager on it as dbusmock's template plays it.
class NetworkManagerBus {
 public:
  // Empty when the bus could not be made; `why` then says so.
  bool start(std::string& why) {
    const QString daemon = QStringLiteral(KORVEL_DBUS_DAEMON);
    if (daemon.isEmpty()) {
      why = "dbus-daemon is not installed";
      return false;
    }
    QProcess probe;
    probe.start(QStringLiteral(KORVEL_DBUSMOCK_PYTHON), {"-c", "import dbusmock"});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0) {
      why = "python3-dbusmock is not installed for " KORVEL_DBUSMOCK_PYTHON;
      return false;
    }
    _daemon.start(daemon, {"--session", "--nofork", "--print-address"});
    if (!_daemon.waitForStarted(10000)) {
      why = "dbus-daemon did not start";
      return false;
    }
    while (!_daemon.canReadLine() && _daemon.waitForReadyRead(10000)) {}
    address = QString::fromUtf8(_daemon.readLine()).trimmed();
    if (address.isEmpty()) {
      why = "dbus-daemon printed no address";
      return false;
    }
    bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("test ") + address));
    return bus->isConnected();
  }

  // Starts the NetworkManager mock and waits until it owns its name.
  bool startNetworkManager() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
    _mock.setProcessEnvironment(environment);
    _mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _mock.start(QStringLiteral(KORVEL_DBUSMOCK_PYTHON), {"-m", "dbusmock", "--session", "--template", "networkmanager"});
    if (!_mock.waitForStarted(10000)) return false;
    return processEventsUntil(
        [this] { return bus->interface()->isServiceRegistered(QStringLiteral("org.freedesktop.NetworkManager")).value(); },
        30s);
  }

  ~NetworkManagerBus() {
    if (bus) QDBusConnection::disconnectFromBus(bus->name());
    for (QProcess* process : {&_mock, &_daemon}) {
      if (process->state() == QProcess::NotRunning) continue;
      process->terminate();
      if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished(5000);
      }
    }
  }

  // A method of the mock's control interface; the reply's first argument.
  QVariant mock(const char* method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall("org.freedesktop.NetworkManager", "/org/freedesktop",
                                                          "org.freedesktop.DBus.Mock", method);
    message.setArguments(arguments);
    const QDBusMessage reply = bus->call(message, QDBus::Block, 10000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method << ": " << reply.errorMessage().toStdString();
    return reply.arguments().isEmpty() ? QVariant() : reply.arguments().front();
  }

  QString addWifiDevice(const char* name, int state = 30) {
    return mock("AddWiFiDevice", {QString(name), QString(name), state}).toString();
  }
  QString addAccessPoint(const QString& device, const char* name, const char* ssid) {
    return mock("AddAccessPoint", {device, QString(name), QString(ssid), QStringLiteral("00:11:22:33:44:55"), 2u, 2437u,
                                   54000u, QVariant::fromValue(uchar(80)), 0u})
        .toString();
  }
  // Joins `device` to `accessPoint`: a connection for its name, made active.
  QString join(const QString& device, const QString& accessPoint, const char* ssid) {
    const QString key = accessPoint.section('/', -1);
    const QString connection =
        mock("AddWiFiConnection", {device, key + "_connection", QString(ssid), QString("wpa-psk")}).toString();
    return mock("AddActiveConnection", {QStringList{device}, connection, accessPoint, key + "_active", 2u}).toString();
  }

  QString address;
  std::unique_ptr<QDBusConnection> bus;

 private:
  QProcess _daemon;
  QProcess _mock;
};

class NetworkManagerSsidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!nm.start(why)) GTEST_SKIP() << why;
    previousHook = korvel::setLogHook([this](korvel::LogSeverity, std::string_view line) { logged.emplace_back(line); });
  }
  void TearDown() override { korvel::setLogHook(previousHook); }
  std::optional<std::string> read() { return readNetworkManagerSsid(nm.address); }

  NetworkManagerBus nm;
  korvel::LogHook previousHook;
  std::vector<std::string> logged;
};

TEST_F(NetworkManagerSsidTest, WithoutNetworkManagerThereIsNoNameAndNothingToReport) {
  EXPECT_EQ(read(), std::nullopt);
  EXPECT_EQ(readNetworkManagerSsid(QStringLiteral("unix:path=/nonexistent/korvel-bus")), std::nullopt);
  EXPECT_TRUE(logged.empty()) << logged.front();
}

TEST_F(NetworkManagerSsidTest, TheNameOfTheJoinedNetworkOnly) {
  ASSERT_TRUE(nm.startNetworkManager());
  EXPECT_EQ(read(), std::nullopt) << "no devices";
  nm.mock("AddEthernetDevice", {QString("eth0"), QString("eth0"), 100});
  const QString wifi = nm.addWifiDevice("wlan0");
  const QString home = nm.addAccessPoint(wifi, "home", "Home Net");
  nm.addAccessPoint(wifi, "cafe", "Café");
  EXPECT_EQ(read(), std::nullopt) << "in range of networks but joined to none";

  nm.join(wifi, home, "Home Net");
  EXPECT_EQ(read(), std::optional<std::string>("Home Net"));

  nm.mock("SetDeviceDisconnected", {wifi});
  EXPECT_EQ(read(), std::nullopt) << "disconnected";
  EXPECT_TRUE(logged.empty()) << logged.front();
}

TEST_F(NetworkManagerSsidTest, ANameThatIsNotTextIsNoName) {
  ASSERT_TRUE(nm.startNetworkManager());
  const QString wifi = nm.addWifiDevice("wlan0");
  const QString ap = nm.addAccessPoint(wifi, "odd", "Odd");
  nm.join(wifi, ap, "Odd");
  ASSERT_EQ(read(), std::optional<std::string>("Odd"));
  nm.mock("SetProperty", {ap, QString("org.freedesktop.NetworkManager.AccessPoint"), QString("Ssid"),
                          QVariant::fromValue(QDBusVariant(QByteArray("\xff\xfe", 2)))});
  EXPECT_EQ(read(), std::nullopt);
}

// From a connectivity report to the published name, through the channel, the plugin and the
// bus; a read overtaken by leaving Wi-Fi publishes nothing.
class WifiSsidRoadTest : public korvel::providers::testing::ActionsTest {
 protected:
  void SetUp() override {
    std::string why;
    if (!nm.start(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(nm.startNetworkManager());
    container().read(korvel::providers::excludeSSIDsProvider.notifier())->setState(korvel::List<std::string>{"Home Net"});
    plugin = std::make_unique<PluginSetup>([address = nm.address] { return readNetworkManagerSsid(address); });
    manager = std::make_unique<korvel::manager::ConnectivityManager>(
        container(), monitor.stream(), [](const korvel::manager::ConnectivityReport&) {},
        [this] { return countedRead(plugin->manager); });
  }
  void TearDown() override {
    manager.reset();
    plugin.reset();
  }

  QCoro::Task<std::optional<std::string>> countedRead(const korvel::wifi_ssid::WifiSsidManager& ssids) {
    auto name = co_await ssids.getSsid();
    ++readsDone;
    co_return name;
  }
  std::optional<std::string> ssid() { return container().read(korvel::providers::currentSSIDProvider); }
  // Waits for `count` reads to end and for what they publish.
  void awaitReads(int count) {
    ASSERT_TRUE(processEventsUntil([&] { return readsDone >= count; }, 20s));
    processEventsUntil([] { return false; }, 10ms);
  }

  NetworkManagerBus nm;
  korvel::async::StreamController<korvel::manager::ConnectivityReport> monitor;
  std::unique_ptr<PluginSetup> plugin;
  std::unique_ptr<korvel::manager::ConnectivityManager> manager;
  int readsDone = 0;
};

TEST_F(WifiSsidRoadTest, TheJoinedNetworkIsPublishedAndAnOvertakenReadIsDropped) {
  const QString wifi = nm.addWifiDevice("wlan0");
  const QString home = nm.addAccessPoint(wifi, "home", "Home Net");
  monitor.add({{"wifi"}, {"wlan0"}});
  ASSERT_NO_FATAL_FAILURE(awaitReads(1));
  EXPECT_EQ(ssid(), std::nullopt) << "not joined";

  nm.join(wifi, home, "Home Net");
  monitor.add({{"wifi"}, {"wlan0 192.168.1.20"}});
  ASSERT_NO_FATAL_FAILURE(awaitReads(2));
  EXPECT_EQ(ssid(), std::optional<std::string>("Home Net"));

  // The read for this report is still on its way when the machine leaves Wi-Fi.
  monitor.add({{"wifi"}, {"wlan0 192.168.1.21"}});
  monitor.add({{"ethernet"}, {"eth0 10.0.0.2"}});
  EXPECT_EQ(ssid(), std::nullopt);
  ASSERT_NO_FATAL_FAILURE(awaitReads(3));
  EXPECT_EQ(ssid(), std::nullopt) << "the overtaken read published its name";
}

}  // namespace
}  // namespace vornix
