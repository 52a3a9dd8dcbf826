#pragma once

// What the actions need from outside the provider tree: the global state through which they
// report, the coalescers, the places on disk, the configuration build, and the platform's
// privileged and lifecycle operations. The process's own environment is the default; tests
// override `actionEnvironmentProvider` with fakes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>

#include <QString>
#include <qcoro/qcorotask.h>

#include "korvel_app/common/atomic_file.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/providers/actions/setup_build.h"
#include "platform/container/providers.h"

namespace korvel::models {
struct PatchClashConfig;
struct Profile;
}  // namespace korvel::models
namespace korvel::common {
class Debouncer;
class Preferences;
}  // namespace korvel::common
namespace korvel::core {
class CoreHandlerInterface;
struct CoreLifecycleResult;
}  // namespace korvel::core

namespace korvel::providers {

class GlobalState;

// The setup state one application was built from, kept to tell later whether the core still
// holds what the settings ask for. The build owns its type; here it is only held and compared
// by value (states of different types are unequal).
class SetupStateSnapshot {
 public:
  SetupStateSnapshot() = default;
  template <class T>
  explicit SetupStateSnapshot(T value) : _value(std::make_shared<const Holder<T>>(std::move(value))) {}

  bool empty() const { return !_value; }
  // The state as its own type; std::bad_cast for another type or none.
  template <class T>
  const T& get() const {
    if (!_value || _value->type() != typeid(T)) throw std::bad_cast();
    return static_cast<const Holder<T>&>(*_value).value;
  }

  bool operator==(const SetupStateSnapshot& other) const {
    if (_value == other._value) return true;
    return _value && other._value && _value->type() == other._value->type() && _value->equals(*other._value);
  }

 private:
  struct Value {
    virtual ~Value() = default;
    virtual const std::type_info& type() const = 0;
    virtual bool equals(const Value& other) const = 0;
  };
  template <class T>
  struct Holder final : Value {
    explicit Holder(T v) : value(std::move(v)) {}
    const std::type_info& type() const override { return typeid(T); }
    bool equals(const Value& other) const override { return value == static_cast<const Holder&>(other).value; }
    T value;
  };

  std::shared_ptr<const Value> _value;
};

struct ActionEnvironment {
  // Failure reports, banners, the start-up run flag and the facts of the applied configuration.
  GlobalState* state = nullptr;
  common::Debouncer* debouncer = nullptr;
  common::Preferences* preferences = nullptr;
  // The application data directory, which is also the core's home; throws when it is not
  // available.
  std::function<QString()> dataDir;
  // The folder that holds the application's assets ("data/" with the geo databases).
  std::function<QString()> assetsDir;

  // The setup state of a profile (none: no profile), read fresh.
  std::function<QCoro::Task<SetupStateSnapshot>(container::Ref ref, std::optional<std::int64_t> profileId)>
      readSetupState;
  // The configuration for the effective patch and a state that readSetupState gave.
  std::function<QCoro::Task<SetupBuild>(container::Ref ref, models::PatchClashConfig effectivePatch,
                                        SetupStateSnapshot state)>
      buildProfile;
  // Downloads the document of a subscription profile whose file is missing and answers the
  // profile as stored after it; none while no download is wired, and the profile is then
  // applied as it is.
  std::function<QCoro::Task<models::Profile>(models::Profile profile)> fetchProfile;

  // Asks for the root rights TUN needs (the administrator prompt on macOS).
  std::function<QCoro::Task<models::AuthorizeCode>()> authorizeCore;
  // Gives the user an inheritable access entry on the core's home; never fails.
  std::function<QCoro::Task<>(QString directory)> grantUserAccess;
  // Brings the core process to running (or freshly restarted, with `restart`).
  std::function<QCoro::Task<core::CoreLifecycleResult>(core::CoreHandlerInterface& handler, bool restart)>
      driveCore;
  // Runs a callback after the next drawn frame, or on the next turn when none is drawn.
  std::function<void(std::function<void()>)> runAfterFrame;
  // How configuration files are moved into place.
  common::AtomicWriteOptions fileWrites;
};

// The process's environment: the global state, the process-wide coalescers and preferences,
// the platform's paths and operations. Its configuration build is not wired here: until it is,
// every build fails and the core keeps what it runs.
std::shared_ptr<const ActionEnvironment> processActionEnvironment();

// The environment of the actions in this container.
extern const container::Provider<std::shared_ptr<const ActionEnvironment>> actionEnvironmentProvider;

// The assets folder: $KORVEL_ASSETS_DIR when set, else "assets" beside the executable.
QString defaultAssetsDir();

}  // namespace korvel::providers
