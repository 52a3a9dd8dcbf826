#include "outside/core/core_server.h"

#include "outside/core/conversions.h"

#include <malloc.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QSaveFile>
#include <QTimer>
#include <cstdio>

#include "outside/core/busy_stream.h"
#include "outside/core/config_methods.h"
#include "outside/core/remote.h"
#include "outside/core/session_methods.h"

namespace korvel::outside {

namespace {

constexpr quint32 kMaxFrame = 64u << 20;
// Answers above this size go to a spill file once the home directory is known.
constexpr qsizetype kSpillAbove = qsizetype{4} << 20;
constexpr std::chrono::milliseconds kDefaultDelayTimeout{5000};

void warn(const QString& text) { std::fprintf(stderr, "KorvelCore: %s\n", qPrintable(text)); }

int levelRank(const QString& level) {
  static const QStringList kLevels = {"debug", "info", "warning", "error"};
  const qsizetype rank = kLevels.indexOf(level);
  return rank < 0 ? 100 : static_cast<int>(rank);  // "silent" and unknown levels show nothing
}

bool isKnownLevel(const QString& level) { return levelRank(level) < 100 || level == QLatin1String("silent"); }

bool isKnownMode(const QString& mode) {
  return mode == QLatin1String("rule") || mode == QLatin1String("global") || mode == QLatin1String("direct");
}

qint64 residentBytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  if (fields.size() < 2) return 0;
  return fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE);
}

QByteArray frame(const QByteArray& payload) {
  QByteArray out(4, '\0');
  const auto length = static_cast<quint32>(payload.size());
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((length >> (8 * i)) & 0xff);
  return out + payload;
}

// The TUN section of a configuration or an update: a stack this core does not know is
// refused; a TUN device it cannot open is said so.
std::optional<QString> checkTun(const QJsonValue& tun, bool& wantsTun) {
  wantsTun = false;
  if (!tun.isObject()) return std::nullopt;
  const QJsonObject object = tun.toObject();
  const QJsonValue stack = object.value(QLatin1String("stack"));
  if (!stack.isNull() && !stack.isUndefined() && !isKnownTunStack(stack.toString())) {
    return "unknown TUN stack: " + stack.toVariant().toString();
  }
  wantsTun = object.value(QLatin1String("enable")).toBool();
  return std::nullopt;
}

}  // namespace

CoreServer::CoreServer(QString socketPath, TestModes modes, QObject* parent)
    : QObject(parent),
      _socketPath(std::move(socketPath)),
      _modes(modes),
      _socket(new QLocalSocket(this)),
      _probe(new DelayProbe(this)),
      _profile(Profile::fromDocument({})) {
  _profile.restoreSelections({}, nullptr);
  if (_modes.busy)
    new BusyStream(
        *_modes.busy, _modes.busyOpen, _modes.busyKinds, _session,
        [this](const QString& type, const QJsonValue& data) { sendEvent(type, data); }, this);
  connect(_socket, &QLocalSocket::readyRead, this, &CoreServer::onReadyRead);
  connect(_socket, &QLocalSocket::disconnected, this, [this] {
    // The application went away: so does the core, unless it dropped the line itself.
    if (!_dropped && !_leaving) {
      _leaving = true;
      QCoreApplication::exit(0);
    }
  });
}

CoreServer::~CoreServer() = default;

void CoreServer::start() {
  _socket->connectToServer(_socketPath);
  if (!_socket->waitForConnected(5000)) {
    warn("cannot connect to " + _socketPath + ": " + _socket->errorString());
    _leaving = true;
    QTimer::singleShot(0, [] { QCoreApplication::exit(2); });
  }
}

// ---- frames ----

void CoreServer::onReadyRead() {
  _input.append(_socket->readAll());
  while (_input.size() >= 4) {
    quint32 length = 0;
    for (int i = 0; i < 4; ++i) length |= quint32(quint8(_input[i])) << (8 * i);
    if (length > kMaxFrame) {
      warn("a frame of " + QString::number(length) + " bytes is over the limit; leaving");
      _leaving = true;
      QCoreApplication::exit(1);
      return;
    }
    if (_input.size() < qsizetype(4 + length)) return;
    const QByteArray payload = _input.mid(4, length);
    _input.remove(0, 4 + length);
    handleFrame(payload);
    if (_dropped) return;
  }
}

