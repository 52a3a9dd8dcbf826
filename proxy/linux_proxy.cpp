#include "proxy/linux_proxy.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "platform/base/session_bus.h"
#include "platform/base/strings.h"
#include "platform/base/user_only_dir.h"

namespace korvel::proxy {

namespace {

constexpr std::string_view kGsettings = "gsettings";
constexpr std::string_view kKwriteconfig = "kwriteconfig5";
constexpr std::string_view kDbusSend = "dbus-send";
constexpr std::string_view kGnomeSchema = "org.gnome.system.proxy";
constexpr std::string_view kKdeGroup = "Proxy Settings";
constexpr std::string_view kLoopback = "127.0.0.1";

// The GNOME keys the proxy sets, "<schema> <key>", in the order they are put back: the mode
// first, so that the user's own mode is in force again before anything else.
constexpr std::array<std::string_view, 8> kGnomeKeys = {
    "org.gnome.system.proxy mode",       "org.gnome.system.proxy ignore-hosts",
    "org.gnome.system.proxy.http host",  "org.gnome.system.proxy.http port",
    "org.gnome.system.proxy.https host", "org.gnome.system.proxy.https port",
    "org.gnome.system.proxy.socks host", "org.gnome.system.proxy.socks port",
};
// The KDE keys, in the same spirit: the proxy type first.
constexpr std::array<std::string_view, 6> kKdeKeys = {
    "ProxyType", "httpProxy", "httpsProxy", "socksProxy", "NoProxyFor", "ReversedException",
};

bool isGnomeKey(std::string_view key) { return std::find(kGnomeKeys.begin(), kGnomeKeys.end(), key) != kGnomeKeys.end(); }
bool isKdeKey(std::string_view key) { return std::find(kKdeKeys.begin(), kKdeKeys.end(), key) != kKdeKeys.end(); }

// A text as a GVariant string literal: quoted, with quotes and backslashes escaped, so that a
// domain can never end the literal.
std::string variantString(std::string_view text) {
  std::string literal = "'";
  for (const char c : text) {
    if (c == '\'' || c == '\\') literal += '\\';
    literal += c;
  }
  return literal + "'";
}

std::string variantStringList(const std::vector<std::string>& texts) {
  if (texts.empty()) return "@as []";
  std::string literal = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) literal += ", ";
    literal += variantString(texts[i]);
  }
  return literal + "]";
}

ProxyCommand gsettingsSet(std::string_view schemaKey, std::string value) {
  const std::size_t space = schemaKey.find(' ');
  return ProxyCommand{.executable = std::string(kGsettings),
                      .arguments = {"set", std::string(schemaKey.substr(0, space)),
                                    std::string(schemaKey.substr(space + 1)), std::move(value)}};
}

// The key put back as it was: set to the recorded value, or reset to unset.
ProxyCommand gsettingsRestore(std::string_view schemaKey, const std::optional<std::string>& value) {
  if (value) return gsettingsSet(schemaKey, *value);
  const std::size_t space = schemaKey.find(' ');
  return ProxyCommand{.executable = std::string(kGsettings),
                      .arguments = {"reset", std::string(schemaKey.substr(0, space)),
                                    std::string(schemaKey.substr(space + 1))}};
}

ProxyCommand kdeWrite(const std::string& file, std::string_view key, std::optional<std::string> value) {
  std::vector<std::string> arguments{"--file", file, "--group", std::string(kKdeGroup), "--key", std::string(key)};
  if (value) {
    arguments.push_back(std::move(*value));
  } else {
    arguments.emplace_back("--delete");
  }
  return ProxyCommand{.executable = std::string(kKwriteconfig), .arguments = std::move(arguments)};
}

