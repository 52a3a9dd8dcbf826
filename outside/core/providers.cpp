// Proxy and rule providers, rule sets and geo databases.

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSaveFile>
#include <map>
#include <set>

#include "outside/core/profile.h"
#include "outside/core/remote_impl.h"
#include "outside/core/rule_set.h"
#include "outside/core/share_link.h"

namespace korvel::outside::detail {

namespace {

// Providers and rule sets; geo databases are larger.
constexpr qint64 kMaxContent = qint64{32} << 20;
constexpr qint64 kMaxGeoDatabase = qint64{128} << 20;

std::chrono::milliseconds fetchTimeout() {
  bool ok = false;
  const int value = qEnvironmentVariableIntValue("KORVEL_CORE_FETCH_TIMEOUT_MS", &ok);
  return std::chrono::milliseconds(ok && value > 0 ? value : 30'000);
}

QString isoTime(const QDateTime& time) {
  return (time.isValid() ? time : QDateTime::fromMSecsSinceEpoch(0)).toUTC().toString(Qt::ISODateWithMs);
}

// The file inside `home` that `path` names; nothing when it would leave the home directory.
std::optional<QString> insideHome(const QString& home, const QString& path) {
  const QString full = QDir::cleanPath(QDir(home).filePath(path));
  if (!full.startsWith(home + '/')) return std::nullopt;
  return full;
}

bool writeAtomically(const QString& path, const QByteArray& bytes, QString& why) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    why = "cannot create the folder of " + path;
    return false;
  }
  QSaveFile file(path);
  // Readable by the owner only: a provider's proxies carry their passwords.
  if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      file.write(bytes) != bytes.size() || !file.commit()) {
    why = "cannot write " + path + ": " + file.errorString();
    return false;
  }
  return true;
}

// ---- providers ----

// Content the core will not take; an empty code leaves the choice of code to the caller.
struct ContentError {
  QString code;
  QString message;
};

struct ProviderRef {
  QString type;  // "Proxy" or "Rule"
  QString name;
  QJsonObject definition;

  QString vehicle() const { return definition.value(QLatin1String("type")).toString().toLower(); }
  QString vehicleType() const {
    const QString vehicle = this->vehicle();
    if (vehicle == QLatin1String("http")) return QStringLiteral("HTTP");
    if (vehicle == QLatin1String("file")) return QStringLiteral("File");
    if (vehicle == QLatin1String("inline")) return QStringLiteral("Inline");
    return vehicle.isEmpty() ? vehicle : vehicle.left(1).toUpper() + vehicle.mid(1);
  }
  QString key() const { return type + '\n' + name; }
};

struct ProviderState {
  QJsonObject definition;
  qint64 count = 0;
  QJsonValue subscriptionInfo;
  QDateTime updateAt;  // invalid until the content was first had
};

std::map<QString, ProviderState>& providerStates() {
  static std::map<QString, ProviderState> states;
  return states;
}

std::vector<ProviderRef> providersOf(const QJsonObject& document) {
  std::vector<ProviderRef> providers;
  for (const auto& [key, type] : {std::pair{"proxy-providers", "Proxy"}, std::pair{"rule-providers", "Rule"}}) {
    const QJsonObject section = document.value(QLatin1String(key)).toObject();
    for (auto it = section.begin(); it != section.end(); ++it) {
      providers.push_back({QString::fromLatin1(type), it.key(), it.value().toObject()});
    }
  }
  return providers;
}

std::optional<ProviderRef> findProvider(const QJsonObject& document, const QString& name) {
  for (auto& provider : providersOf(document))
    if (provider.name == name) return provider;
  return std::nullopt;
}

