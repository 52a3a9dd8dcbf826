#pragma once

// The four geo databases of the core: changing where each is downloaded from, asking the core
// to update one, and what the user is told when the core reports the outcome.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/common/localized_text.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/providers/action.h"

namespace korvel::models {
struct PatchClashConfig;
}
namespace korvel::core {
class CoreHandlerInterface;
}

namespace korvel::providers {

using models::GeoResource;

// The database's file in the data directory ("GEOIP.metadb", "ASN.mmdb", "GEOIP.dat",
// "GEOSITE.dat").
std::string geoResourceFileName(GeoResource resource);
// The key of its updating mark: "geo_resource_" and the resource's name.
std::string geoResourceUpdateKey(GeoResource resource);

// What the action needs of the application state and views.
struct GeoResourceEnvironment {
  using PatchUpdate = std::function<models::PatchClashConfig(const models::PatchClashConfig&)>;

  // Takes the updating mark of a key in the scope of the core connection; its token.
  std::function<int(const std::string& key)> beginUpdating;
  // Releases the mark when `token` is still the key's.
  std::function<void(const std::string& key, int token)> endUpdating;
  // Shows (and logs) a banner.
  std::function<void(const std::string& text, bool isError)> showBanner;
  // Replaces the stored patch configuration with the builder's result.
  std::function<void(const PatchUpdate& build)> updatePatchClashConfig;
  // The core the updates are asked of.
  core::CoreHandlerInterface* core = nullptr;
  common::TextLookup texts;
};

// Stores changed download addresses and reports the outcome of updates. It remembers which
// updates it started (and whether their success is to be announced) and which updating marks
// it holds, and forgets both when the core's connection is lost. Event-loop thread only.
class GeoResourceAction : public container::Notifier<void> {
 public:
  // As the container makes it: build() wires it to the application state.
  GeoResourceAction();
  explicit GeoResourceAction(GeoResourceEnvironment environment);
  void build() override;

  // models::ArgumentError "Not a valid URL" (argument "newUrl") unless the address has the
  // scheme http, https or ftp and a host; the configuration is then left as it was.
  void updateUrl(GeoResource resource, const std::string& newUrl);

  // Asks the core to update the database. A failed call restores the earlier announcement
  // and releases a mark that this call took, then fails.
  QCoro::Task<> update(GeoResource resource, bool announceSuccess = true);
  // The token of the mark held for the database, taking one when none is held.
  int beginUpdate(GeoResource resource);
  // Releases the held mark; with a token, only when it is the held one.
  void endUpdate(GeoResource resource, std::optional<int> token = std::nullopt);

  // One "geoUpdate" event of the core. models::ArgumentError "Invalid geo resource"
  // (argument "value") for a type that names no database.
  void onGeoUpdate(const std::string& type, bool updating, bool skipped, const std::optional<std::string>& error);

  // Forgets the announcements and the marks it holds (their updates will not report back).
  void forgetUpdates();

 private:
  // Shared with updates in flight, which may end after the action is gone.
  struct Updates {
    GeoResourceEnvironment environment;
    std::map<GeoResource, bool> pendingAnnouncements;
    std::map<GeoResource, int> updateTokens;

    int beginUpdate(GeoResource resource);
    void endUpdate(GeoResource resource, std::optional<int> token);
  };
  static QCoro::Task<> _update(std::shared_ptr<Updates> state, GeoResource resource, bool announceSuccess);

  std::shared_ptr<Updates> _state;
};

}  // namespace korvel::providers
