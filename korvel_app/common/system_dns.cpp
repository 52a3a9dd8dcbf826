#include "korvel_app/common/system_dns.h"

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "korvel_app/common/preferences.h"
#include "korvel_app/common/print.h"
#include "platform/async/serial_queue.h"
#include "platform/base/describe_error.h"
#include "platform/base/strings.h"
#include "platform/prefs/prefs_store.h"

namespace korvel::common {

namespace {

constexpr std::string_view kNoServersMarker = "There aren't any DNS Servers set on";

// Log lines are built here rather than inside coroutine frames, where GCC 12 misreads
// string building as out-of-bounds copies.
void logLine(std::string_view head, std::string_view tail, LogLevel level = LogLevel::warning) {
  std::string line(head);
  line += tail;
  commonPrint().log(line, level);
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// The interface of the first "interface:" line of `route -n get default`.
std::optional<std::string> routeInterface(std::string_view output) {
  for (const auto& line : splitLines(output)) {
    if (line.find("interface:") == std::string::npos) continue;
    const std::string_view text = trimmed(line);
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos || text.find(' ', space + 1) != std::string_view::npos) return std::nullopt;
    return std::string(text.substr(space + 1));
  }
  return std::nullopt;
}

// Whether `block` names `device` as its device: "Device: en1" must not match "Device: en10".
bool namesDevice(std::string_view block, std::string_view device) {
  const std::string needle = "Device: " + std::string(device);
  for (std::size_t at = block.find(needle); at != std::string_view::npos; at = block.find(needle, at + 1)) {
    const std::size_t after = at + needle.size();
    if (after == block.size()) return true;
    const char next = block[after];
    if (!std::isalnum(static_cast<unsigned char>(next)) && next != '.' && next != '-' && next != '_') return true;
  }
  return false;
}

// The service of `device` in `networksetup -listnetworkserviceorder`: blocks are separated by
// blank lines; a disabled service is numbered "(*)" and so never matches.
std::optional<std::string> serviceOfDevice(std::string_view output, std::string_view device) {
  static const QRegularExpression numbered(QStringLiteral("^\\(\\d+\\).*"));
  static const QRegularExpression named(QStringLiteral("^\\(\\d+\\)\\s+(.+)$"));
  std::size_t start = 0;
  while (start <= output.size()) {
    const std::size_t end = output.find("\n\n", start);
    const std::string_view block =
        output.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (namesDevice(block, device)) {
      for (const auto& line : splitLines(block)) {
        const QString text = QString::fromStdString(line);
        if (!numbered.match(text).hasMatch()) continue;
        const auto match = named.match(text.trimmed());
        if (!match.hasMatch()) return std::nullopt;
        const QString service = match.captured(1).trimmed();
        if (service.isEmpty()) return std::nullopt;
        return service.toStdString();
      }
      return std::nullopt;
    }
    if (end == std::string_view::npos) break;
    start = end + 2;
  }
  return std::nullopt;
}

bool contains(const std::vector<std::string>& servers, const std::string& server) {
  return std::find(servers.begin(), servers.end(), server) != servers.end();
}

Result<void> noStore() {
  return Result<void>::failure(prefs::PrefsError::unavailable, "the preferences store is not available",
                               std::string(kSystemDnsRecordKey));
}

// A record that stays behind is only put back once more at the next start: logged, not fatal.
void clearRecord(const PreferencesSystemDnsStore& store) {
  if (const auto cleared = store.clear(); !cleared) {
    logLine("Failed to clear the system DNS record: ", describeError(cleared.error()));
  }
}

}  // namespace

// ---- SystemDnsRecord ----

std::string SystemDnsRecord::toString() const {
  std::string text = "SystemDnsRecord(" + service + ", [";
  for (std::size_t i = 0; i < servers.size(); ++i) {
    if (i > 0) text += ", ";
    text += servers[i];
  }
  return text + "])";
}

Json SystemDnsRecord::toJson() const {
  Json servers = Json::array();
  for (const auto& server : this->servers) servers.push_back(server);
  return Json{{"service", service}, {"servers", std::move(servers)}};
}

std::optional<SystemDnsRecord> SystemDnsRecord::fromJson(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  const auto service = json.find("service");
  const auto servers = json.find("servers");
  if (service == json.end() || !service->is_string() || service->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  if (servers == json.end() || !servers->is_array()) return std::nullopt;
  SystemDnsRecord record{.service = service->get<std::string>()};
  for (const auto& server : *servers) {
    if (server.is_string()) record.servers.push_back(server.get<std::string>());
  }
  return record;
}

// ---- PreferencesSystemDnsStore ----

PreferencesSystemDnsStore::PreferencesSystemDnsStore(Preferences& preferences) : _preferences(&preferences) {}

std::optional<SystemDnsRecord> PreferencesSystemDnsStore::read() const {
  prefs::PrefsStore* store = _preferences->store();
  if (!store || !store->contains(kSystemDnsRecordKey)) return std::nullopt;
  std::string why;
  if (const auto text = store->getString(kSystemDnsRecordKey)) {
    const Json json = Json::parse(*text, nullptr, false);
    if (json.is_discarded()) {
      why = "the stored text is not JSON";
    } else if (auto record = SystemDnsRecord::fromJson(json)) {
      return record;
    } else {
      why = "the stored JSON is not a system DNS record";
    }
  } else {
    why = "the stored value is not text";
  }
  logLine("getSystemDnsRecord error ", why);
  return std::nullopt;
}

Result<void> PreferencesSystemDnsStore::write(const SystemDnsRecord& record) const {
  prefs::PrefsStore* store = _preferences->store();
  if (!store) return noStore();
  return store->setString(kSystemDnsRecordKey, record.toJson().dump());
}

Result<void> PreferencesSystemDnsStore::clear() const {
  prefs::PrefsStore* store = _preferences->store();
  if (!store) return {};
  return store->remove(kSystemDnsRecordKey);
}

// ---- MacOS ----

MacOS::MacOS(process::CommandRunner& runner) : _runner(&runner) {}

QCoro::Task<std::optional<std::string>> MacOS::defaultNetworkService() {
  std::vector<std::string> routeArguments{"-n", "get", "default"};
  auto routing = _run(std::string("route"), std::move(routeArguments));
  const auto route = co_await std::move(routing);
  if (!route) co_return std::nullopt;
  const auto interface = routeInterface(route->standardOutput);
  if (!interface) co_return std::nullopt;

  std::vector<std::string> listArguments{"-listnetworkserviceorder"};
  auto listing = _run(std::string("networksetup"), std::move(listArguments));
  const auto list = co_await std::move(listing);
  if (!list) co_return std::nullopt;
  co_return serviceOfDevice(list->standardOutput, *interface);
}

QCoro::Task<std::optional<std::vector<std::string>>> MacOS::getDnsServers(std::string service) {
  std::vector<std::string> arguments{"-getdnsservers", service};
  auto running = _run(std::string("networksetup"), std::move(arguments));
  const auto result = co_await std::move(running);
  if (!result) co_return std::nullopt;
  const std::string_view output = trimmed(result->standardOutput);
  std::vector<std::string> servers;
  if (output.find(kNoServersMarker) != std::string_view::npos) co_return servers;
  for (const auto& line : splitLines(output)) {
    const std::string_view server = trimmed(line);
    if (!server.empty()) servers.emplace_back(server);
  }
  co_return servers;
}

QCoro::Task<bool> MacOS::setDnsServers(std::string service, std::vector<std::string> servers) {
  std::vector<std::string> arguments{"-setdnsservers", std::move(service)};
  if (servers.empty()) {
    arguments.emplace_back("Empty");
  } else {
    arguments.insert(arguments.end(), servers.begin(), servers.end());
  }
  auto running = _run(std::string("networksetup"), std::move(arguments), LogLevel::error);
  const auto result = co_await std::move(running);
  co_return result.has_value();
}

QCoro::Task<std::optional<process::CommandResult>> MacOS::_run(std::string executable,
                                                               std::vector<std::string> arguments, LogLevel level) {
  std::string label = executable;
  if (!arguments.empty()) label += " " + arguments.front();
  std::string failure;
  try {
    auto running = _runner->run(std::move(executable), std::move(arguments));
    auto result = co_await std::move(running);
    if (result.exitCode == 0) co_return result;
    failure = " exited with " + std::to_string(result.exitCode) + ": " + std::string(trimmed(result.standardError));
  } catch (...) {
    failure = " failed: " + describeError(std::current_exception());
  }
  logLine(label, failure, level);
  co_return std::nullopt;
}

MacOS* macOS() {
#ifdef Q_OS_MACOS
  static process::QProcessCommandRunner runner;
  static MacOS instance(runner);
  return &instance;
#else
  return nullptr;
#endif
}

// ---- SystemDnsCoordinator ----

struct SystemDnsCoordinator::State {
  State(MacOS macOS, PreferencesSystemDnsStore store, std::string appendedServer)
      : macOS(macOS), store(store), appendedServer(std::move(appendedServer)) {}

  MacOS macOS;
  PreferencesSystemDnsStore store;
  std::string appendedServer;
  async::SerialQueue chain;
  std::optional<SystemDnsRecord> held;
  bool desired = false;
  bool loaded = false;
  bool closed = false;
};

SystemDnsCoordinator::SystemDnsCoordinator(MacOS macOS, PreferencesSystemDnsStore store, std::string appendedServer)
    : _state(std::make_shared<State>(macOS, store, std::move(appendedServer))) {}

SystemDnsCoordinator::~SystemDnsCoordinator() = default;

const std::optional<SystemDnsRecord>& SystemDnsCoordinator::held() const { return _state->held; }

QCoro::Task<> SystemDnsCoordinator::setEnabled(bool enabled) {
  if (_state->closed) return _tail();
  _state->desired = enabled;
  return _append();
}

QCoro::Task<> SystemDnsCoordinator::resync() {
  if (_state->closed) return _tail();
  return _append();
}

QCoro::Task<> SystemDnsCoordinator::shutdown() {
  _state->closed = true;
  _state->desired = false;
  return _append();
}

QCoro::Task<> SystemDnsCoordinator::_append() {
  return _state->chain.enqueue([state = _state] { return _step(state); });
}

QCoro::Task<> SystemDnsCoordinator::_tail() {
  // An empty step ends when everything queued before it has.
  return _state->chain.enqueue([]() -> QCoro::Task<> { co_return; });
}

QCoro::Task<> SystemDnsCoordinator::_step(std::shared_ptr<State> state) {
  try {
    auto running = _runStep(state);
    co_await std::move(running);
  } catch (...) {
    _reportError(std::current_exception());
  }
}

void SystemDnsCoordinator::_reportError(const std::exception_ptr& error) {
  logLine("System DNS update failed: ", describeError(error), LogLevel::error);
}

QCoro::Task<> SystemDnsCoordinator::_runStep(std::shared_ptr<State> state) {
  // Once per process: a record left behind by a crash is taken over here.
  if (!state->loaded) {
    state->held = state->store.read();
    state->loaded = true;
  }
  if (state->desired) {
    auto applying = _apply(state);
    co_await std::move(applying);
  } else {
    auto restoring = _restore(state);
    co_await std::move(restoring);
  }
}

QCoro::Task<> SystemDnsCoordinator::_restore(std::shared_ptr<State> state) {
  if (!state->held) co_return;
  const SystemDnsRecord record = *state->held;
  auto setting = state->macOS.setDnsServers(record.service, record.servers);
  const bool restored = co_await std::move(setting);
  if (!restored) {
    // Held here and on disk, so a later step tries again.
    logLine("Failed to restore the system DNS of ", record.service);
    co_return;
  }
  state->held.reset();
  clearRecord(state->store);
}

QCoro::Task<> SystemDnsCoordinator::_apply(std::shared_ptr<State> state) {
  auto finding = state->macOS.defaultNetworkService();
  const std::optional<std::string> service = co_await std::move(finding);
  if (!service) {
    logLine("Skipped the system DNS update, no default network service", "");
    co_return;
  }
  if (state->held && state->held->service == *service) {
    auto resyncing = _resyncHeld(state);
    co_await std::move(resyncing);
    co_return;
  }
  if (state->held) {
    const std::string oldService = state->held->service;
    auto restoring = _restore(state);
    co_await std::move(restoring);
    if (state->held) {
      logLine("Skipped the system DNS update, ", oldService + " still holds it");
      co_return;
    }
  }
  auto reading = state->macOS.getDnsServers(*service);
  const auto current = co_await std::move(reading);
  if (!current) {
    logLine("Skipped the system DNS update, unable to read ", *service);
    co_return;
  }
  const SystemDnsRecord record{.service = *service, .servers = *current};
  // Changing a list that is not remembered on disk could lose it in a crash.
  if (const auto stored = state->store.write(record); !stored) {
    logLine("Skipped the system DNS update, unable to store the list of ", *service + ": " + describeError(stored.error()));
    co_return;
  }
  if (contains(*current, state->appendedServer)) {
    state->held = record;
    co_return;
  }
  std::vector<std::string> servers = *current;
  servers.push_back(state->appendedServer);
  auto setting = state->macOS.setDnsServers(*service, std::move(servers));
  const bool changed = co_await std::move(setting);
  if (changed) {
    state->held = record;
  } else {
    clearRecord(state->store);
  }
}

QCoro::Task<> SystemDnsCoordinator::_resyncHeld(std::shared_ptr<State> state) {
  const std::string service = state->held->service;
  auto reading = state->macOS.getDnsServers(service);
  const auto current = co_await std::move(reading);
  if (!current) {
    logLine("Skipped the system DNS resync, unable to read ", service);
    co_return;
  }
  if (contains(*current, state->appendedServer)) co_return;
  // The network replaced the list (a new DHCP lease, say): the new list is the one to put back.
  const SystemDnsRecord record{.service = service, .servers = *current};
  if (const auto stored = state->store.write(record); !stored) {
    // Nothing of ours is on the service any more; forget the old list rather than put it back.
    state->held.reset();
    clearRecord(state->store);
    logLine("Skipped the system DNS resync, unable to store the list of ", service + ": " + describeError(stored.error()));
    co_return;
  }
  std::vector<std::string> servers = *current;
  servers.push_back(state->appendedServer);
  auto setting = state->macOS.setDnsServers(service, std::move(servers));
  const bool changed = co_await std::move(setting);
  if (changed) {
    state->held = record;
  } else {
    state->held.reset();
    clearRecord(state->store);
  }
}

SystemDnsCoordinator* systemDnsCoordinator() {
#ifdef Q_OS_MACOS
  static SystemDnsCoordinator instance(*macOS(), PreferencesSystemDnsStore(preferences()));
  return &instance;
#else
  return nullptr;
#endif
}

}  // namespace korvel::common