// Where the provider's content lives: the configured path inside the home directory, or a
// file of the core's own for a downloaded provider that names none. Nothing for inline
// providers; `why` tells a path that cannot be used.
std::optional<QString> contentPath(const QString& home, const ProviderRef& provider, QString& why) {
  if (provider.vehicle() == QLatin1String("inline")) return std::nullopt;
  QString path = provider.definition.value(QLatin1String("path")).toString();
  if (path.isEmpty() && provider.vehicle() == QLatin1String("http")) {
    const QByteArray digest = QCryptographicHash::hash(provider.name.toUtf8(), QCryptographicHash::Md5).toHex();
    path = "provider-cache/" + provider.type.toLower() + '-' + QString::fromLatin1(digest) + ".yaml";
  }
  if (path.isEmpty()) {
    why = "provider " + provider.name + " names no path";
    return std::nullopt;
  }
  auto full = insideHome(home, path);
  if (!full) why = "the path of provider " + provider.name + " leaves the home directory";
  return full;
}

// The proxies of a proxy provider's content: a YAML document's "proxies", or share links one
// per line, plain or in base64, as subscriptions also come.
QList<QJsonObject> proxiesOfContent(const QByteArray& bytes) {
  QList<QJsonObject> proxies;
  QString problem = QStringLiteral("no proxies");
  try {
    for (const QJsonValue& proxy : yamlToJson(bytes).toObject().value(QLatin1String("proxies")).toArray())
      if (proxy.toObject().value(QLatin1String("name")).isString()) proxies.append(proxy.toObject());
  } catch (const std::exception& e) {
    problem = QStringLiteral("no readable YAML: ") + QString::fromUtf8(e.what());
  }
  if (!proxies.isEmpty()) return proxies;
  // Lines of links are read as they are: YAML would fold them into one.
  try {
    return decodeShareLinks(QString::fromUtf8(bytes));
  } catch (const ShareLinkError&) {
    throw ContentError{{}, problem};
  }
}

// How many entries the provider's content holds.
qint64 countContent(const ProviderRef& provider, const QByteArray& bytes) {
  if (provider.type == QLatin1String("Rule")) {
    const QString behavior = provider.definition.value(QLatin1String("behavior")).toString().toLower();
    const QJsonValue format = provider.definition.value(QLatin1String("format"));
    try {
      const RuleSet set = parseRuleSet(bytes, format.isString() ? format.toString().toLower() : QStringLiteral("yaml"));
      const qint64 count = set.entries(behavior).size();
      if (count == 0) throw ContentError{QStringLiteral("rule_set_empty"), "no " + behavior + " entries"};
      return count;
    } catch (const RuleSetError& e) {
      throw ContentError{e.code(), QString::fromUtf8(e.what())};
    }
  }
  return proxiesOfContent(bytes).size();
}

qint64 countInline(const ProviderRef& provider) {
  const QJsonArray payload = provider.definition.value(QLatin1String("payload")).toArray();
  if (provider.type == QLatin1String("Proxy")) return payload.size();
  QStringList entries;
  for (const QJsonValue& entry : payload) entries.append(entry.toVariant().toString());
  try {
    return countContent(provider, ruleSetYaml(entries).toUtf8());
  } catch (const ContentError&) {
    return 0;
  }
}

// The state of a provider, first read from its file (or inline payload) when the provider is
// new or its definition changed.
ProviderState& stateOf(const QString& home, const ProviderRef& provider) {
  ProviderState& state = providerStates()[provider.key()];
  if (state.definition == provider.definition && !state.definition.isEmpty()) return state;
  state = ProviderState{provider.definition, 0, QJsonValue::Null, {}};
  if (provider.vehicle() == QLatin1String("inline")) {
    state.count = countInline(provider);
    state.updateAt = QDateTime::currentDateTimeUtc();
    return state;
  }
  QString why;
  const auto path = contentPath(home, provider, why);
  if (!path || !QFileInfo::exists(*path)) return state;
  if (const auto bytes = readBounded(*path, kMaxContent, why)) {
    try {
      state.count = countContent(provider, *bytes);
      state.updateAt = QFileInfo(*path).lastModified();
    } catch (const ContentError&) {
      // A file that holds nothing usable counts as never loaded.
    }
  }
  return state;
}

