#pragma once

// The macOS system DNS while the proxy runs in TUN mode: one public resolver is added to the
// DNS servers of the default network service, the list from before is remembered (also on
// disk, so a crash is repaired at the next start) and put back when it is no longer wanted.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/common/log_level.h"
#include "platform/base/result.h"
#include "platform/process/command_runner.h"
#include "platform/records/any_value.h"

namespace korvel::common {

class Preferences;

// The resolver that is added: one public DNS resolver, the same for adding, resyncing and
// the containment test.
inline constexpr std::string_view kAppendedDnsServer = "1.1.1.1";

// What a network service had before the application changed it: its DNS servers in order,
// empty when the service had none of its own.
struct SystemDnsRecord {
  std::string service;
  std::vector<std::string> servers;

  bool operator==(const SystemDnsRecord&) const = default;
  // "SystemDnsRecord(<service>, [<server>, ...])".
  std::string toString() const;
  // Exactly the keys "service" and "servers".
  Json toJson() const;
  // An object whose "service" is a non-empty text and whose "servers" is a list (elements
  // that are not texts are dropped); anything else gives nothing.
  static std::optional<SystemDnsRecord> fromJson(const Json& json);
};

// Keeps one SystemDnsRecord in the preferences under "system_dns_record", as JSON text.
// Stateless: every call goes to the store.
class PreferencesSystemDnsStore {
 public:
  explicit PreferencesSystemDnsStore(Preferences& preferences);

  // Nothing when absent; a value that cannot be read or decoded is logged as a warning
  // "getSystemDnsRecord error ..." and gives nothing.
  std::optional<SystemDnsRecord> read() const;
  // Fails when there is no store, or with the store's error; the previous value then stays.
  Result<void> write(const SystemDnsRecord& record) const;
  // Removing a key of an absent store succeeds: there is nothing to remove.
  Result<void> clear() const;

 private:
  Preferences* _preferences;
};

// The macOS commands behind the system DNS, run through `runner` (no shell). A command that
// cannot run or exits with another code than 0 is logged and gives no answer.
class MacOS {
 public:
  // `runner` must outlive the helper.
  explicit MacOS(process::CommandRunner& runner);

  // The service whose device carries the default route; nothing when there is none or it
  // cannot be told.
  QCoro::Task<std::optional<std::string>> defaultNetworkService();
  // The service's own DNS servers (empty when it has none); nothing when the command failed.
  QCoro::Task<std::optional<std::vector<std::string>>> getDnsServers(std::string service);
  // Sets the service's DNS servers; an empty list clears them. True when the command worked.
  QCoro::Task<bool> setDnsServers(std::string service, std::vector<std::string> servers);

 private:
  QCoro::Task<std::optional<process::CommandResult>> _run(std::string executable, std::vector<std::string> arguments,
                                                           LogLevel level = LogLevel::warning);

  process::CommandRunner* _runner;
};

// The process-wide helper on macOS, created on first use; null on every other system.
MacOS* macOS();

// Adds the appended server to the default network service's DNS servers while wanted and
// puts the list from before back when not. Requests run one step at a time, in order, on a
// serial chain; the desired state is read when a step runs, so quick changes end in the last
// one. No failure leaves it: each becomes a log line and the chain goes on. After shutdown no
// request is accepted. Event-loop thread only; a step still running when the coordinator is
// destroyed finishes on its own (the runner and the preferences must outlive it).
class SystemDnsCoordinator {
 public:
  SystemDnsCoordinator(MacOS macOS, PreferencesSystemDnsStore store,
                       std::string appendedServer = std::string(kAppendedDnsServer));
  ~SystemDnsCoordinator();
  SystemDnsCoordinator(const SystemDnsCoordinator&) = delete;
  SystemDnsCoordinator& operator=(const SystemDnsCoordinator&) = delete;

  // Each completes when its step (or, once shut down, the steps queued before) has ended;
  // none of them fails.
  QCoro::Task<> setEnabled(bool enabled);
  QCoro::Task<> resync();
  // Final: the list from before is put back, and later requests change nothing.
  QCoro::Task<> shutdown();

  // The list that a restore would put back, of the service currently changed.
  const std::optional<SystemDnsRecord>& held() const;

 private:
  struct State;

  QCoro::Task<> _append();
  QCoro::Task<> _tail();
  static QCoro::Task<> _step(std::shared_ptr<State> state);
  static QCoro::Task<> _runStep(std::shared_ptr<State> state);
  static QCoro::Task<> _apply(std::shared_ptr<State> state);
  static QCoro::Task<> _restore(std::shared_ptr<State> state);
  static QCoro::Task<> _resyncHeld(std::shared_ptr<State> state);
  static void _reportError(const std::exception_ptr& error);

  std::shared_ptr<State> _state;
};

// The process-wide coordinator on macOS (from macOS(), the preferences and the appended
// server), created on first use; null elsewhere, and callers skip it.
SystemDnsCoordinator* systemDnsCoordinator();

}  // namespace korvel::common