std::vector<ProxyCommand> gnomeStart(int port, const std::vector<std::string>& bypassDomains) {
  const std::string host = variantString(kLoopback);
  const std::string portText = std::to_string(port);
  return {
      gsettingsSet("org.gnome.system.proxy.http host", host),
      gsettingsSet("org.gnome.system.proxy.http port", portText),
      gsettingsSet("org.gnome.system.proxy.https host", host),
      gsettingsSet("org.gnome.system.proxy.https port", portText),
      gsettingsSet("org.gnome.system.proxy.socks host", host),
      gsettingsSet("org.gnome.system.proxy.socks port", portText),
      gsettingsSet("org.gnome.system.proxy ignore-hosts", variantStringList(bypassDomains)),
      // Last, so that the proxies are only in use once all of them point at the core.
      gsettingsSet("org.gnome.system.proxy mode", variantString("manual")),
  };
}

std::string joined(const std::vector<std::string>& texts, char separator) {
  std::string text;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) text += separator;
    text += texts[i];
  }
  return text;
}

std::vector<ProxyCommand> kdeStart(const std::string& file, int port, const std::vector<std::string>& bypassDomains) {
  const std::string address = std::string(kLoopback) + " " + std::to_string(port);
  return {
      kdeWrite(file, "httpProxy", "http://" + address),
      kdeWrite(file, "httpsProxy", "http://" + address),
      kdeWrite(file, "socksProxy", "socks://" + address),
      kdeWrite(file, "NoProxyFor", joined(bypassDomains, ',')),
      // The bypass list means the hosts that go direct, whatever the user had.
      kdeWrite(file, "ReversedException", std::string("false")),
      kdeWrite(file, "ProxyType", std::string("1")),
  };
}

// The value of a KConfig entry with its escapes undone.
std::string unescapeKConfig(std::string_view raw) {
  std::string value;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\' || i + 1 == raw.size()) {
      value += raw[i];
      continue;
    }
    const char next = raw[++i];
    switch (next) {
      case 's': value += ' '; break;
      case 't': value += '\t'; break;
      case 'n': value += '\n'; break;
      case 'r': value += '\r'; break;
      case '\\': value += '\\'; break;
      case 'x':
        if (i + 2 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
          value += static_cast<char>(std::stoi(std::string(raw.substr(i + 1, 2)), nullptr, 16));
          i += 2;
          break;
        }
        [[fallthrough]];
      default:
        // Kept as written: list separators ("\,", "\;") belong to whoever reads the list.
        value += '\\';
        value += next;
    }
  }
  return value;
}

// Our keys of [Proxy Settings] in `path`; every key absent when the file is.
std::map<std::string, std::optional<std::string>> readKde(const std::string& path) {
  std::map<std::string, std::optional<std::string>> values;
  for (const auto key : kKdeKeys) values.emplace(std::string(key), std::nullopt);
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return values;
  const std::string content = file.readAll().toStdString();
  bool inGroup = false;
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t end = std::min(content.find('\n', start), content.size());
    const std::string_view line = trimmed(std::string_view(content).substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inGroup = line == "[" + std::string(kKdeGroup) + "]";
      continue;
    }
    if (!inGroup) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view key = trimmed(line.substr(0, equals));
    // "key[$e]" carries flags; "key[de]" is a translation, not the entry itself.
    if (const std::size_t bracket = key.find('['); bracket != std::string_view::npos) {
      if (key.substr(bracket).starts_with("[$")) {
        key = key.substr(0, bracket);
      } else {
        continue;
      }
    }
    if (!isKdeKey(key)) continue;
    values[std::string(key)] = unescapeKConfig(trimmed(line.substr(equals + 1)));
  }
  return values;
}

// Our keys in the output of `gsettings list-recursively`; none unless every one is there.
std::optional<std::map<std::string, std::string>> parseGnomeListing(std::string_view output) {
  std::map<std::string, std::string> values;
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t end = std::min(output.find('\n', start), output.size());
    const std::string_view line = output.substr(start, end - start);
    start = end + 1;
    const std::size_t schemaEnd = line.find(' ');
    if (schemaEnd == std::string_view::npos) continue;
    const std::size_t keyEnd = line.find(' ', schemaEnd + 1);
    if (keyEnd == std::string_view::npos) continue;
    const std::string schemaKey(line.substr(0, keyEnd));
    if (isGnomeKey(schemaKey)) values.emplace(schemaKey, std::string(line.substr(keyEnd + 1)));
  }
  if (values.size() != kGnomeKeys.size()) return std::nullopt;
  return values;
}