QJsonObject describe(const QString& home, const ProviderRef& provider) {
  const ProviderState& state = stateOf(home, provider);
  QString why;
  const auto path = contentPath(home, provider, why);
  return QJsonObject{{"name", provider.name},
                     {"type", provider.type},
                     {"path", path ? QJsonValue(*path) : QJsonValue::Null},
                     {"count", state.count},
                     {"subscription-info", state.subscriptionInfo},
                     {"vehicle-type", provider.vehicleType()},
                     {"update-at", isoTime(state.updateAt)}};
}

// "upload=1; download=2; total=3; expire=4" in the capitalised keys of the core's answers.
QJsonValue subscriptionInfoOf(const QByteArray& header) {
  if (header.isEmpty()) return QJsonValue::Null;
  QJsonObject info{{"Upload", 0}, {"Download", 0}, {"Total", 0}, {"Expire", 0}};
  for (const QByteArray& part : header.split(';')) {
    const qsizetype equals = part.indexOf('=');
    if (equals < 0) continue;
    QString key = QString::fromLatin1(part.left(equals).trimmed().toLower());
    bool ok = false;
    const qint64 value = part.mid(equals + 1).trimmed().toLongLong(&ok);
    if (!ok || key.isEmpty()) continue;
    key[0] = key[0].toUpper();
    if (info.contains(key)) info.insert(key, value);
  }
  return info;
}

// Takes new content: counts it, writes it where the provider keeps it, and marks it updated.
std::optional<ContentError> takeContent(const QString& home, const ProviderRef& provider, const QByteArray& bytes,
                                        QJsonValue subscriptionInfo) {
  ProviderState& state = stateOf(home, provider);
  qint64 count = 0;
  try {
    count = countContent(provider, bytes);
  } catch (const ContentError& e) {
    return e;
  }
  QString why;
  if (const auto path = contentPath(home, provider, why)) {
    if (!writeAtomically(*path, bytes, why)) return ContentError{QStringLiteral("invalid_arguments"), why};
  }
  state.count = count;
  state.updateAt = QDateTime::currentDateTimeUtc();
  if (!subscriptionInfo.isNull()) state.subscriptionInfo = subscriptionInfo;
  return std::nullopt;
}

// Fetches an http provider's content and takes it; `done` gets the failure, or nothing and the
// content.
void download(const QString& home, const ProviderRef& provider,
              std::function<void(const std::optional<RemoteAnswer>&, const QByteArray&)> done) {
  const QString via = provider.definition.value(QLatin1String("proxy")).toString();
  if (!via.isEmpty() && via != QLatin1String("DIRECT")) {
    // Fetching it directly would bypass the proxy the user chose for it.
    done(failure(QStringLiteral("unsupported"),
                 "this core cannot fetch provider " + provider.name + " through proxy " + via),
         {});
    return;
  }
  const QUrl url(provider.definition.value(QLatin1String("url")).toString());
  if (!isFetchableUrl(url)) {
    done(failure(QStringLiteral("invalid_arguments"), "provider " + provider.name + " has no http or https url"), {});
    return;
  }
  fetch(url, {.maxBytes = kMaxContent, .timeout = fetchTimeout()}, [home, provider, url, done](FetchResult result) {
    if (result.failure) {
      done(failure(*result.failure), {});
      return;
    }
    const QJsonValue info =
        provider.type == QLatin1String("Proxy") ? subscriptionInfoOf(result.subscriptionUserInfo) : QJsonValue::Null;
    const auto refusal = takeContent(home, provider, result.body, info);
    if (!refusal) {
      done(std::nullopt, result.body);
    } else if (refusal->code.isEmpty()) {
      done(failure(QStringLiteral("request_bad_response"),
                   "the answer of " + hostOf(url) + " is no provider content: " + refusal->message,
                   QJsonObject{{"reason", "content"}}),
           {});
    } else {
      done(failure(refusal->code, provider.name + ": " + refusal->message), {});
    }
  });
}

