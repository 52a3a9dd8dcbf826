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
#include <utility>

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include "brisel_ui/overlays/banner_queue.h"
#include "korvel_app/common/atomic_file.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/providers/actions/setup_build.h"
#include "platform/base/subscription.h"
#include "platform/container/providers.h"

namespace korvel::models {
struct PatchClashConfig;
struct Profile;
struct SetupState;
}  // namespace korvel::models
namespace korvel::common {
class Debouncer;
class Preferences;
class Request;
}  // namespace korvel::common
namespace korvel::http {
struct HttpResponse;
}
namespace korvel::securestore {
class SecureStore;
}
namespace korvel::core {
class CoreHandlerInterface;
struct CoreLifecycleResult;
}  // namespace korvel::core

namespace korvel::providers {

class GlobalState;

// An input dialog with one text field, validated while the user types.
struct TextInputRequest {
  std::string title;
  std::string label;
  std::string initialValue;
  // The longest text the field takes; none: no limit.
  std::optional<int> maxLength;
  // The message that keeps the dialog open, or none for an accepted text.
  std::function<std::optional<std::string>(const std::string& text)> validator;
  bool selectAll = false;
  // An obscured field (keys, passwords).
  bool secret = false;
};

// A download that would replace the text of a stored script.
struct ScriptChange {
  std::string label;
  std::string before;
  std::string after;
};

// The offer of a newer release: its tag and notes, the confirm text, and the cancel text
// (none: the dialog's own).
struct UpdateOffer {
  std::string tag;
  std::optional<std::string> body;
  std::string confirmText;
  std::optional<std::string> cancelText;
};

// A confirmation dialog: cancel and confirm.
struct ConfirmRequest {
  std::string title;
  std::string message;
  // None: the dialog's own.
  std::optional<std::string> confirmText;
  bool destructive = false;
};

// A file the user picked: its name and contents.
struct PickedFile {
  std::string name;
  QByteArray bytes;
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
  // The application's temporary directory, where backups are made and unpacked; throws when
  // it is not available.
  std::function<QString()> tempDir;
  // GETs user content (inspection module resources) as the request service does: its user
  // agent, proxy choice, time-out and size limit; fails as it does.
  std::function<QCoro::Task<http::HttpResponse>(std::string url)> downloadFile;

  // The setup state of a profile (none: no profile), read fresh.
  std::function<QCoro::Task<models::SetupState>(container::Ref ref, std::optional<std::int64_t> profileId)>
      readSetupState;
  // The configuration for the effective patch and a state that readSetupState gave.
  std::function<QCoro::Task<SetupBuild>(container::Ref ref, models::PatchClashConfig effectivePatch,
                                        models::SetupState state)>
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

  // ---- what the profile operations ask of the interface and the network ----
  // The request helper that downloads subscriptions.
  common::Request* request = nullptr;
  // Pops the root navigator to its first route.
  std::function<void()> popToFirstRoute;
  // Shows an input dialog; the entered text, or none when it is dismissed.
  std::function<QCoro::Task<std::optional<std::string>>(TextInputRequest request)> inputText;
  // Asks, obscured, for the secret key of an encrypted profile; none when dismissed.
  std::function<QCoro::Task<std::optional<std::string>>()> askAgeSecretKey;
  // Lets the user pick one file; none without a pick.
  std::function<QCoro::Task<std::optional<PickedFile>>()> pickFile;
  // Lets the user pick an image and reads the first usable QR code text in it; none without a
  // pick; fails with a message when no code qualifies.
  std::function<QCoro::Task<std::optional<std::string>>()> pickQrCodeText;
  // Shows what a download changes in a script and asks whether to replace its text; true
  // replaces. Without it such a change is refused.
  std::function<QCoro::Task<bool>(ScriptChange change)> confirmScriptChange;

  // Where credentials live (the WebDAV password): never the configuration document.
  securestore::SecureStore* secrets = nullptr;

  // ---- what the application update asks of the platform and the interface ----
  // The directory of update downloads ("update" in the cache directory); throws when the
  // cache directory is not available.
  std::function<QString()> updateDir;
  // Deletes the update directory (a folder or a file); failures are logged.
  std::function<void()> clearUpdateDownloads;
  // "New version found" with the release's notes: true, false, or none when dismissed.
  std::function<QCoro::Task<std::optional<bool>>(UpdateOffer offer)> offerUpdate;
  // true, false, or none when dismissed.
  std::function<QCoro::Task<std::optional<bool>>(ConfirmRequest request)> confirm;
  // A message dialog with one button; ends when it closes.
  std::function<QCoro::Task<void>(std::string title, std::string message)> showMessage;
  // A banner; a tap on it runs `onTap` when one is given.
  std::function<void(std::string text, brisel::BannerLevel level, std::function<void()> onTap)> showBanner;
  // Wipes everything the application keeps (preferences, the data directory, the caches, the
  // secure-storage entries); the process's own is common::clearAppData().
  std::function<QCoro::Task<void>()> resetAppData;
};

// Where the process environment's runAfterFrame waits for a drawn frame: the shell installs
// its window's frames while it stands; without one, callbacks run on the next turn. Ending
// the subscription takes the installed scheduler back out.
using AfterFrameScheduler = std::function<void(std::function<void()>)>;
Subscription installAfterFrameScheduler(AfterFrameScheduler scheduler);
// Runs `callback` after the installed scheduler's next frame, or on the next turn without one.
void runAfterNextFrame(std::function<void()> callback);

// The process's environment: the global state, the process-wide coalescers and preferences,
// the platform's paths and operations, and the configuration build.
std::shared_ptr<const ActionEnvironment> processActionEnvironment();
// Gives `environment` the process's configuration build: the setup state read from the
// container's database and the configuration made from the profile's document, in the data
// directory and global state of the container's own environment.
void wireSetupBuild(ActionEnvironment& environment);

// The environment of the actions in this container.
extern const container::Provider<std::shared_ptr<const ActionEnvironment>> actionEnvironmentProvider;

// The assets folder: $KORVEL_ASSETS_DIR when set, else "assets" beside the executable.
QString defaultAssetsDir();

}  // namespace korvel::providers