std::string errorText(std::string_view head, const QString& detail) { return std::string(head) + detail.toStdString(); }

}  // namespace

// ---- EarlierProxySettings ----

nlohmann::json EarlierProxySettings::toJson() const {
  nlohmann::json json = nlohmann::json::object();
  json["gnome"] = nullptr;
  json["kde"] = nullptr;
  if (gnome) {
    json["gnome"] = nlohmann::json::object();
    for (const auto& [key, value] : *gnome) json["gnome"][key] = value ? nlohmann::json(*value) : nlohmann::json();
  }
  if (kde) {
    json["kde"] = nlohmann::json::object();
    for (const auto& [key, value] : *kde) json["kde"][key] = value ? nlohmann::json(*value) : nlohmann::json();
  }
  return json;
}

std::optional<EarlierProxySettings> EarlierProxySettings::fromJson(const nlohmann::json& json) {
  if (!json.is_object() || !json.contains("gnome") || !json.contains("kde")) return std::nullopt;
  EarlierProxySettings settings;
  const auto& gnome = json["gnome"];
  if (gnome.is_object()) {
    settings.gnome.emplace();
    for (const auto& [key, value] : gnome.items()) {
      if (!isGnomeKey(key) || !(value.is_string() || value.is_null())) return std::nullopt;
      settings.gnome->emplace(key, value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt);
    }
  } else if (!gnome.is_null()) {
    return std::nullopt;
  }
  const auto& kde = json["kde"];
  if (kde.is_object()) {
    settings.kde.emplace();
    for (const auto& [key, value] : kde.items()) {
      if (!isKdeKey(key) || !(value.is_string() || value.is_null())) return std::nullopt;
      settings.kde->emplace(key, value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt);
    }
  } else if (!kde.is_null()) {
    return std::nullopt;
  }
  return settings;
}

// ---- EarlierSettingsFile ----

EarlierSettingsFile::EarlierSettingsFile(std::string path) : _path(std::move(path)) {}

std::optional<EarlierProxySettings> EarlierSettingsFile::read(std::string* error) const {
  QFile file(QString::fromStdString(_path));
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = errorText("cannot open the record: ", file.errorString());
    return std::nullopt;
  }
  const nlohmann::json json = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
  auto settings = json.is_discarded() ? std::nullopt : EarlierProxySettings::fromJson(json);
  if (!settings && error) *error = "the record is not a proxy settings record";
  return settings;
}

bool EarlierSettingsFile::write(const EarlierProxySettings& settings, std::string* error) const {
  QString why;
  // The user's proxy settings and hosts are theirs alone, like everything in the data folder.
  if (writeUserOnlyFile(QString::fromStdString(_path), QByteArray::fromStdString(settings.toJson().dump()), &why)) {
    return true;
  }
  if (error) *error = errorText("cannot write the record: ", why);
  return false;
}

bool EarlierSettingsFile::clear(std::string* error) const {
  QFile file(QString::fromStdString(_path));
  if (!file.exists() || file.remove()) return true;
  if (error) *error = errorText("cannot remove the record: ", file.errorString());
  return false;
}

// ---- LinuxProxy ----

LinuxProxy::LinuxProxy(ProxyCommandRunner& runner, EarlierSettingsFile record, Log log)
    : _runner(&runner), _record(std::move(record)), _log(std::move(log)) {}

std::string LinuxProxy::kioslavercPath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) return {};
    base = home + QStringLiteral("/.config");
  }
  return (base + QStringLiteral("/kioslaverc")).toStdString();
}

LinuxProxy::Desktop LinuxProxy::currentDesktop() {
  // A list such as "ubuntu:GNOME"; the desktops named here keep their proxy in GNOME's settings.
  const QStringList names = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
  const auto named = [&names](std::initializer_list<const char*> desktops) {
    return std::any_of(names.begin(), names.end(), [&desktops](const QString& name) {
      return std::any_of(desktops.begin(), desktops.end(), [&name](const char* desktop) {
        return name.compare(QLatin1String(desktop), Qt::CaseInsensitive) == 0;
      });
    });
  };
  if (named({"KDE"})) return Desktop::kde;
  if (named({"GNOME", "Unity", "Budgie", "Pantheon", "X-Cinnamon"})) return Desktop::gnome;
  return Desktop::other;
}