QList<QJsonObject> providedProxies(const ProviderRef& provider, const QList<QJsonObject>& content);

// The groups that use a proxy provider follow what it took.
void announceProxies(const CoreView& core, const ProviderRef& provider, const QList<QJsonObject>& content) {
  if (provider.type != QLatin1String("Proxy") || !core.providerReloaded) return;
  try {
    core.providerReloaded(provider.name, providedProxies(provider, content));
  } catch (const ProfileError&) {
    // Filters that do not compile refused the configuration before; nothing changes.
  }
}

void announceContent(const CoreView& core, const ProviderRef& provider, const QByteArray& bytes) {
  if (provider.type != QLatin1String("Proxy")) return;
  try {
    announceProxies(core, provider, proxiesOfContent(bytes));
  } catch (const ContentError&) {
  }
}

void updateProvider(const CoreView& core, const ProviderRef& provider, const Reply& reply) {
  const QString& home = *core.home;
  QString why;
  if (provider.vehicle() == QLatin1String("inline")) {
    ProviderState& state = stateOf(home, provider);
    state.count = countInline(provider);
    state.updateAt = QDateTime::currentDateTimeUtc();
    QList<QJsonObject> payload;
    for (const QJsonValue& proxy : provider.definition.value(QLatin1String("payload")).toArray())
      if (proxy.toObject().value(QLatin1String("name")).isString()) payload.append(proxy.toObject());
    announceProxies(core, provider, payload);
    reply({});
    return;
  }
  const auto path = contentPath(home, provider, why);
  if (!path) {
    reply(failure(QStringLiteral("invalid_arguments"), why));
    return;
  }
  if (provider.vehicle() == QLatin1String("file")) {
    const auto bytes = readBounded(*path, kMaxContent, why);
    if (!bytes) {
      reply(failure(QStringLiteral("invalid_arguments"), why));
      return;
    }
    const auto refusal = takeContent(home, provider, *bytes, QJsonValue::Null);
    if (!refusal) announceContent(core, provider, *bytes);
    reply(refusal ? failure(refusal->code.isEmpty() ? QStringLiteral("invalid_arguments") : refusal->code,
                            provider.name + ": " + refusal->message)
                  : RemoteAnswer{});
    return;
  }
  download(home, provider, [core, provider, reply](const std::optional<RemoteAnswer>& refusal, const QByteArray& bytes) {
    if (!refusal) announceContent(core, provider, bytes);
    reply(refusal.value_or(RemoteAnswer{}));
  });
}

// ---- rule sets ----

void compileRuleSet(const CoreView& core, const QJsonObject& args, const Reply& reply) {
  const QString name = args.value(QLatin1String("name")).toString();
  if (name.isEmpty() || name.contains('/') || name.contains('\\') || name == QLatin1String(".") ||
      name == QLatin1String("..")) {
    reply(failure(QStringLiteral("invalid_arguments"), "not a file name: " + name));
    return;
  }
  const QString path = QDir(*core.home).filePath(QStringLiteral("providers/rules/") + name);
  const auto answer = [path](const QByteArray& bytes, bool write) -> RemoteAnswer {
    try {
      const RuleSet set = parseRuleSet(bytes);
      const QString behavior = set.behavior();
      QString why;
      if (write && !writeAtomically(path, bytes, why)) return failure(QStringLiteral("invalid_arguments"), why);
      // Domain and IP-range sets are also kept compiled, beside the file, for the provider that
      // reads them in that form.
      if (set.format != QLatin1String("mrs") && behavior != QLatin1String("classical") &&
          !writeAtomically(path + QStringLiteral(".mrs"), compileRuleSetEntries(behavior, set.entries(behavior)), why)) {
        return failure(QStringLiteral("invalid_arguments"), why);
      }
      return {QJsonObject{{"behavior", behavior}, {"format", set.format}}, {}, {}, {}};
    } catch (const RuleSetError& e) {
      return failure(e.code(), QString::fromUtf8(e.what()));
    }
  };
  const QString address = args.value(QLatin1String("url")).toString();
  if (address.isEmpty()) {
    QString why;
    const auto bytes = readBounded(path, kMaxContent, why);
    reply(bytes ? answer(*bytes, false) : failure(QStringLiteral("invalid_arguments"), why));
    return;
  }
  const QUrl url(address);
  if (!isFetchableUrl(url)) {
    reply(failure(QStringLiteral("invalid_arguments"), QStringLiteral("not an http or https url")));
    return;
  }
  // The file is replaced only by content that reads as a rule set.
  fetch(url, {.maxBytes = kMaxContent, .timeout = fetchTimeout()}, [answer, reply](FetchResult result) {
    reply(result.failure ? failure(*result.failure) : answer(result.body, true));
  });
}

