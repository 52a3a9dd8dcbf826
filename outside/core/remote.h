#pragma once

// The methods that reach outside the core: providers and their updates, rule sets, geo
// databases, the route and the probes. Requests go out directly (this core carries no
// traffic through proxies) and are bounded in size and time. Two environment variables serve
// tests: KORVEL_CORE_FETCH_TIMEOUT_MS, the time limit of provider, rule-set and geo downloads
// (30000 by default), and KORVEL_CORE_SERVICE_URLS, "name=url,..." in place of the built-in
// addresses that "probe.services" checks.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>

namespace korvel::outside {

class Profile;

// What these methods see of the core that runs them; the pointers outlive every request.
struct CoreView {
  const QString* home;          // empty until core.init
  const Profile* profile;       // the running configuration
  const QJsonObject* settings;  // the last config.update
  std::function<void(const QString& type, const QJsonValue& data)> sendEvent;
};

struct RemoteAnswer {
  QJsonValue result;
  std::optional<QString> errorCode;
  QString errorMessage;
  QJsonValue details;
};

// Answers `method` through `reply` (now or later) and returns true, or returns false when the
// method is not one of these.
bool handleRemote(const QString& method, const QJsonObject& args, const CoreView& core,
                  std::function<void(RemoteAnswer)> reply);

}  // namespace korvel::outside