void LinuxProxy::_warn(const std::string& line) {
  if (_log) _log(line);
}

void LinuxProxy::_load() {
  if (_loaded) return;
  _loaded = true;
  std::string error;
  _held = _record.read(&error);
  // An unreadable record cannot be put back; it stays on disk for the user to look at, and
  // the next start records afresh over it.
  if (!error.empty()) _warn("System proxy: " + error);
}

bool LinuxProxy::hasEarlierSettings() {
  _load();
  return _held.has_value();
}

QCoro::Task<bool> LinuxProxy::hasBackEnd() {
  const Desktop desktop = currentDesktop();
  if (desktop != Desktop::kde) {
    auto probingGnome = _present(_gnome, std::string(kGsettings));
    if (co_await std::move(probingGnome)) co_return true;
  }
  if (desktop == Desktop::gnome) co_return false;
  auto probingKde = _present(_kde, std::string(kKwriteconfig));
  const bool hasKwrite = co_await std::move(probingKde);
  co_return hasKwrite && !kioslavercPath().empty();
}

QCoro::Task<bool> LinuxProxy::_hasExecutable(std::string name) {
  try {
    auto running = _runner->run("which", {std::move(name)});
    const process::CommandResult result = co_await std::move(running);
    co_return result.exitCode == 0;
  } catch (const process::ProcessException&) {
    co_return false;
  }
}

QCoro::Task<bool> LinuxProxy::_present(std::optional<bool>& cached, std::string name) {
  if (!cached) {
    auto probing = _hasExecutable(std::move(name));
    const bool found = co_await std::move(probing);
    cached = found;
  }
  co_return *cached;
}

QCoro::Task<std::optional<std::map<std::string, std::optional<std::string>>>> LinuxProxy::_readGnome() {
  process::CommandResult current;
  try {
    auto running = _runner->run(std::string(kGsettings), {"list-recursively", std::string(kGnomeSchema)});
    current = co_await std::move(running);
  } catch (const process::ProcessException&) {
    co_return std::nullopt;
  }
  // No such schema: gsettings without GNOME's desktop schemas.
  if (current.exitCode != 0) co_return std::nullopt;
  const auto values = parseGnomeListing(current.standardOutput);
  if (!values) co_return std::nullopt;
  std::optional<std::map<std::string, std::string>> unset;
  try {
    // The memory back end starts empty, so it lists the schema's defaults.
    auto listing = _runner->run(
        "env", {"GSETTINGS_BACKEND=memory", std::string(kGsettings), "list-recursively", std::string(kGnomeSchema)});
    const process::CommandResult defaults = co_await std::move(listing);
    if (defaults.exitCode == 0) unset = parseGnomeListing(defaults.standardOutput);
  } catch (const process::ProcessException&) {
    // Without the defaults every key is put back as it reads.
  }
  std::map<std::string, std::optional<std::string>> recorded;
  for (const auto& [key, value] : *values) {
    // A key at its default is taken as unset and reset on stop, so that it follows the
    // default again.
    const bool atDefault = unset && unset->at(key) == value;
    recorded.emplace(key, atDefault ? std::nullopt : std::optional(value));
  }
  co_return recorded;
}