RemoteAnswer dumpRuleSet(const CoreView& core, const QJsonObject& args) {
  const QString path = args.value(QLatin1String("path")).toString();
  const auto inside = QDir::isAbsolutePath(path) ? insideHome(*core.home, path) : std::nullopt;
  if (!inside) return failure(QStringLiteral("invalid_arguments"), "not a file in the home directory: " + path);
  QString why;
  const auto bytes = readBounded(*inside, kMaxContent, why);
  if (!bytes) return failure(QStringLiteral("invalid_arguments"), why);
  try {
    const RuleSet set = parseRuleSet(*bytes);
    return {ruleSetYaml(set.entries(set.behavior())), {}, {}, {}};
  } catch (const RuleSetError& e) {
    return failure(e.code(), QString::fromUtf8(e.what()));
  }
}

// ---- geo databases ----

struct GeoDatabase {
  const char* type;
  const char* urlKey;
  const char* file;
};
constexpr GeoDatabase kGeoDatabases[] = {{"MMDB", "mmdb", "GEOIP.metadb"},
                                         {"ASN", "asn", "ASN.mmdb"},
                                         {"GEOIP", "geoip", "GEOIP.dat"},
                                         {"GEOSITE", "geosite", "GEOSITE.dat"}};

std::set<QString>& geoUpdatesRunning() {
  static std::set<QString> running;
  return running;
}

// A MaxMind database carries its metadata marker near its end; the .dat files have no such mark.
std::optional<QString> checkGeoDatabase(const GeoDatabase& database, const QByteArray& bytes) {
  if (bytes.isEmpty()) return QStringLiteral("the download is empty");
  if (QByteArray(database.file).endsWith(".dat")) return std::nullopt;
  static const QByteArray kMarker("\xab\xcd\xefMaxMind.com");
  if (bytes.right(128 * 1024).contains(kMarker)) return std::nullopt;
  return QStringLiteral("the download is no MaxMind database");
}

void updateGeoData(const CoreView& core, const QJsonObject& args, const Reply& reply) {
  const QString type = args.value(QLatin1String("type")).toString();
  const GeoDatabase* database = nullptr;
  for (const auto& candidate : kGeoDatabases)
    if (type.compare(QLatin1String(candidate.type), Qt::CaseInsensitive) == 0) database = &candidate;
  if (!database) {
    reply(failure(QStringLiteral("invalid_arguments"), "unknown geo database: " + type));
    return;
  }
  const auto urlOf = [database](const QJsonObject& object) {
    return object.value(QLatin1String("geox-url")).toObject().value(QLatin1String(database->urlKey)).toString();
  };
  QString address = urlOf(*core.settings);
  if (address.isEmpty()) address = urlOf(core.profile->document());
  const QUrl url(address);
  if (!isFetchableUrl(url)) {
    reply(failure(QStringLiteral("invalid_arguments"),
                  QStringLiteral("no http or https address is set for ") + database->type));
    return;
  }
  const QString name = QString::fromLatin1(database->type);
  reply({});
  if (!geoUpdatesRunning().insert(name).second) return;  // the running one reports for both
  core.sendEvent(QStringLiteral("geoUpdate"), QJsonObject{{"type", name}, {"updating", true}});
  const QString path = QDir(*core.home).filePath(QString::fromLatin1(database->file));
  // Databases are large: they get four times the time of a provider.
  const FetchOptions options{.maxBytes = kMaxGeoDatabase, .timeout = 4 * fetchTimeout()};
  fetch(url, options, [core, database, name, path](FetchResult result) {
    geoUpdatesRunning().erase(name);
    QJsonObject outcome{{"type", name}, {"updating", false}, {"skipped", false}};
    std::optional<QString> error = result.failure ? std::optional(result.failure->message)
                                                  : checkGeoDatabase(*database, result.body);
    QFile current(path);
    if (!error && current.size() == result.body.size() && current.open(QIODevice::ReadOnly) &&
        current.readAll() == result.body) {
      outcome.insert("skipped", true);
    } else if (QString why; !error && !writeAtomically(path, result.body, why)) {
      error = why;
    }
    if (error) outcome.insert("error", *error);
    core.sendEvent(QStringLiteral("geoUpdate"), outcome);
  });
}

