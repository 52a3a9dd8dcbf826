#include "proxy/linux_proxy.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/command_runner.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"
#include "proxy/proxy.h"

namespace korvel::proxy {
namespace {

using korvel::testing::runUntilComplete;

// Sets environment variables for one test and puts the old values back after it.
class ScopedEnvironment {
 public:
  void set(const char* name, const QString& value) {
    remember(name);
    qputenv(name, value.toUtf8());
  }
  void unset(const char* name) {
    remember(name);
    qunsetenv(name);
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : _saved) {
      if (value) {
        qputenv(name.c_str(), *value);
      } else {
        qunsetenv(name.c_str());
      }
    }
  }

 private:
  void remember(const char* name) {
    if (_saved.contains(name)) return;
    _saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
  }
  std::map<std::string, std::optional<QByteArray>> _saved;
};

std::string output(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(30000);
  QString text = QString::fromLocal8Bit(process.readAllStandardOutput());
  if (text.endsWith(u'\n')) text.chop(1);
  return text.toStdString();
}

std::string gsettingsGet(const QString& schema, const QString& key) {
  return output(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key});
}

void gsettingsSet(const QString& schema, const QString& key, const QString& value) {
  output(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, key, value});
}

constexpr const char* kAbsent = "<absent>";

std::string kdeGet(const QString& key) {
  return output(QStringLiteral("kreadconfig5"), {QStringLiteral("--file"), QStringLiteral("kioslaverc"),
                                                 QStringLiteral("--group"), QStringLiteral("Proxy Settings"),
                                                 QStringLiteral("--key"), key, QStringLiteral("--default"),
                                                 QString::fromLatin1(kAbsent)});
}

void kdeSet(const QString& key, const QString& value) {
  output(QStringLiteral("kwriteconfig5"), {QStringLiteral("--file"), QStringLiteral("kioslaverc"),
                                           QStringLiteral("--group"), QStringLiteral("Proxy Settings"),
                                           QStringLiteral("--key"), key, value});
}

// Whether GNOME's key file holds `key` in `group` (a key at its default is not written there).
bool keyfileHolds(const QString& keyfile, const QString& group, const QString& key) {
  QFile file(keyfile);
  if (!file.open(QIODevice::ReadOnly)) return false;
  bool inGroup = false;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.startsWith(u'[')) {
      inGroup = line == u'[' + group + u']';
    } else if (inGroup && line.startsWith(key + u'=')) {
      return true;
    }
  }
  return false;
}

unsigned mode(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
  return info.st_mode & 0777;
}

