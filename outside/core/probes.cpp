// The route and the probes. This core carries no traffic through proxies: a probe whose route
// ends in DIRECT is made directly, and one that would leave through a proxy says it cannot.

#include <QDateTime>
#include <QJsonArray>
#include <map>
#include <memory>
#include <set>

#include "outside/core/profile.h"
#include "outside/core/remote_impl.h"

namespace korvel::outside::detail {

namespace {

constexpr qint64 kMaxProbeBody = 64 * 1024;
constexpr qint64 kDefaultProbeTimeoutMs = 5000;
constexpr qint64 kMaxProbeTimeoutMs = 60'000;
constexpr qsizetype kMaxTargets = 64;
constexpr qsizetype kMaxRoutes = 1024;
constexpr qsizetype kMaxRegionLength = 16;
const QString kDirect = QStringLiteral("DIRECT");

// The route: one epoch per run of the core, and a version raised whenever the configuration or
// a group's choice changes, read from the profile's revision.
struct Route {
  qint64 epoch = QDateTime::currentMSecsSinceEpoch();
  qint64 version = 0;
  std::uint64_t revision = 0;  // the profile's, as of `version`
  bool watched = false;
};

Route& route() {
  static Route state;
  return state;
}

QJsonObject snapshot(const Profile& profile) {
  Route& state = route();
  if (state.version == 0 || profile.revision() != state.revision) {
    state.revision = profile.revision();
    ++state.version;
  }
  return QJsonObject{{"core-epoch", state.epoch}, {"route-version", state.version}};
}

// The proxies a request for `target` passes, the one that carries it first ("" is the current
// route, which for this core is DIRECT); nothing for a name it does not know.
std::optional<QStringList> chainOf(const Profile& profile, const QString& target) {
  if (target.isEmpty()) return QStringList{kDirect};
  const auto exit = profile.resolve(target);
  if (!exit) return std::nullopt;
  QStringList chain{target};
  const QJsonObject proxies = profile.proxiesData().value(QLatin1String("proxies")).toObject();
  QString current = target;
  while (current != *exit && chain.size() < 64) {
    current = proxies.value(current).toObject().value(QLatin1String("now")).toString();
    if (current.isEmpty()) break;
    chain.prepend(current);
  }
  if (chain.first() != *exit) chain.prepend(*exit);
  return chain;
}

QString exitOf(const Profile& profile, const QString& name) {
  if (name.isEmpty()) return kDirect;
  return profile.resolve(name).value_or(QString());
}

// Why a route that does not end in DIRECT cannot be probed here.
QString cannotCarry(const QString& exit) {
  if (exit == QLatin1String("REJECT")) return QStringLiteral("the route ends in REJECT");
  return "this core cannot carry traffic through " + exit;
}

RemoteAnswer unknownTarget(const QString& target) {
  return failure(QStringLiteral("proxy_not_found"), "no proxy or proxy group is named " + target);
}

qint64 probeTimeoutOf(const QJsonObject& args) {
  const qint64 timeout = args.value(QLatin1String("timeout")).toInteger();
  return timeout > 0 ? std::min(timeout, kMaxProbeTimeoutMs) : kDefaultProbeTimeoutMs;
}

QJsonObject hit(const QUrl& url, const QString& proxy, const QString& exit) {
  return QJsonObject{{"host", url.host()}, {"proxy", proxy}, {"exit", exit}};
}

RemoteAnswer checkRoutes(const Profile& profile, const QJsonObject& args) {
  const QJsonValue routes = args.value(QLatin1String("routes"));
  if (!routes.isArray() || routes.toArray().size() > kMaxRoutes) {
    return failure(QStringLiteral("invalid_arguments"),
                   QStringLiteral("routes must be a list of at most %1 routes").arg(kMaxRoutes));
  }
  QJsonArray held;
  for (const QJsonValue& routeValue : routes.toArray()) {
    bool holds = routeValue.isArray();
    for (const QJsonValue& hitValue : routeValue.toArray()) {
      const QJsonObject hit = hitValue.toObject();
      holds = holds && exitOf(profile, hit.value(QLatin1String("proxy")).toString()) ==
                           hit.value(QLatin1String("exit")).toString();
    }
    held.append(holds);
  }
  QJsonObject result = snapshot(profile);
  result.insert("held", held);
  return {result, {}, {}, {}};
}

// Several requests at once; `done` runs when the last has ended or been cancelled.
struct Batch {
  std::vector<std::function<void()>> cancels;
  std::vector<std::optional<FetchResult>> results;
  int pending = 0;
  bool ended = false;
};

// Where a request for an IP-information service goes. With KORVEL_CORE_IP_SERVICE_BASE set,
// every one goes to that base instead, with the service's host as the first path segment
// (https://api.ip.sb/geoip → <base>/api.ip.sb/geoip), so that tests reach no public address;
// the answer still names the service asked for.
QUrl ipServiceTarget(const QUrl& service) {
  static const QString base = qEnvironmentVariable("KORVEL_CORE_IP_SERVICE_BASE");
  if (base.isEmpty()) return service;
  QUrl target(base);
  target.setPath(target.path() + '/' + service.host() + service.path());
  target.setQuery(service.query());
  return target;
}

void probeOutboundIp(const CoreView& core, const QJsonObject& args, const Reply& reply) {
  const QString target = args.value(QLatin1String("proxy-name")).toString();
  QList<QUrl> urls;
  for (const QJsonValue& value : args.value(QLatin1String("urls")).toArray()) urls.append(QUrl(value.toString()));
  if (urls.isEmpty() || urls.size() > kMaxTargets ||
      !std::all_of(urls.begin(), urls.end(), [](const QUrl& url) { return isFetchableUrl(url); })) {
    reply(failure(QStringLiteral("invalid_arguments"),
                  QStringLiteral("urls must be 1 to %1 http or https addresses").arg(kMaxTargets)));
    return;
  }
  const auto chain = chainOf(*core.profile, target);
  if (!chain) return reply(unknownTarget(target));
  const QString exit = chain->first();
  QJsonObject result = snapshot(*core.profile);
  result.insert("chains", QJsonArray::fromStringList(*chain));
  if (exit != kDirect) {
    result.insert("error", cannotCarry(exit));
    reply({result, {}, {}, {}});
    return;
  }
  // Every source is asked at once; the first good answer wins and the others are dropped.
  auto batch = std::make_shared<Batch>();
  batch->results.resize(urls.size());
  batch->pending = int(urls.size());
  const FetchOptions options{.maxBytes = kMaxProbeBody, .timeout = std::chrono::milliseconds(probeTimeoutOf(args))};
  for (qsizetype i = 0; i < urls.size(); ++i) {
    const auto done = [batch, i, urls, result, target, exit, reply](FetchResult outcome) {
      --batch->pending;
      if (batch->ended) return;
      if (!outcome.failure) {
        batch->ended = true;
        for (auto& cancel : batch->cancels) cancel();
        QJsonObject answer = result;
        answer.insert("url", urls[i].toString());
        answer.insert("body", QString::fromUtf8(outcome.body));
        answer.insert("delay", outcome.milliseconds);
        answer.insert("hits", QJsonArray{hit(urls[i], target, exit)});
        answer.insert("node-hits", QJsonArray{hit(urls[i], exit, exit)});
        reply({answer, {}, {}, {}});
        return;
      }
      batch->results[std::size_t(i)] = std::move(outcome);
      if (batch->pending > 0) return;
      batch->ended = true;
      // Nobody answered: the call fails with the first source's failure.
      reply(failure(*batch->results.front()->failure));
    };
    batch->cancels.push_back(fetch(ipServiceTarget(urls[i]), options, done));
  }
}

// The addresses that stand for each service; KORVEL_CORE_SERVICE_URLS replaces them all.
std::map<QString, QUrl> serviceUrls() {
  const QString configured = qEnvironmentVariable("KORVEL_CORE_SERVICE_URLS");
  std::map<QString, QUrl> urls;
  if (!configured.isEmpty()) {
    for (const QString& pair : configured.split(',', Qt::SkipEmptyParts)) {
      const qsizetype equals = pair.indexOf('=');
      if (equals > 0) urls[pair.left(equals).trimmed()] = QUrl(pair.mid(equals + 1).trimmed());
    }
    return urls;
  }
  const std::pair<const char*, const char*> kBuiltIn[] = {
      {"google", "https://www.google.com/generate_204"}, {"github", "https://github.com/"},
      {"youtube", "https://www.youtube.com/"},           {"chatgpt", "https://chatgpt.com/"},
      {"claude", "https://claude.ai/"},                  {"gemini", "https://gemini.google.com/"},
      {"netflix", "https://www.netflix.com/"},           {"disney-plus", "https://www.disneyplus.com/"},
      {"prime-video", "https://www.primevideo.com/"},    {"spotify", "https://open.spotify.com/"},
      {"tiktok", "https://www.tiktok.com/"},             {"discord", "https://discord.com/"},
      {"bilibili", "https://www.bilibili.com/"}};
  for (const auto& [name, url] : kBuiltIn) urls[QString::fromLatin1(name)] = QUrl(QString::fromLatin1(url));
  return urls;
}

// The region each service serves this machine from, as the configuration names it
// (KORVEL_CORE_SERVICE_REGIONS, "name=CC,...", "*" for every service). This core does not
// work regions out from the services' answers: without a name there is no region.
QString serviceRegionOf(const QString& name) {
  static const std::map<QString, QString> regions = [] {
    std::map<QString, QString> out;
    for (const QString& pair : qEnvironmentVariable("KORVEL_CORE_SERVICE_REGIONS").split(',', Qt::SkipEmptyParts)) {
      const qsizetype equals = pair.indexOf('=');
      if (equals > 0) out[pair.left(equals).trimmed()] = pair.mid(equals + 1).trimmed().left(kMaxRegionLength);
    }
    return out;
  }();
  if (const auto it = regions.find(name); it != regions.end()) return it->second;
  if (const auto it = regions.find(QStringLiteral("*")); it != regions.end()) return it->second;
  return {};
}

void probeServices(const CoreView& core, const QJsonObject& args, const Reply& reply) {
  const QString target = args.value(QLatin1String("proxy-name")).toString();
  const QJsonArray names = args.value(QLatin1String("names")).toArray();
  if (names.size() > kMaxTargets) {
    reply(failure(QStringLiteral("invalid_arguments"), QStringLiteral("at most %1 names").arg(kMaxTargets)));
    return;
  }
  const auto chain = chainOf(*core.profile, target);
  if (!chain) return reply(unknownTarget(target));
  const QString exit = chain->first();
  const QJsonObject stamp = snapshot(*core.profile);
  const auto urls = serviceUrls();
  auto items = std::make_shared<QJsonArray>();
  auto pending = std::make_shared<int>(1);  // held until every check has started
  const auto settle = [items, pending, reply] {
    if (--*pending == 0) reply({*items, {}, {}, {}});
  };
  const FetchOptions options{.maxBytes = 0, .timeout = std::chrono::milliseconds(probeTimeoutOf(args)),
                             .headersOnly = true};
  for (const QJsonValue& value : names) {
    const QString name = value.toString();
    const auto found = urls.find(name);
    const QUrl url = found == urls.end() ? QUrl() : found->second;
    QJsonObject item = stamp;
    item.insert("name", name);
    item.insert("status", "failed");
    item.insert("region", "");
    item.insert("delay", 0);
    item.insert("chains", QJsonArray::fromStringList(*chain));
    item.insert("checked-at", QDateTime::currentMSecsSinceEpoch());
    item.insert("hits", QJsonArray{hit(url, target, exit)});
    const qsizetype index = items->size();
    items->append(item);
    // An unknown service, or a route this core cannot carry, is no measurement: "failed".
    if (!isFetchableUrl(url) || exit != kDirect) continue;
    ++*pending;
    fetch(url, options, [items, index, settle, region = serviceRegionOf(name)](FetchResult outcome) {
      QJsonObject item = (*items)[index].toObject();
      if (!outcome.failure) {
        item.insert("status", outcome.status < 400 ? "available" : "unavailable");
        item.insert("delay", outcome.milliseconds);
        // A region is only told for a service that answered.
        item.insert("region", region);
      } else {
        item.insert("status", outcome.failure->details.value(QLatin1String("reason")) == QLatin1String("timeout")
                                  ? "timeout"
                                  : "failed");
      }
      item.insert("checked-at", QDateTime::currentMSecsSinceEpoch());
      (*items)[index] = item;
      settle();
    });
  }
  settle();
}

}  // namespace

bool handleProbes(const QString& method, const QJsonObject& args, const CoreView& core, const Reply& reply) {
  if (method == QLatin1String("route.watch")) {
    const QJsonValue watch = args.value(QLatin1String("watch"));
    if (!watch.isBool()) {
      reply(failure(QStringLiteral("invalid_arguments"), QStringLiteral("watch must be true or false")));
      return true;
    }
    const QJsonObject now = snapshot(*core.profile);
    route().watched = watch.toBool();
    reply({now, {}, {}, {}});
  } else if (method == QLatin1String("route.check")) {
    reply(checkRoutes(*core.profile, args));
  } else if (method == QLatin1String("probe.outboundIp")) {
    probeOutboundIp(core, args, reply);
  } else if (method == QLatin1String("probe.services")) {
    probeServices(core, args, reply);
  } else {
    return false;
  }
  return true;
}

}  // namespace korvel::outside::detail

namespace korvel::outside {

void routeMayHaveChanged(const CoreView& core) {
  if (!detail::route().watched) return;
  const qint64 before = detail::route().version;
  const QJsonObject now = detail::snapshot(*core.profile);
  if (detail::route().version != before) core.sendEvent(QStringLiteral("routeChanged"), now);
}

}  // namespace korvel::outside