// The proxies of a provider's content as its options leave them: "override" sets fields of
// every proxy ("additional-prefix" and "additional-suffix" around its name, "proxy-name"
// renames by pattern) and the filters drop what they do not pass.
QList<QJsonObject> providedProxies(const ProviderRef& provider, const QList<QJsonObject>& content) {
  const MemberFilter filter(provider.definition, "proxy provider " + provider.name);
  const QJsonObject override = provider.definition.value(QLatin1String("override")).toObject();
  QList<QJsonObject> proxies;
  for (QJsonObject proxy : content) {
    QString name = proxy.value(QLatin1String("name")).toString();
    for (auto it = override.begin(); it != override.end(); ++it) {
      if (it.key() == QLatin1String("proxy-name")) {
        for (const QJsonValue& rename : it.value().toArray()) {
          const QRegularExpression pattern(rename.toObject().value(QLatin1String("pattern")).toString());
          if (pattern.isValid()) name.replace(pattern, rename.toObject().value(QLatin1String("target")).toString());
        }
      } else if (it.key() != QLatin1String("additional-prefix") && it.key() != QLatin1String("additional-suffix")) {
        proxy.insert(it.key(), it.value());
      }
    }
    name = override.value(QLatin1String("additional-prefix")).toString() + name +
           override.value(QLatin1String("additional-suffix")).toString();
    proxy.insert("name", name);
    if (filter.passes(name, proxy.value(QLatin1String("type")).toString())) proxies.append(proxy);
  }
  return proxies;
}

}  // namespace

bool handleProviders(const QString& method, const QJsonObject& args, const CoreView& core, const Reply& reply) {
  static const QStringList kMethods = {"provider.list", "provider.get",   "provider.update", "provider.sideLoad",
                                       "ruleSet.dump",  "ruleSet.compile", "geo.update"};
  if (!kMethods.contains(method)) return false;
  if (core.home->isEmpty()) {
    reply(failure(QStringLiteral("not_initialized"), QStringLiteral("core.init has not been called")));
    return true;
  }
  const QJsonObject& document = core.profile->document();
  const QString name = args.value(QLatin1String("name")).toString();
  if (method == QLatin1String("provider.list")) {
    QJsonArray list;
    for (const auto& provider : providersOf(document)) list.append(describe(*core.home, provider));
    reply({list, {}, {}, {}});
  } else if (method == QLatin1String("provider.get")) {
    const auto provider = findProvider(document, name);
    reply({provider ? QJsonValue(describe(*core.home, *provider)) : QJsonValue::Null, {}, {}, {}});
  } else if (method == QLatin1String("provider.update") || method == QLatin1String("provider.sideLoad")) {
    const auto provider = findProvider(document, name);
    if (!provider) {
      reply(failure(QStringLiteral("invalid_arguments"), "no provider is named " + name));
    } else if (method == QLatin1String("provider.update")) {
      updateProvider(core, *provider, reply);
    } else {
      const QByteArray data = args.value(QLatin1String("data")).toString().toUtf8();
      if (data.size() > kMaxContent) {
        reply(failure(QStringLiteral("invalid_arguments"),
                      QStringLiteral("the content is larger than %1 bytes").arg(kMaxContent)));
        return true;
      }
      const auto refusal = takeContent(*core.home, *provider, data, QJsonValue::Null);
      if (!refusal) announceContent(core, *provider, data);
      reply(refusal ? failure(refusal->code.isEmpty() ? QStringLiteral("invalid_arguments") : refusal->code,
                              name + ": " + refusal->message)
                    : RemoteAnswer{});
    }
  } else if (method == QLatin1String("ruleSet.dump")) {
    reply(dumpRuleSet(core, args));
  } else if (method == QLatin1String("ruleSet.compile")) {
    compileRuleSet(core, args, reply);
  } else {
    updateGeoData(core, args, reply);
  }
  return true;
}

}  // namespace korvel::outside::detail