QCoro::Task<bool> LinuxProxy::start(int port, std::vector<std::string> bypassDomains) {
  _load();
  // Only the current desktop's settings change; another desktop's file is not even created.
  const Desktop desktop = currentDesktop();
  bool gnome = false;
  if (desktop != Desktop::kde) {
    auto probingGnome = _present(_gnome, std::string(kGsettings));
    gnome = co_await std::move(probingGnome);
  }
  bool hasKwrite = false;
  if (desktop != Desktop::gnome) {
    auto probingKde = _present(_kde, std::string(kKwriteconfig));
    hasKwrite = co_await std::move(probingKde);
  }
  const std::string kdeFile = hasKwrite ? kioslavercPath() : std::string();
  const bool kde = !kdeFile.empty();

  // Whatever is not recorded yet is read before anything changes, and stored first, so that a
  // crash after the change still leaves the user's settings to put back.
  EarlierProxySettings record = _held.value_or(EarlierProxySettings{});
  bool readGnome = false;
  if (gnome && !record.gnome) {
    auto reading = _readGnome();
    record.gnome = co_await std::move(reading);
    readGnome = record.gnome.has_value();
  }
  const bool useGnome = record.gnome.has_value() && gnome;
  bool readKdeNow = false;
  if (kde && !record.kde) {
    record.kde = readKde(kdeFile);
    readKdeNow = true;
  }
  if (!useGnome && !kde) {
    _warn("System proxy: neither GNOME's nor KDE's proxy settings can be changed here");
    co_return false;
  }
  if (!_held || readGnome || readKdeNow) {
    std::string error;
    if (!_record.write(record, &error)) {
      _warn("System proxy not set, the current settings could not be recorded: " + error);
      co_return false;
    }
    _held = record;
  }

  std::vector<ProxyCommand> commands;
  if (useGnome) commands = gnomeStart(port, bypassDomains);
  if (kde) {
    auto own = kdeStart(kdeFile, port, bypassDomains);
    commands.insert(commands.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
  }
  auto running = _runner->runAll(std::move(commands));
  const bool done = co_await std::move(running);
  if (kde) {
    auto telling = _tellKio();
    co_await std::move(telling);
  }
  co_return done;
}

QCoro::Task<bool> LinuxProxy::stop() {
  _load();
  if (!_held) co_return true;
  const EarlierProxySettings record = *_held;
  std::vector<ProxyCommand> commands;
  if (record.gnome) {
    for (const auto key : kGnomeKeys) {
      const auto found = record.gnome->find(std::string(key));
      if (found != record.gnome->end()) commands.push_back(gsettingsRestore(key, found->second));
    }
  }
  const std::string kdeFile = record.kde ? kioslavercPath() : std::string();
  // KDE's settings cannot be found without HOME: keep the record for a stop that can.
  if (record.kde && kdeFile.empty()) {
    _warn("System proxy: KDE's settings cannot be put back, neither XDG_CONFIG_HOME nor HOME is set");
    co_return false;
  }
  if (record.kde) {
    for (const auto key : kKdeKeys) {
      const auto found = record.kde->find(std::string(key));
      if (found != record.kde->end()) commands.push_back(kdeWrite(kdeFile, key, found->second));
    }
  }
  bool done = true;
  if (!commands.empty()) {
    auto running = _runner->runAll(std::move(commands));
    done = co_await std::move(running);
  }
  if (record.kde) {
    auto telling = _tellKio();
    co_await std::move(telling);
  }
  // Kept on failure, here and on disk: the next stop, or the next start-up, tries again.
  if (!done) co_return false;
  std::string error;
  if (!_record.clear(&error)) _warn("System proxy: " + error);
  _held.reset();
  co_return true;
}

QCoro::Task<> LinuxProxy::_tellKio() {
  // Without a session bus nobody is listening, and dbus-send would try to start one.
  if (!sessionBusLikely()) {
    if (!_kioWarned) _warn("System proxy: no session bus, KIO is not told to reread its proxy settings");
    _kioWarned = true;
    co_return;
  }
  auto probing = _present(_dbusSend, std::string(kDbusSend));
  const bool found = co_await std::move(probing);
  std::string failure;
  if (!found) {
    failure = "dbus-send is not installed";
  } else {
    try {
      auto running = _runner->run(std::string(kDbusSend), {"--session", "--type=signal", "/KIO/Scheduler",
                                                           "org.kde.KIO.Scheduler.reparseSlaveConfiguration",
                                                           "string:"});
      const process::CommandResult result = co_await std::move(running);
      if (result.exitCode == 0) co_return;
      failure = std::string(trimmed(result.standardError));
    } catch (const process::ProcessException& error) {
      failure = error.what();
    }
  }
  if (!_kioWarned) _warn("System proxy: KIO is not told to reread its proxy settings: " + failure);
  _kioWarned = true;
}

}  // namespace korvel::proxy
