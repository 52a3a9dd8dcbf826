#include "korvel_app/providers/actions/geo_resource.h"

#include <QString>
#include <QUrl>

#include "korvel_app/core/interface.h"
#include "korvel_app/models/clash_config.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/global_state.h"
#include "platform/base/redact.h"
#include "platform/records/enums.h"

namespace korvel::providers {

namespace {

using common::localizedText;

std::string nameOf(GeoResource resource) { return std::string(records::enumName(resource)); }

bool isUrl(const std::string& text) {
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  const QString scheme = url.scheme();
  return url.isValid() && !url.host().isEmpty() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp"));
}

}  // namespace

std::string geoResourceFileName(GeoResource resource) {
  switch (resource) {
    case GeoResource::MMDB:
      return "GEOIP.metadb";
    case GeoResource::ASN:
      return "ASN.mmdb";
    case GeoResource::GEOIP:
      return "GEOIP.dat";
    case GeoResource::GEOSITE:
      return "GEOSITE.dat";
  }
  return {};
}

std::string geoResourceUpdateKey(GeoResource resource) { return "geo_resource_" + nameOf(resource); }

const container::NotifierProvider<GeoResourceAction> geoResourceActionProvider("geoResourceActionProvider");

GeoResourceAction::GeoResourceAction() : GeoResourceAction(GeoResourceEnvironment{}) {}

GeoResourceAction::GeoResourceAction(GeoResourceEnvironment environment)
    : _state(std::make_shared<Updates>(Updates{std::move(environment), {}, {}})) {}

void GeoResourceAction::build() {
  const container::MountedFlag alive = mountedFlag();
  GlobalState* state = ref().read(actionEnvironmentProvider)->state;
  GeoResourceEnvironment& environment = _state->environment;
  environment.beginUpdating = [this, alive](const std::string& key) {
    if (!alive) return 0;
    return static_cast<int>(ref().read(updatingKeysProvider.notifier())->begin(key, models::UpdatingScope::core));
  };
  environment.endUpdating = [this, alive](const std::string& key, int token) {
    if (alive) ref().read(updatingKeysProvider.notifier())->end(key, token);
  };
  environment.showBanner = [state](const std::string& text, bool isError) {
    if (!state) return;
    if (isError) {
      state->showErrorBanner(text);
    } else {
      state->showInfoBanner(text);
    }
  };
  environment.updatePatchClashConfig = [this, alive](const GeoResourceEnvironment::PatchUpdate& update) {
    if (alive) ref().read(patchClashConfigProvider.notifier())->updateState(update);
  };
  environment.core = ref().read(coreHandlerProvider).get();
  if (state) environment.texts = state->texts();
  // Updates in flight report through the connection; once it is gone they never will.
  ref().listen(coreStatusProvider, [this](const models::CoreStatus& status) {
    if (status != models::CoreStatus::connected) forgetUpdates();
  });
}

void GeoResourceAction::forgetUpdates() {
  _state->pendingAnnouncements.clear();
  _state->updateTokens.clear();
}

void GeoResourceAction::updateUrl(GeoResource resource, const std::string& newUrl) {
  if (!isUrl(newUrl)) throw models::ArgumentError("newUrl", "Not a valid URL", redactedUrl(newUrl));
  _state->environment.updatePatchClashConfig([resource, newUrl](const models::PatchClashConfig& current) {
    auto entries = current.geoXUrl.toVector();
    bool replaced = false;
    for (auto& [key, url] : entries) {
      if (key == resource) {
        url = newUrl;
        replaced = true;
      }
    }
    if (!replaced) entries.emplace_back(resource, newUrl);
    models::PatchClashConfig next = current;
    next.geoXUrl = Map<GeoResource, std::string>(std::move(entries));
    return next;
  });
}

int GeoResourceAction::Updates::beginUpdate(GeoResource resource) {
  if (auto held = updateTokens.find(resource); held != updateTokens.end()) return held->second;
  const int token = environment.beginUpdating(geoResourceUpdateKey(resource));
  updateTokens[resource] = token;
  return token;
}

void GeoResourceAction::Updates::endUpdate(GeoResource resource, std::optional<int> token) {
  const auto held = updateTokens.find(resource);
  if (held == updateTokens.end() || (token && *token != held->second)) return;
  const int heldToken = held->second;
  updateTokens.erase(held);
  environment.endUpdating(geoResourceUpdateKey(resource), heldToken);
}

int GeoResourceAction::beginUpdate(GeoResource resource) { return _state->beginUpdate(resource); }

void GeoResourceAction::endUpdate(GeoResource resource, std::optional<int> token) {
  _state->endUpdate(resource, token);
}

QCoro::Task<> GeoResourceAction::update(GeoResource resource, bool announceSuccess) {
  return _update(_state, resource, announceSuccess);
}

QCoro::Task<> GeoResourceAction::_update(std::shared_ptr<Updates> state, GeoResource resource, bool announceSuccess) {
  std::optional<bool> earlier;
  if (auto it = state->pendingAnnouncements.find(resource); it != state->pendingAnnouncements.end()) {
    earlier = it->second;
  }
  state->pendingAnnouncements[resource] = announceSuccess;
  const bool tookMark = !state->updateTokens.contains(resource);
  const int token = state->beginUpdate(resource);
  std::exception_ptr failure;
  try {
    co_await state->environment.core->updateGeoData(nameOf(resource));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  if (earlier) {
    state->pendingAnnouncements[resource] = *earlier;
  } else {
    state->pendingAnnouncements.erase(resource);
  }
  if (tookMark) state->endUpdate(resource, token);
  std::rethrow_exception(failure);
}

void GeoResourceAction::onGeoUpdate(const std::string& type, bool updating, bool skipped,
                                        const std::optional<std::string>& error) {
  const GeoResource resource = models::parseGeoResource(QString::fromStdString(type).toLower().toStdString());
  if (updating) {
    // Updates the core starts by itself show as running too.
    _state->beginUpdate(resource);
    return;
  }
  auto& environment = _state->environment;
  std::optional<bool> announce;
  if (auto it = _state->pendingAnnouncements.find(resource); it != _state->pendingAnnouncements.end()) {
    announce = it->second;
    _state->pendingAnnouncements.erase(it);
  }
  const std::string name = nameOf(resource);
  if (announce && error && !error->empty()) {
    environment.showBanner(*error, true);
  } else if (announce == true) {
    environment.showBanner(skipped ? localizedText(environment.texts, "geoSkipped", {name}, name + " is already up to date")
                                   : localizedText(environment.texts, "geoUpdated", {name}, name + " updated"),
                           false);
  }
  _state->endUpdate(resource, std::nullopt);
}

}  // namespace korvel::providers