namespace korvel::outside {

void loadProviders(const QString& home, const QJsonObject& document, std::function<void(LoadedProviders)> done) {
  using namespace detail;
  auto loaded = std::make_shared<LoadedProviders>();
  auto pending = std::make_shared<int>(1);  // held until every provider has started
  const auto settle = [loaded, pending, done] {
    if (--*pending == 0) done(std::move(*loaded));
  };
  const auto take = [loaded](const ProviderRef& provider, const QByteArray& bytes) {
    try {
      loaded->proxies[provider.name] = providedProxies(provider, proxiesOfContent(bytes));
    } catch (const ContentError& e) {
      loaded->problems << "proxy provider " + provider.name + ": " + e.message;
    } catch (const ProfileError& e) {
      loaded->refusal = QString::fromUtf8(e.what());
    }
  };
  for (const ProviderRef& provider : providersOf(document)) {
    if (loaded->refusal) continue;
    if (provider.type != QLatin1String("Proxy")) {
      // A rule provider without its copy is fetched as a real core does before it matches.
      QString why;
      const auto path = contentPath(home, provider, why);
      if (provider.vehicle() != QLatin1String("http") || !path || QFileInfo::exists(*path)) continue;
      ++*pending;
      download(home, provider, [loaded, provider, settle](const std::optional<RemoteAnswer>& refusal, const QByteArray&) {
        if (refusal) loaded->problems << "rule provider " + provider.name + ": " + refusal->errorMessage;
        settle();
      });
      continue;
    }
    if (provider.vehicle() == QLatin1String("inline")) {
      QList<QJsonObject> payload;
      for (const QJsonValue& proxy : provider.definition.value(QLatin1String("payload")).toArray())
        if (proxy.toObject().value(QLatin1String("name")).isString()) payload.append(proxy.toObject());
      try {
        loaded->proxies[provider.name] = providedProxies(provider, payload);
      } catch (const ProfileError& e) {
        loaded->refusal = QString::fromUtf8(e.what());
      }
      continue;
    }
    QString why;
    const auto path = contentPath(home, provider, why);
    if (!path) {
      loaded->problems << "proxy provider " + provider.name + ": " + why;
      continue;
    }
    // A file of its own, or the copy an http provider keeps, is what the core starts with.
    if (provider.vehicle() != QLatin1String("http") || QFileInfo::exists(*path)) {
      if (const auto bytes = readBounded(*path, kMaxContent, why)) {
        take(provider, *bytes);
      } else {
        loaded->problems << "proxy provider " + provider.name + ": " + why;
      }
      continue;
    }
    ++*pending;
    download(home, provider, [loaded, provider, take, settle](const std::optional<RemoteAnswer>& refusal,
                                                             const QByteArray& bytes) {
      if (refusal) {
        loaded->problems << "proxy provider " + provider.name + ": " + refusal->errorMessage;
      } else {
        take(provider, bytes);
      }
      settle();
    });
  }
  settle();
}

}  // namespace korvel::outside
