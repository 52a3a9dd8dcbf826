#pragma once

// The methods that reach outside the core: providers and their updates, rule sets, geo
// databases, the route and the probes. Requests go out directly (this core carries no
// traffic through proxies) and are bounded in size and time. Two environment variables serve
// tests: KORVEL_CORE_FETCH_TIMEOUT_MS, the time limit of provider, rule-set and geo downloads
// (30000 by default), KORVEL_CORE_SERVICE_URLS, "name=url,..." in place of the built-in
// addresses that "probe.services" checks, KORVEL_CORE_SERVICE_REGIONS, "name=CC,..." (or
// "*=CC"), the region that a service which answered reports, and KORVEL_CORE_FETCH_HOSTS,
// "host,...", the only hosts downloads may reach (a download elsewhere fails at once).

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>

namespace korvel::outside {

class Profile;

// What these methods see of the core that runs them; the pointers outlive every request.
struct CoreView {
  const QString* home;          // empty until core.init
  const Profile* profile;       // the running configuration
  const QJsonObject* settings;  // the last config.update
  std::function<void(const QString& type, const QJsonValue& data)> sendEvent;
  // A proxy provider took new content: its proxies, as its options leave them.
  std::function<void(const QString& provider, const QList<QJsonObject>& proxies)> providerReloaded;
};

struct RemoteAnswer {
  QJsonValue result;
  std::optional<QString> errorCode;
  QString errorMessage;
  QJsonValue details;
};

// What the proxy providers of a configuration gave: the proxies of each, why some gave none,
// or why the configuration cannot be run.
struct LoadedProviders {
  std::map<QString, QList<QJsonObject>> proxies;
  QStringList problems;
  std::optional<QString> refusal;
};

// Loads the providers of `document` as the core starts with them: proxy providers inline from
// their payload, file ones from their file, http ones from the copy they keep in the home
// directory, else downloaded; http rule providers without a copy are downloaded. `done` runs
// once, now or later. A provider whose filters do not compile refuses the configuration; one
// that cannot be had (its path leaves the home directory, its file or server gives nothing
// usable) is a problem, and gives no proxies or rules.
void loadProviders(const QString& home, const QJsonObject& document, std::function<void(LoadedProviders)> done);

// Answers `method` through `reply` (now or later) and returns true, or returns false when the
// method is not one of these.
bool handleRemote(const QString& method, const QJsonObject& args, const CoreView& core,
                  std::function<void(RemoteAnswer)> reply);

// The running configuration or a group's choice may have changed: while the application
// watches the route ("route.watch"), it hears "routeChanged" now when the route's version moved.
void routeMayHaveChanged(const CoreView& core);

}  // namespace korvel::outside
