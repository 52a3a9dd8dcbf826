#pragma once

// The Linux desktop's system proxy: GNOME's settings through `gsettings`
// (org.gnome.system.proxy) and KDE's through `kioslaverc` ([Proxy Settings], written with
// `kwriteconfig5`), where the program is installed: only the current desktop's
// (XDG_CURRENT_DESKTOP), or both when the desktop is neither. The user's own settings are
// recorded in a user-only file before the first change and put back when the proxy is turned
// off, a key that was unset as unset; a record left behind by a run that never turned it off
// is put back by the next one.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include "proxy/proxy_command.h"

namespace korvel::proxy {

// The settings the proxy changes, as they were before its first change.
struct EarlierProxySettings {
  // "<schema> <key>" to the value as `gsettings` prints it, none for a key at its default
  // (unset); none when GNOME was not there.
  std::optional<std::map<std::string, std::optional<std::string>>> gnome;
  // Key of [Proxy Settings] to its value, none for a key that was absent; none when KDE was
  // not there.
  std::optional<std::map<std::string, std::optional<std::string>>> kde;

  bool operator==(const EarlierProxySettings&) const = default;
  nlohmann::json toJson() const;
  // Only the keys the proxy changes are taken; anything else in the document makes it unreadable.
  static std::optional<EarlierProxySettings> fromJson(const nlohmann::json& json);
};

// Where the record is kept: one user-only JSON file in a user-only folder, replaced atomically.
class EarlierSettingsFile {
 public:
  explicit EarlierSettingsFile(std::string path);

  // Nothing when there is no file; `error` is set when one exists but cannot be read.
  std::optional<EarlierProxySettings> read(std::string* error = nullptr) const;
  bool write(const EarlierProxySettings& settings, std::string* error = nullptr) const;
  // An absent file counts as cleared.
  bool clear(std::string* error = nullptr) const;
  const std::string& path() const { return _path; }

 private:
  std::string _path;
};

class LinuxProxy {
 public:
  using Log = std::function<void(const std::string& line)>;
  // The desktop whose settings are changed; `other` changes both.
  enum class Desktop { gnome, kde, other };

  // `runner` must outlive this object; `log` takes the warnings (none: dropped).
  LinuxProxy(ProxyCommandRunner& runner, EarlierSettingsFile record, Log log = {});

  // Records the user's settings when no record is held, then points every present back end
  // at 127.0.0.1:`port` with the bypass domains as ignored hosts. False when no back end is
  // there, when the record cannot be stored (then nothing is changed), or when a write fails.
  QCoro::Task<bool> start(int port, std::vector<std::string> bypassDomains);
  // Puts the recorded settings back and drops the record; true when nothing is recorded.
  QCoro::Task<bool> stop();
  // Whether a record is held, from this run or left behind by an earlier one.
  bool hasEarlierSettings();
  // Whether there is a back end to point: GNOME's `gsettings`, or `kwriteconfig5` with a
  // kioslaverc to write. The programs are looked for once and the answer kept, as start does.
  QCoro::Task<bool> hasBackEnd();

  // The kioslaverc of this user, from XDG_CONFIG_HOME or HOME; empty when neither is set.
  static std::string kioslavercPath();
  // From XDG_CURRENT_DESKTOP: KDE, a desktop built on GNOME's settings, or neither.
  static Desktop currentDesktop();

 private:
  QCoro::Task<bool> _hasExecutable(std::string name);
  QCoro::Task<bool> _present(std::optional<bool>& cached, std::string name);
  QCoro::Task<std::optional<std::map<std::string, std::optional<std::string>>>> _readGnome();
  QCoro::Task<> _tellKio();
  void _load();
  void _warn(const std::string& line);

  ProxyCommandRunner* _runner;
  EarlierSettingsFile _record;
  Log _log;
  std::optional<bool> _gnome;
  std::optional<bool> _kde;
  std::optional<bool> _dbusSend;
  std::optional<EarlierProxySettings> _held;
  bool _loaded = false;
  bool _kioWarned = false;
};

}  // namespace korvel::proxy
