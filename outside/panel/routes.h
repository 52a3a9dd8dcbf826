#pragma once

// The routes the stand-in panel serves, as a table: a method, a path, whether a session is
// needed, and the function that answers. A new route is a row and its function.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QStringList>

#include "outside/panel/accounts.h"
#include "outside/panel/answer.h"

namespace korvel::outside::panel {

class Money;
class Shop;
struct MirrorSettings;

// What the panel publishes before anyone logs in, and what registration then asks for.
struct GuestSettings {
  bool emailVerify = false;
  QString appDescription = QStringLiteral("Korvel stand-in panel");
  // The mail domains registration takes; empty: any.
  QStringList emailSuffixes;
  // The build the version feed offers to older clients, and the platforms it offers it to.
  int offeredBuild = 58;
  QStringList updatePlatforms{QStringLiteral("macos")};
  // The share route offers the client download addresses; off: the service has set none up.
  bool shareLinks = true;
};

struct PanelRequest {
  QByteArray method;
  QString path;
  // The body as a JSON object; empty when it was none.
  QJsonObject body;
  QUrlQuery query;
  // The logged-in account, on routes that need one.
  const Account* account = nullptr;
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  // The peer is on this machine.
  bool fromLoopback = false;

  // A header's value by case-insensitive name, or nothing.
  std::optional<QByteArray> header(const QByteArray& name) const;
};

// What a route works on; `log` takes the lines of the panel's own log (e-mail codes among them).
class Notices;

struct PanelState {
  Accounts& accounts;
  Shop& shop;
  Money& money;
  const Envelope& envelope;
  const GuestSettings& settings;
  QUrl baseUrl;
  std::function<void(const QString&)> log;
  const MirrorSettings& mirrors;
  Notices& notices;
};

struct Route {
  QByteArray method;
  QString path;
  bool needsSession = false;
  std::function<Answer(const PanelRequest&, PanelState&)> answer;
};

const std::vector<Route>& panelRoutes();

// The refusal of a route that needs a session, for a request without a live token.
Answer notLoggedIn(const Envelope& envelope);

}  // namespace korvel::outside::panel