// A desktop of its own: HOME and XDG_CONFIG_HOME in a temporary folder, GNOME's settings in a
// key file there (no dconf, no session bus), and a user who set a proxy of their own.
class LinuxDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("kwriteconfig5")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("kreadconfig5")).isEmpty()) {
      GTEST_SKIP() << "gsettings or the KDE config tools are not installed (scripts/setup installs them)";
    }
    env.set("HOME", home.path());
    env.set("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")));
    env.set("GSETTINGS_BACKEND", QStringLiteral("keyfile"));
    env.unset("DBUS_SESSION_BUS_ADDRESS");
    env.unset("XDG_RUNTIME_DIR");
    env.unset("DISPLAY");
    env.unset("XDG_CURRENT_DESKTOP");

    gsettingsSet(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode"), QStringLiteral("'auto'"));
    gsettingsSet(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("ignore-hosts"),
                 QStringLiteral("['corp.example', 'localhost']"));
    gsettingsSet(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("host"), QStringLiteral("'proxy.corp'"));
    gsettingsSet(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port"), QStringLiteral("3128"));
    kdeSet(QStringLiteral("ProxyType"), QStringLiteral("2"));
    // A leading space is stored escaped ("\s"): it must come back as it was.
    kdeSet(QStringLiteral("NoProxyFor"), QStringLiteral(" corp.example"));
    ASSERT_EQ(gsettingsGet(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")), "'auto'");
    ASSERT_EQ(kdeGet(QStringLiteral("ProxyType")), "2");
  }

  std::unique_ptr<LinuxProxy> makeProxy() {
    return std::make_unique<LinuxProxy>(commands, EarlierSettingsFile(recordPath()),
                                        [this](const std::string& line) { logged.push_back(line); });
  }
  std::string recordPath() const { return home.filePath(QStringLiteral("data/system_proxy.json")).toStdString(); }
  QString keyfile() const { return home.filePath(QStringLiteral("config/glib-2.0/settings/keyfile")); }
  QString kioslaverc() const { return home.filePath(QStringLiteral("config/kioslaverc")); }

  void expectKorvel(const std::string& port) {
    EXPECT_EQ(gsettingsGet(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")), "'manual'");
    EXPECT_EQ(gsettingsGet(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("ignore-hosts")),
              "['localhost', '*.lan', \"it's.example\"]");
    for (const auto* schema : {"org.gnome.system.proxy.http", "org.gnome.system.proxy.https", "org.gnome.system.proxy.socks"}) {
      EXPECT_EQ(gsettingsGet(QString::fromLatin1(schema), QStringLiteral("host")), "'127.0.0.1'") << schema;
      EXPECT_EQ(gsettingsGet(QString::fromLatin1(schema), QStringLiteral("port")), port) << schema;
    }
    EXPECT_EQ(kdeGet(QStringLiteral("ProxyType")), "1");
    EXPECT_EQ(kdeGet(QStringLiteral("httpProxy")), "http://127.0.0.1 " + port);
    EXPECT_EQ(kdeGet(QStringLiteral("httpsProxy")), "http://127.0.0.1 " + port);
    EXPECT_EQ(kdeGet(QStringLiteral("socksProxy")), "socks://127.0.0.1 " + port);
    EXPECT_EQ(kdeGet(QStringLiteral("NoProxyFor")), "localhost,*.lan,it's.example");
  }

  void expectUsersOwn() {
    EXPECT_EQ(gsettingsGet(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")), "'auto'");
    EXPECT_EQ(gsettingsGet(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("ignore-hosts")),
              "['corp.example', 'localhost']");
    EXPECT_EQ(gsettingsGet(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("host")), "'proxy.corp'");
    EXPECT_EQ(gsettingsGet(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port")), "3128");
    EXPECT_EQ(gsettingsGet(QStringLiteral("org.gnome.system.proxy.socks"), QStringLiteral("host")), "''");
    // Keys the user never set are unset again, not written with their default.
    for (const auto* group : {"system/proxy/https", "system/proxy/socks"}) {
      for (const auto* key : {"host", "port"}) {
        EXPECT_FALSE(keyfileHolds(keyfile(), QString::fromLatin1(group), QString::fromLatin1(key))) << group << " " << key;
      }
    }
    EXPECT_TRUE(keyfileHolds(keyfile(), QStringLiteral("system/proxy/http"), QStringLiteral("port")));
    EXPECT_EQ(kdeGet(QStringLiteral("ProxyType")), "2");
    EXPECT_EQ(kdeGet(QStringLiteral("NoProxyFor")), " corp.example");
    // Keys the user never had are removed again, not left empty.
    EXPECT_EQ(kdeGet(QStringLiteral("httpProxy")), kAbsent);
    EXPECT_EQ(kdeGet(QStringLiteral("ReversedException")), kAbsent);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(recordPath())));
  }

  const std::vector<std::string> bypass{"localhost", "*.lan", "it's.example"};
  korvel::testing::TempDir home;
  ScopedEnvironment env;
  process::QProcessCommandRunner processes;
  ProxyCommandRunner commands{processes};
  std::vector<std::string> logged;
};

TEST_F(LinuxDesktop, BothDesktopsReadKorvelsProxyWhileOnAndTheUsersOwnAfterStop) {
  auto proxy = makeProxy();
  ASSERT_TRUE(runUntilComplete(proxy->start(7890, bypass)));
  expectKorvel("7890");
  // A new port while on: the record keeps the user's settings, not the first port's.
  ASSERT_TRUE(runUntilComplete(proxy->start(7891, bypass)));
  expectKorvel("7891");

  ASSERT_TRUE(runUntilComplete(proxy->stop()));
  expectUsersOwn();
  EXPECT_FALSE(proxy->hasEarlierSettings());
  // Without a session bus KIO cannot be told; that is said once, never as a failure.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("no session bus"), std::string::npos);
}

// A session of one desktop leaves the other's settings alone: no kioslaverc appears under
// GNOME, and GNOME's key file is not written under KDE.
TEST_F(LinuxDesktop, OnlyTheCurrentDesktopsSettingsChange) {
  {
    SCOPED_TRACE("GNOME");
    env.set("XDG_CURRENT_DESKTOP", QStringLiteral("ubuntu:GNOME"));
    ASSERT_TRUE(QFile::remove(kioslaverc()));
    auto proxy = makeProxy();
    ASSERT_TRUE(runUntilComplete(proxy->start(7890, bypass)));
    EXPECT_EQ(gsettingsGet(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")), "'manual'");
    EXPECT_FALSE(QFile::exists(kioslaverc()));
    ASSERT_TRUE(runUntilComplete(proxy->stop()));
    EXPECT_EQ(gsettingsGet(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")), "'auto'");
    EXPECT_FALSE(QFile::exists(kioslaverc()));
  }
  {
    SCOPED_TRACE("KDE");
    env.set("XDG_CURRENT_DESKTOP", QStringLiteral("KDE"));
    QFile gnome(keyfile());
    ASSERT_TRUE(gnome.open(QIODevice::ReadOnly));
    const QByteArray before = gnome.readAll();
    gnome.close();
    auto proxy = makeProxy();
    ASSERT_TRUE(runUntilComplete(proxy->start(7890, bypass)));
    EXPECT_EQ(kdeGet(QStringLiteral("ProxyType")), "1");
    ASSERT_TRUE(runUntilComplete(proxy->stop()));
    EXPECT_EQ(kdeGet(QStringLiteral("httpProxy")), kAbsent);
    ASSERT_TRUE(gnome.open(QIODevice::ReadOnly));
    EXPECT_EQ(gnome.readAll(), before);
  }
}

TEST_F(LinuxDesktop, ARunThatNeverStoppedIsRepairedByTheNext) {
  {
    // As after kill -9: the proxy is on, and nothing of the first run puts it back.
    auto crashed = makeProxy();
    ASSERT_TRUE(runUntilComplete(crashed->start(7890, bypass)));
  }
  expectKorvel("7890");

  // Turned on again before any stop: what is put back is still the user's own.
  auto next = makeProxy();
  EXPECT_TRUE(next->hasEarlierSettings());
  ASSERT_TRUE(runUntilComplete(next->start(7892, bypass)));
  ASSERT_TRUE(runUntilComplete(next->stop()));
  expectUsersOwn();

  {
    auto crashed = makeProxy();
    ASSERT_TRUE(runUntilComplete(crashed->start(7890, bypass)));
  }
  // The start-up repair alone.
  auto repairing = makeProxy();
  ASSERT_TRUE(runUntilComplete(repairing->stop()));
  expectUsersOwn();
}

// The same back end over a fake runner, for what the real programs cannot be made to do.
class LinuxProxyCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("HOME", dir.path());
    env.set("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")));
    env.unset("DBUS_SESSION_BUS_ADDRESS");
    env.unset("XDG_RUNTIME_DIR");
    env.unset("XDG_CURRENT_DESKTOP");
  }

  static process::CommandResult respond(const process::FakeCommandRunner::Call& call) {
    if (call.executable == "which") return {0, "/usr/bin/" + call.arguments.at(0), ""};
    if (call.executable == "gsettings" && call.arguments.at(0) == "list-recursively") {
      return {0,
              "org.gnome.system.proxy mode 'none'\norg.gnome.system.proxy ignore-hosts @as []\n"
              "org.gnome.system.proxy.http host ''\norg.gnome.system.proxy.http port 8080\n"
              "org.gnome.system.proxy.https host ''\norg.gnome.system.proxy.https port 0\n"
              "org.gnome.system.proxy.socks host ''\norg.gnome.system.proxy.socks port 0\n",
              ""};
    }
    return {0, "", ""};
  }

  std::unique_ptr<LinuxProxy> makeProxy(std::string record) {
    return std::make_unique<LinuxProxy>(commands, EarlierSettingsFile(std::move(record)),
                                        [this](const std::string& line) { logged.push_back(line); });
  }

  korvel::testing::TempDir dir;
  ScopedEnvironment env;
  process::FakeCommandRunner fake{respond};
  ProxyCommandRunner commands{fake};
  std::vector<std::string> logged;
};

TEST_F(LinuxProxyCommands, NothingChangesWhenTheUsersSettingsCannotBeRecorded) {
  // The record's folder is a file: the record cannot be written.
  QFile blocker(dir.filePath(QStringLiteral("blocked")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  auto proxy = makeProxy(dir.filePath(QStringLiteral("blocked/record.json")).toStdString());
  EXPECT_FALSE(runUntilComplete(proxy->start(7890, {})));
  for (const auto& call : fake.calls) {
    EXPECT_FALSE(call.executable == "gsettings" && call.arguments.at(0) == "set");
    EXPECT_NE(call.executable, "kwriteconfig5");
  }
  ASSERT_FALSE(logged.empty());
  EXPECT_NE(logged.back().find("could not be recorded"), std::string::npos);
  // Nothing was changed, so there is nothing to put back.
  EXPECT_TRUE(runUntilComplete(proxy->stop()));
}

TEST_F(LinuxProxyCommands, TheRecordAndTheFolderItMakesAreUserOnly) {
  const QString data = dir.filePath(QStringLiteral("data"));
  auto proxy = makeProxy((data + QStringLiteral("/system_proxy_record.json")).toStdString());
  ASSERT_TRUE(runUntilComplete(proxy->start(7890, {})));
  EXPECT_EQ(mode(data + QStringLiteral("/system_proxy_record.json")), 0600u);
  EXPECT_EQ(mode(data), 0700u);
}

TEST_F(LinuxProxyCommands, AFailedWriteKeepsTheRecordForTheNextStop) {
  const std::string record = dir.filePath(QStringLiteral("record.json")).toStdString();
  fake.respond = [](const process::FakeCommandRunner::Call& call) -> process::CommandResult {
    if (call.executable == "kwriteconfig5" && call.arguments.back() == "1") return {1, "", "read-only"};
    return respond(call);
  };
  auto proxy = makeProxy(record);
  EXPECT_FALSE(runUntilComplete(proxy->start(7890, {})));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(record)));

  // The stop puts back both desktops: GNOME's mode first, KDE's absent keys deleted.
  fake.calls.clear();
  fake.respond = respond;
  EXPECT_TRUE(runUntilComplete(proxy->stop()));
  ASSERT_EQ(fake.calls.size(), 14u);
  EXPECT_EQ(fake.calls[0].arguments, (std::vector<std::string>{"set", "org.gnome.system.proxy", "mode", "'none'"}));
  EXPECT_EQ(fake.calls[1].arguments,
            (std::vector<std::string>{"set", "org.gnome.system.proxy", "ignore-hosts", "@as []"}));
  EXPECT_EQ(fake.calls[8].executable, "kwriteconfig5");
  EXPECT_EQ(fake.calls[8].arguments.back(), "--delete");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(record)));
}

TEST_F(LinuxProxyCommands, KioIsToldThroughTheSessionBusWhenThereIsOne) {
  env.set("DBUS_SESSION_BUS_ADDRESS", QStringLiteral("unix:path=/nonexistent"));
  auto proxy = makeProxy(dir.filePath(QStringLiteral("record.json")).toStdString());
  ASSERT_TRUE(runUntilComplete(proxy->start(7890, {})));
  const process::FakeCommandRunner::Call signal{
      "dbus-send",
      {"--session", "--type=signal", "/KIO/Scheduler", "org.kde.KIO.Scheduler.reparseSlaveConfiguration", "string:"}};
  EXPECT_EQ(fake.calls.back(), signal);

  // A bus that does not answer: the proxy is still set, and it is logged once.
  fake.respond = [](const process::FakeCommandRunner::Call& call) -> process::CommandResult {
    if (call.executable == "dbus-send") return {1, "", "Failed to open connection"};
    return respond(call);
  };
  EXPECT_TRUE(runUntilComplete(proxy->start(7891, {})));
  EXPECT_TRUE(runUntilComplete(proxy->stop()));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("Failed to open connection"), std::string::npos);
}

TEST_F(LinuxProxyCommands, WithoutEitherDesktopNothingIsSet) {
  fake.respond = [](const process::FakeCommandRunner::Call& call) -> process::CommandResult {
    if (call.executable == "which") return {1, "", ""};
    return respond(call);
  };
  auto proxy = makeProxy(dir.filePath(QStringLiteral("record.json")).toStdString());
  EXPECT_FALSE(runUntilComplete(proxy->start(7890, {})));
  EXPECT_FALSE(proxy->hasEarlierSettings());
  EXPECT_EQ(fake.calls.size(), 2u);  // the two probes
}

// Asked before any change: the current desktop's program makes a back end (either one when the
// desktop is neither), KDE's only with a settings file to write; the programs are looked for once.
TEST_F(LinuxProxyCommands, ABackEndIsThereWhenEitherDesktopCanBeSet) {
  struct Case {
    const char* name;
    const char* desktop;
    bool gsettings;
    bool kwriteconfig;
    bool home;
    bool expected;
    std::size_t probes;
  };
  const Case cases[] = {{"GNOME", "", true, false, true, true, 1},
                        {"KDE", "", false, true, true, true, 2},
                        {"KDE without a home", "", false, true, false, false, 2},
                        {"neither", "", false, false, true, false, 2},
                        {"a GNOME session with only KDE's program", "GNOME", false, true, true, false, 1},
                        {"a KDE session with only GNOME's program", "KDE", true, false, true, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env.set("XDG_CURRENT_DESKTOP", QString::fromLatin1(c.desktop));
    if (c.home) {
      env.set("HOME", dir.path());
    } else {
      env.unset("HOME");
      env.unset("XDG_CONFIG_HOME");
    }
    fake.calls.clear();
    fake.respond = [c](const process::FakeCommandRunner::Call& call) -> process::CommandResult {
      if (call.executable != "which") return respond(call);
      const bool found = call.arguments.at(0) == "gsettings" ? c.gsettings : c.kwriteconfig;
      return {found ? 0 : 1, "", ""};
    };
    auto proxy = makeProxy(dir.filePath(QStringLiteral("record.json")).toStdString());
    EXPECT_EQ(runUntilComplete(proxy->hasBackEnd()), c.expected);
    EXPECT_EQ(runUntilComplete(proxy->hasBackEnd()), c.expected);
    EXPECT_EQ(fake.calls.size(), c.probes) << "each program looked for once";
  }
}

TEST(EarlierSettingsRecord, OnlyTheKeysTheProxyChangesAreRead) {
  const EarlierProxySettings settings{
      .gnome = std::map<std::string, std::optional<std::string>>{{"org.gnome.system.proxy mode", "'auto'"},
                                                                 {"org.gnome.system.proxy.http port", std::nullopt}},
      .kde = std::map<std::string, std::optional<std::string>>{{"ProxyType", "2"}, {"httpProxy", std::nullopt}}};
  EXPECT_EQ(EarlierProxySettings::fromJson(settings.toJson()), settings);
  EXPECT_EQ(EarlierProxySettings::fromJson(nlohmann::json::parse(R"({"gnome": null, "kde": null})")),
            EarlierProxySettings{});
  // A record naming another key could make the stop write anywhere in GNOME's settings.
  for (const char* text : {R"({"gnome": {"org.gnome.desktop.background picture-uri": "'x'"}, "kde": null})",
                           R"({"gnome": null, "kde": {"Shell": "x"}})", R"({"gnome": null})",
                           R"({"gnome": {"org.gnome.system.proxy mode": 1}, "kde": null})", "[]"}) {
    EXPECT_EQ(EarlierProxySettings::fromJson(nlohmann::json::parse(text)), std::nullopt) << text;
  }
}

TEST(ProxyFacade, RefusesBadInputWithoutRunningAnything) {
  korvel::testing::TempDir dir;
  process::FakeCommandRunner fake([](const process::FakeCommandRunner::Call&) { return process::CommandResult{}; });
  std::vector<std::string> logged;
  Proxy proxy(fake, EarlierSettingsFile(dir.filePath(QStringLiteral("record.json")).toStdString()),
              [&logged](const std::string& line) { logged.push_back(line); });
  struct Case {
    int port;
    std::vector<std::string> bypass;
  };
  for (const Case& c : {Case{0, {}}, Case{70000, {}}, Case{-1, {}}, Case{7890, {"-proxy-all"}},
                        Case{7890, {"ok.example", "evil\nProxyType=0"}}, Case{7890, {""}}}) {
    EXPECT_FALSE(runUntilComplete(proxy.startProxy(c.port, c.bypass))) << c.port;
  }
  EXPECT_TRUE(fake.calls.empty());
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_NE(logged[0].find("\"-proxy-all\" starts with \"-\""), std::string::npos);
}

}  // namespace
}  // namespace korvel::proxy