void CoreServer::sendFrame(const QByteArray& payload) {
  if (_dropped || _socket->state() != QLocalSocket::ConnectedState) return;
  _socket->write(frame(payload));
}

void CoreServer::handleFrame(const QByteArray& payload) {
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(payload, &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
    warn("dropped a frame that is no JSON object");
    return;
  }
  const QJsonObject request = document.object();
  const QJsonValue id = request.value(QLatin1String("id"));
  if (!id.isString()) {
    warn("dropped a request without an id");
    return;
  }
  if (_modes.dropConnection) {
    _dropped = true;
    _socket->abort();
    return;
  }
  if (_modes.neverAnswer) return;
  const QString method = request.value(QLatin1String("method")).toString();
  const QJsonValue arguments = request.value(QLatin1String("arguments"));
  if (_modes.slow) {
    QTimer::singleShot(*_modes.slow, this, [this, id, method, arguments] { dispatch(id, method, arguments); });
  } else {
    dispatch(id, method, arguments);
  }
}

CoreServer::Answer CoreServer::error(QString code, QString message) {
  return Answer{QJsonValue::Null, std::move(code), std::move(message)};
}

void CoreServer::sendAnswer(const QJsonValue& id, const Answer& answer) {
  QJsonObject response;
  bool isNumber = false;
  const qint64 number = id.toString().toLongLong(&isNumber);
  response.insert("id", _modes.numericIds && isNumber ? QJsonValue(number) : id);
  if (answer.errorCode) {
    response.insert("error", QJsonObject{{"code", *answer.errorCode},
                                         {"message", answer.errorMessage},
                                         {"details", answer.details}});
  } else {
    response.insert("result", answer.result);
  }
  if (_modes.malformedFrames) {
    sendFrame(QByteArrayLiteral("{\"id\": broken"));
    sendFrame(QByteArrayLiteral("[1,2,3]"));
    sendFrame(QByteArrayLiteral("\xff\xfe{}"));
  }
  QByteArray payload = QJsonDocument(response).toJson(QJsonDocument::Compact);
  if (!_home.isEmpty() && (_modes.spill || payload.size() > kSpillAbove)) {
    if (auto path = spill(response)) {
      response = QJsonObject{{"id", response.value("id")}, {"file", *path}};
      payload = QJsonDocument(response).toJson(QJsonDocument::Compact);
    }
  }
  sendFrame(payload);
}

std::optional<QString> CoreServer::spill(const QJsonObject& response) {
  const QString directory = QDir(_home).filePath(QStringLiteral("responses"));
  if (!QDir().mkpath(directory)) {
    warn("cannot create " + directory + "; answering on the socket");
    return std::nullopt;
  }
  QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString path = QDir(directory).filePath(QStringLiteral("response-%1-%2.json")
                                                    .arg(QCoreApplication::applicationPid())
                                                    .arg(++_spillCount));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(response).toJson(QJsonDocument::Compact)) < 0 ||
      !file.commit()) {
    warn("cannot write " + path + ": " + file.errorString() + "; answering on the socket");
    return std::nullopt;
  }
  return path;
}

void CoreServer::sendEvent(const QString& type, const QJsonValue& data) {
  const QJsonObject call{{"method", "message"}, {"arguments", QJsonObject{{"type", type}, {"data", data}}}};
  sendFrame(QJsonDocument(call).toJson(QJsonDocument::Compact));
}

void CoreServer::log(const QString& level, const QString& text) {
  if (!_logging || levelRank(level) < levelRank(_logLevel) || levelRank(level) >= 100) return;
  sendEvent("log", QJsonObject{{"LogLevel", level}, {"Payload", text}});
}

void CoreServer::sendBurst() {
  const QString start = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
  for (int i = 0; i < _modes.burst; ++i) {
    if (i % 2 == 0) {
      sendEvent("log", QJsonObject{{"LogLevel", "info"}, {"Payload", "burst event " + QString::number(i)}});
    } else {
      sendEvent("request", QJsonObject{{"id", "burst-" + QString::number(i)},
                                       {"upload", 0},
                                       {"download", 0},
                                       {"start", start},
                                       {"metadata", QJsonObject{{"network", "tcp"}, {"host", "burst.invalid"}}},
                                       {"chains", QJsonArray{"DIRECT"}},
                                       {"rule", "Match"},
                                       {"rulePayload", ""}});
    }
  }
}

// ---- methods ----

SessionContext CoreServer::sessionContext() {
  return {&_session, [this](const QString& level, const QString& text) { log(level, text); },
          [this] {
            while (_socket->bytesToWrite() > 0 && _socket->waitForBytesWritten(1000)) {
            }
          }};
}

namespace {

// With KORVEL_CORE_CALL_LOG, every method called is appended to that file as one JSON line:
// what an end-to-end test of the application reads back. A selection keeps its arguments,
// which name only a group and a proxy; other arguments can hold profile secrets and are left out.
void logCall(const QString& method, const QJsonValue& arguments) {
  static const QString path = qEnvironmentVariable("KORVEL_CORE_CALL_LOG");
  if (path.isEmpty()) return;
  QFile file(path);
  if (!file.open(QIODevice::Append | QIODevice::WriteOnly)) return;
  QJsonObject line{{"method", method}};
  if (method == QLatin1String("proxy.select")) line.insert(QStringLiteral("arguments"), arguments);
  file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

}  // namespace

void CoreServer::dispatch(const QJsonValue& id, const QString& method, const QJsonValue& arguments) {
  logCall(method, arguments);
  const QJsonObject args = arguments.toObject();
  const auto reply = [this, id](Answer answer) { sendAnswer(id, answer); };
  if (method == QLatin1String("core.init")) {
    const Answer answer = coreInit(args);
    reply(answer);
    if (!answer.errorCode && _modes.burst > 0) sendBurst();
  } else if (method == QLatin1String("core.initialized")) {
    reply({_initialized, {}, {}});
  } else if (method == QLatin1String("core.memory")) {
    // Only the resident size is known; the other figures are left out rather than made up.
    reply({QJsonObject{{"rss", residentBytes()}}, {}, {}});
  } else if (method == QLatin1String("core.gc")) {
    ::malloc_trim(0);
    reply({});
  } else if (method == QLatin1String("config.setup")) {
    configSetup(args, reply);
  } else if (method == QLatin1String("config.update")) {
    reply(configUpdate(args));
  } else if (method == QLatin1String("proxy.list")) {
    reply({_profile.proxiesData(), {}, {}});
  } else if (method == QLatin1String("proxy.select")) {
    reply(proxySelect(args));
    routeMayHaveChanged(view());
  } else if (method == QLatin1String("proxy.definition")) {
    reply(proxyDefinition(args));
  } else if (method == QLatin1String("proxy.testDelay")) {
    proxyTestDelay(args, reply);
  } else if (method == QLatin1String("log.start")) {
    _logging = true;
    reply({});
    log("info", "log stream started");
  } else if (method == QLatin1String("log.stop")) {
    log("info", "log stream stopped");
    _logging = false;
    reply({});
  } else if (auto recorded = _mitm ? _mitm->handle(method, args) : std::nullopt) {
    reply({recorded->result, recorded->errorCode, recorded->errorMessage, {}});
  } else if (handleSessionMethods(method, args, sessionContext(), reply)) {
  } else if (handleConfigMethods(method, args, _home, reply)) {
  } else if (handleConversions(method, args, [&reply](ConversionAnswer a) {
               reply({a.result, a.errorCode, a.errorMessage});
             })) {
  } else if (handleRemote(method, args, view(),
                          [reply](RemoteAnswer a) { reply({a.result, a.errorCode, a.errorMessage, a.details}); })) {
  } else {
    reply(error("unsupported", "The stand-in core does not support " + method));
  }
}

CoreServer::Answer CoreServer::coreInit(const QJsonObject& arguments) {
  const QString home = arguments.value(QLatin1String("home-dir")).toString();
  if (home.isEmpty() || !QDir::isAbsolutePath(home) || !QFileInfo(home).isDir()) {
    return error("invalid_arguments", "home-dir must be an existing directory: " + home);
  }
  _home = QDir::cleanPath(home);
  _initialized = true;
  log("info", "home directory " + _home);
  return {};
}

QJsonObject CoreServer::setupDocument(const QJsonObject& arguments) const {
  QString why;
  const QJsonValue base = arguments.value(QLatin1String("base"));
  const QString path = base.isObject() ? base.toObject().value(QLatin1String("path")).toString()
                                       : QDir(_home).filePath(QStringLiteral("config.yaml"));
  const auto bytes = readBounded(path, kMaxConfigurationBytes, why);
  if (!bytes) throw ProfileError(why.toStdString());
  QJsonObject document = configurationDocument(*bytes, path);
  if (!base.isObject()) return document;
  const QJsonObject overlay =
      configurationDocument(base.toObject().value(QLatin1String("overlay")).toString().toUtf8(),
                            QStringLiteral("the overlay"));
  for (auto it = overlay.begin(); it != overlay.end(); ++it) {
    QJsonValue value = it.value();
    // The overlay's rules go before the file's, which the application leaves with the core.
    if (it.key() == QLatin1String("rules") && value.isArray() && document.value(it.key()).isArray()) {
      QJsonArray rules = value.toArray();
      for (const QJsonValue& rule : document.value(it.key()).toArray()) rules.append(rule);
      value = rules;
    }
    document.insert(it.key(), value);
  }
  return document;
}

void CoreServer::configSetup(const QJsonObject& arguments, const Reply& reply) {
  if (!_initialized) return reply(error("not_initialized", "core.init has not been called"));
  const auto refuse = [this, reply](const QString& why) {
    log("error", "configuration rejected: " + why);
    reply(error("config_rejected", why));
  };
  QJsonObject document;
  try {
    document = setupDocument(arguments);
    // What the document says of itself is checked before any provider is fetched for it.
    Profile::fromDocument(document);
  } catch (const ProfileError& e) {
    return refuse(QString::fromUtf8(e.what()));
  }
  const quint64 generation = ++_setupGeneration;
  loadProviders(_home, document, [this, arguments, document, generation, reply, refuse](LoadedProviders loaded) {
    for (const QString& problem : loaded.problems) log("warning", problem);
    if (loaded.refusal) return refuse(*loaded.refusal);
    // A later setup has begun: it is the one that runs.
    if (generation != _setupGeneration) return reply({});
    try {
      Profile profile = Profile::fromDocument(document, loaded.proxies);
      std::map<QString, QString> wanted;
      const QJsonObject selected = arguments.value(QLatin1String("selected-map")).toObject();
      for (auto it = selected.begin(); it != selected.end(); ++it) wanted[it.key()] = it.value().toString();
      profile.restoreSelections(wanted, &_profile);
      _profile = std::move(profile);
      _providerProxies = loaded.proxies;
    } catch (const ProfileError& e) {
      return refuse(QString::fromUtf8(e.what()));
    }
    const QString mode = document.value(QLatin1String("mode")).toString().toLower();
    if (isKnownMode(mode)) _mode = mode;
    const QString level = document.value(QLatin1String("log-level")).toString();
    if (isKnownLevel(level)) _logLevel = level;
    bool wantsTun = false;
    checkTun(document.value(QLatin1String("tun")), wantsTun);
    if (wantsTun) log("warning", "TUN is not available in the stand-in core; it stays off");
    log("info", QStringLiteral("configuration applied (proxies: %1, proxy groups: %2)")
                    .arg(_profile.proxyCount())
                    .arg(_profile.groupCount()));
    reply({});
    routeMayHaveChanged(view());
  });
}

CoreView CoreServer::view() {
  return {&_home, &_profile, &_settings, [this](const QString& type, const QJsonValue& data) { sendEvent(type, data); },
          [this](const QString& provider, const QList<QJsonObject>& proxies) { reloadProviderProxies(provider, proxies); }};
}

void CoreServer::reloadProviderProxies(const QString& provider, const QList<QJsonObject>& proxies) {
  _providerProxies[provider] = proxies;
  try {
    Profile profile = Profile::fromDocument(_profile.document(), _providerProxies);
    profile.restoreSelections({}, &_profile);
    _profile = std::move(profile);
    routeMayHaveChanged(view());
  } catch (const ProfileError& e) {
    log("warning", "proxy provider " + provider + " left the groups as they were: " + QString::fromUtf8(e.what()));
  }
}

CoreServer::Answer CoreServer::configUpdate(const QJsonObject& arguments) {
  const QJsonValue mode = arguments.value(QLatin1String("mode"));
  if (mode.isString() && !isKnownMode(mode.toString())) return error("invalid_arguments", "unknown mode: " + mode.toString());
  const QJsonValue level = arguments.value(QLatin1String("log-level"));
  if (level.isString() && !isKnownLevel(level.toString())) {
    return error("invalid_arguments", "unknown log level: " + level.toString());
  }
  bool wantsTun = false;
  if (auto refusal = checkTun(arguments.value(QLatin1String("tun")), wantsTun)) {
    return error("invalid_arguments", *refusal);
  }
  if (mode.isString()) _mode = mode.toString();
  if (level.isString()) _logLevel = level.toString();
  _settings = arguments;
  if (wantsTun) log("warning", "TUN is not available in the stand-in core; it stays off");
  log("info", "settings updated: mode " + _mode + ", log level " + _logLevel);
  return {};
}

CoreServer::Answer CoreServer::proxySelect(const QJsonObject& arguments) {
  const QString group = arguments.value(QLatin1String("group-name")).toString();
  const QString proxy = arguments.value(QLatin1String("proxy-name")).toString();
  bool changed = false;
  const auto refusal = _profile.select(group, proxy, changed);
  if (!refusal) log("info", group + " now uses " + proxy);
  return {QJsonObject{{"message", refusal.value_or(QString())}, {"changed", changed}}, {}, {}};
}

CoreServer::Answer CoreServer::proxyDefinition(const QJsonObject& arguments) const {
  const QString name = arguments.value(QLatin1String("name")).toString();
  if (const Proxy* proxy = _profile.proxy(name); proxy && !proxy->definition.isEmpty()) {
    return {proxy->definition, {}, {}};
  }
  if (const ProxyGroup* group = _profile.group(name); group && !group->definition.isEmpty()) {
    return {group->definition, {}, {}};
  }
  return {};
}

void CoreServer::proxyTestDelay(const QJsonObject& arguments, Reply reply) {
  const QString name = arguments.value(QLatin1String("proxy-name")).toString();
  const QString url = arguments.value(QLatin1String("test-url")).toString();
  const qint64 timeoutMs = arguments.value(QLatin1String("timeout")).toInteger();
  const auto timeout = timeoutMs > 0 ? std::chrono::milliseconds(timeoutMs) : kDefaultDelayTimeout;
  const auto done = [this, reply, name, url](qint64 value) {
    log("info", "delay of " + name + ": " + (value < 0 ? QStringLiteral("failed") : QString::number(value) + " ms"));
    reply({QJsonObject{{"name", name}, {"url", url}, {"value", value}}, {}, {}});
  };
  if (const auto scripted = _scriptedDelays.take(name)) {
    // A scripted test that never answers leaves the caller to its own time limit.
    if (scripted->value) done(*scripted->value);
    return;
  }
  if (!_profile.proxy(name) && !_profile.group(name)) {
    reply(error("proxy_not_found", "no proxy or proxy group is named " + name));
    return;
  }
  const auto target = _profile.resolve(name);
  const Proxy* proxy = target ? _profile.proxy(*target) : nullptr;
  if (!proxy || proxy->type == QLatin1String("reject")) {
    done(-1);
  } else if (proxy->type == QLatin1String("direct")) {
    _probe->request(url, timeout, done);
  } else if (!proxy->server.isEmpty() && proxy->port > 0 && proxy->port < 65536) {
    _probe->connectTo(proxy->server, static_cast<quint16>(proxy->port), timeout, done);
  } else {
    done(-1);
  }
}

}  // namespace korvel::outside

// Compiled here rather than in the target's moc unit, which would parse these headers again.
#include "moc_core_server.cpp"
