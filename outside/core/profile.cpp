#include "outside/core/profile.h"

#include <yaml-cpp/yaml.h>

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <set>

namespace korvel::outside {

namespace {

constexpr int kMaxDepth = 256;
constexpr std::size_t kMaxNodes = 2'000'000;
constexpr int kMaxResolveSteps = 32;

const QString kGlobal = QStringLiteral("GLOBAL");
const QString kCompatible = QStringLiteral("COMPATIBLE");

// The texts of a document's scalars may add up to this much beyond the document's own size:
// what aliases copy. An alias is the node it names, so each visit copies that node again.
constexpr std::size_t kAliasTextAllowance = std::size_t{1} << 20;

struct Converter {
  std::size_t nodes = 0;
  std::size_t textBytes = 0;
  std::size_t textBudget = 0;

  void countText(const std::string& text) {
    textBytes += text.size();
    if (textBytes > textBudget) throw ProfileError("the configuration's aliases expand beyond its size");
  }

  QJsonValue scalar(const YAML::Node& node) {
    const std::string& text = node.Scalar();
    countText(text);
    const std::string& tag = node.Tag();
    // Quoted, or tagged as text: it stays text.
    if (tag == "!" || tag == "tag:yaml.org,2002:str") return QString::fromStdString(text);
    static const QRegularExpression kNull(QStringLiteral("^(~|null|Null|NULL|)$"));
    static const QRegularExpression kTrue(QStringLiteral("^(true|True|TRUE)$"));
    static const QRegularExpression kFalse(QStringLiteral("^(false|False|FALSE)$"));
    static const QRegularExpression kInt(QStringLiteral("^[-+]?[0-9]+$"));
    static const QRegularExpression kFloat(
        QStringLiteral("^[-+]?(\\.[0-9]+|[0-9]+(\\.[0-9]*)?)([eE][-+]?[0-9]+)?$"));
    const QString value = QString::fromStdString(text);
    if (kNull.match(value).hasMatch()) return QJsonValue::Null;
    if (kTrue.match(value).hasMatch()) return true;
    if (kFalse.match(value).hasMatch()) return false;
    if (kInt.match(value).hasMatch()) {
      bool ok = false;
      const qint64 number = value.toLongLong(&ok);
      if (ok) return number;
    }
    if (kFloat.match(value).hasMatch()) return value.toDouble();
    return value;
  }

  QJsonValue convert(const YAML::Node& node, int depth) {
    if (++nodes > kMaxNodes) throw ProfileError("the configuration is too large");
    if (depth > kMaxDepth) throw ProfileError("the configuration is nested too deeply");
    switch (node.Type()) {
      case YAML::NodeType::Undefined:
      case YAML::NodeType::Null:
        return QJsonValue::Null;
      case YAML::NodeType::Scalar:
        return scalar(node);
      case YAML::NodeType::Sequence: {
        QJsonArray array;
        for (const auto& element : node) array.append(convert(element, depth + 1));
        return array;
      }
      case YAML::NodeType::Map: {
        QJsonObject object;
        QJsonObject merged;
        for (const auto& entry : node) {
          if (entry.first.IsScalar()) countText(entry.first.Scalar());
          const QString key = entry.first.IsScalar() ? QString::fromStdString(entry.first.Scalar()) : QString();
          if (key.isEmpty() && !entry.first.IsScalar()) throw ProfileError("a mapping key is not a scalar");
          QJsonValue value = convert(entry.second, depth + 1);
          if (key == QLatin1String("<<")) {
            // Merge keys: entries of the merged maps that the map does not set itself.
            const QJsonArray sources = value.isArray() ? value.toArray() : QJsonArray{value};
            for (const auto& source : sources) {
              const QJsonObject map = source.toObject();
              for (auto it = map.begin(); it != map.end(); ++it)
                if (!merged.contains(it.key())) merged.insert(it.key(), it.value());
            }
            continue;
          }
          object.insert(key, value);
        }
        for (auto it = merged.begin(); it != merged.end(); ++it)
          if (!object.contains(it.key())) object.insert(it.key(), it.value());
        return object;
      }
    }
    return QJsonValue::Null;
  }
};

QString text(const QJsonObject& object, const char* key) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (value.isString()) return value.toString();
  if (value.isDouble()) return QString::number(value.toInteger());
  return {};
}

// The core's display name of a proxy type.
QString displayType(const QString& type) {
  static const std::map<QString, QString> kNames = {
      {"ss", "Shadowsocks"}, {"ssr", "ShadowsocksR"}, {"vmess", "Vmess"},       {"vless", "Vless"},
      {"trojan", "Trojan"},  {"socks5", "Socks5"},    {"http", "Http"},         {"hysteria", "Hysteria"},
      {"hysteria2", "Hysteria2"}, {"tuic", "Tuic"},   {"wireguard", "WireGuard"}, {"snell", "Snell"},
      {"ssh", "Ssh"},        {"direct", "Direct"},    {"reject", "Reject"},     {"dns", "Dns"},
      {"anytls", "AnyTLS"},  {"mieru", "Mieru"},     {"compatible", "Compatible"},
      {"reject-drop", "RejectDrop"}, {"pass", "Pass"},
  };
  auto it = kNames.find(type.toLower());
  if (it != kNames.end()) return it->second;
  return type.isEmpty() ? type : type.left(1).toUpper() + type.mid(1);
}

QString groupDisplayType(const QString& type) {
  static const std::map<QString, QString> kNames = {{"select", "Selector"},
                                                    {"url-test", "URLTest"},
                                                    {"fallback", "Fallback"},
                                                    {"load-balance", "LoadBalance"},
                                                    {"relay", "Relay"}};
  auto it = kNames.find(type);
  return it == kNames.end() ? QString() : it->second;
}

QJsonArray listOf(const QStringList& names) {
  QJsonArray out;
  for (const auto& name : names) out.append(name);
  return out;
}

}  // namespace

std::optional<QByteArray> readBounded(const QString& path, qint64 limit, QString& why) {
  QFile file(path);
  const auto failed = [&] {
    why = "cannot read " + path + ": " + file.errorString();
    return std::nullopt;
  };
  if (!file.open(QIODevice::ReadOnly)) return failed();
  // Sizes are not asked: a device or a pipe has none, and a file may grow while it is read.
  QByteArray bytes = file.read(limit + 1);
  if (file.error() != QFileDevice::NoError) return failed();
  if (bytes.size() > limit) {
    why = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(limit);
    return std::nullopt;
  }
  return bytes;
}

QJsonValue yamlToJson(const QByteArray& text) {
  if (text.size() > kMaxConfigurationBytes) throw ProfileError("the configuration is larger than 32 MiB");
  YAML::Node root;
  try {
    root = YAML::Load(text.toStdString());
  } catch (const YAML::Exception& e) {
    throw ProfileError(std::string("the configuration is not YAML: ") + e.what());
  }
  if (!root.IsDefined() || root.IsNull()) return QJsonObject();
  Converter converter;
  // Without aliases the scalars' texts are no longer than the text that holds them.
  converter.textBudget = kAliasTextAllowance + 3 * static_cast<std::size_t>(text.size());
  return converter.convert(root, 0);
}

bool isKnownTunStack(const QString& stack) {
  static const QStringList kStacks = {"gvisor", "system", "mixed", "mips"};
  return kStacks.contains(stack.toLower());
}

MemberFilter::MemberFilter(const QJsonObject& options, const QString& owner) {
  const auto patterns = [&](const char* key, std::vector<QRegularExpression>& into) {
    const QString text = options.value(QLatin1String(key)).toString();
    if (text.isEmpty()) return;
    for (const QString& pattern : text.split(QChar('`'))) {
      QRegularExpression expression(pattern);
      if (!expression.isValid()) {
        throw ProfileError(QStringLiteral("%1 has an invalid %2 \"%3\": %4")
                               .arg(owner, QLatin1String(key), pattern, expression.errorString())
                               .toStdString());
      }
      into.push_back(std::move(expression));
    }
  };
  patterns("filter", _keep);
  patterns("exclude-filter", _drop);
  for (const QString& type : options.value(QLatin1String("exclude-type")).toString().split(QChar('|'), Qt::SkipEmptyParts))
    _dropTypes << type.trimmed().toLower();
}

bool MemberFilter::passes(const QString& name, const QString& type) const {
  const auto matches = [&](const QRegularExpression& expression) { return expression.match(name).hasMatch(); };
  if (!_keep.empty() && std::none_of(_keep.begin(), _keep.end(), matches)) return false;
  if (std::any_of(_drop.begin(), _drop.end(), matches)) return false;
  return !_dropTypes.contains(type.toLower());
}

const std::vector<BuiltInPolicy>& builtInPolicies() {
  static const std::vector<BuiltInPolicy> policies{{"DIRECT", "direct", true},
                                                   {"REJECT", "reject", true},
                                                   {"REJECT-DROP", "reject-drop", false},
                                                   {"PASS", "pass", false},
                                                   {"COMPATIBLE", "compatible", false}};
  return policies;
}

const QSet<QString>& reservedProxyNames() {
  static const QSet<QString> names = [] {
    QSet<QString> all{kGlobal};
    for (const BuiltInPolicy& policy : builtInPolicies()) all.insert(policy.name);
    return all;
  }();
  return names;
}

Profile Profile::fromDocument(const QJsonObject& document, const ProviderProxies& providers) {
  Profile profile;
  profile._document = document;
  std::set<QString> names;
  profile._builtIns = 0;
  for (const BuiltInPolicy& policy : builtInPolicies()) {
    names.insert(policy.name);
    if (!policy.listed) continue;
    profile._proxies.push_back(Proxy{.name = policy.name, .type = policy.type, .udp = true, .definition = {}});
    ++profile._builtIns;
  }

  const QJsonValue tun = document.value(QLatin1String("tun"));
  if (tun.isObject()) {
    const QJsonValue stack = tun.toObject().value(QLatin1String("stack"));
    if (!stack.isNull() && !stack.isUndefined() && !isKnownTunStack(stack.toString())) {
      throw ProfileError("unknown TUN stack: " + stack.toVariant().toString().toStdString());
    }
  }

  const QJsonValue proxies = document.value(QLatin1String("proxies"));
  if (!proxies.isNull() && !proxies.isUndefined() && !proxies.isArray()) throw ProfileError("\"proxies\" is not a list");
  const auto proxyOf = [](const QJsonObject& object, const QString& provider) {
    return Proxy{.name = text(object, "name"),
                 .type = text(object, "type"),
                 .server = text(object, "server"),
                 .port = text(object, "port").toInt(),
                 .udp = object.value(QLatin1String("udp")).toBool(),
                 .definition = object,
                 .providerName = provider};
  };
  for (const auto& entry : proxies.toArray()) {
    Proxy proxy = proxyOf(entry.toObject(), {});
    if (proxy.name.isEmpty() || proxy.type.isEmpty()) throw ProfileError("a proxy has no name or no type");
    if (!names.insert(proxy.name).second) throw ProfileError("the name is used twice: " + proxy.name.toStdString());
    profile._proxies.push_back(std::move(proxy));
  }
  const std::size_t configured = profile._proxies.size();

  const QJsonValue groups = document.value(QLatin1String("proxy-groups"));
  if (!groups.isNull() && !groups.isUndefined() && !groups.isArray()) {
    throw ProfileError("\"proxy-groups\" is not a list");
  }
  for (const auto& entry : groups.toArray()) {
    const QString name = text(entry.toObject(), "name");
    if (!name.isEmpty() && !names.insert(name).second) throw ProfileError("the name is used twice: " + name.toStdString());
  }

  // The providers' proxies, in the order the document defines the providers.
  const QJsonObject definedProviders = document.value(QLatin1String("proxy-providers")).toObject();
  std::map<QString, QStringList> providerMembers;
  for (auto it = definedProviders.begin(); it != definedProviders.end(); ++it) {
    QStringList& members = providerMembers[it.key()];
    const auto loaded = providers.find(it.key());
    if (loaded == providers.end()) continue;
    for (const QJsonObject& object : loaded->second) {
      Proxy proxy = proxyOf(object, it.key());
      if (proxy.name.isEmpty() || proxy.type.isEmpty() || !names.insert(proxy.name).second) continue;
      members << proxy.name;
      profile._proxies.push_back(std::move(proxy));
    }
  }

  for (const auto& entry : groups.toArray()) {
    const QJsonObject object = entry.toObject();
    ProxyGroup group{.name = text(object, "name"),
                     .type = text(object, "type"),
                     .members = {},
                     .testUrl = text(object, "url"),
                     .icon = text(object, "icon"),
                     .hidden = object.value(QLatin1String("hidden")).toBool(),
                     .definition = object};
    if (group.name.isEmpty() || group.type.isEmpty()) throw ProfileError("a proxy group has no name or no type");
    if (groupDisplayType(group.type).isEmpty()) {
      throw ProfileError("proxy group " + group.name.toStdString() + " has an unknown type: " + group.type.toStdString());
    }
    const MemberFilter filter(object, "proxy group " + group.name);
    const auto addFiltered = [&](const Proxy& proxy) {
      if (!group.members.contains(proxy.name) && filter.passes(proxy.name, proxy.type)) group.members << proxy.name;
    };
    // Each used provider stands before the named proxy at its position, or after them all.
    QStringList named;
    for (const auto& member : object.value(QLatin1String("proxies")).toArray()) named << member.toString();
    const QJsonObject positions = object.value(QLatin1String("use-position")).toObject();
    std::vector<QStringList> buckets(std::size_t(named.size()) + 1);
    for (const auto& used : object.value(QLatin1String("use")).toArray()) {
      const QString provider = used.toString();
      if (!providerMembers.contains(provider)) {
        throw ProfileError("proxy group " + group.name.toStdString() + " uses an unknown proxy provider: " +
                           provider.toStdString());
      }
      const QJsonValue position = positions.value(provider);
      const qsizetype at = position.isDouble() && position.toInteger() < named.size()
                               ? std::max<qsizetype>(0, position.toInteger())
                               : named.size();
      buckets[std::size_t(at)] << provider;
    }
    for (qsizetype i = 0; i <= named.size(); ++i) {
      for (const QString& provider : buckets[std::size_t(i)])
        for (const QString& member : providerMembers[provider]) addFiltered(*profile.proxy(member));
      if (i < named.size() && !group.members.contains(named[i])) group.members << named[i];
    }
    const bool all = object.value(QLatin1String("include-all")).toBool();
    if (all || object.value(QLatin1String("include-all-proxies")).toBool()) {
      for (std::size_t i = 2; i < configured; ++i) addFiltered(profile._proxies[i]);
    }
    if (all || object.value(QLatin1String("include-all-providers")).toBool()) {
      for (std::size_t i = configured; i < profile._proxies.size(); ++i) addFiltered(profile._proxies[i]);
    }
    profile._groups.push_back(std::move(group));
  }
  for (auto& group : profile._groups) {
    for (const auto& member : group.members) {
      if (!names.contains(member)) {
        throw ProfileError("proxy group " + group.name.toStdString() + " names an unknown proxy: " +
                           member.toStdString());
      }
    }
    if (group.members.isEmpty()) {
      const QString fallback = text(group.definition, "empty-fallback");
      group.members << (fallback.isEmpty() ? kCompatible : fallback);
      if (!names.contains(group.members.front())) {
        throw ProfileError("proxy group " + group.name.toStdString() + " falls back to an unknown proxy: " +
                           group.members.front().toStdString());
      }
    }
  }
  // The built-ins not always listed are listed once a group stands on them (a group without
  // members on COMPATIBLE, which carries nothing).
  for (const BuiltInPolicy& policy : builtInPolicies()) {
    if (policy.listed || std::none_of(profile._groups.begin(), profile._groups.end(), [&](const ProxyGroup& group) {
          return group.members.contains(policy.name);
        })) {
      continue;
    }
    profile._proxies.insert(profile._proxies.begin() + std::ptrdiff_t(profile._builtIns),
                            Proxy{.name = policy.name, .type = policy.type, .udp = true, .definition = {}});
    ++profile._builtIns;
  }
  profile._configuredGroups = profile._groups.size();
  if (!names.contains(kGlobal)) {
    ProxyGroup global{.name = kGlobal, .type = "select", .members = {}, .testUrl = {}, .icon = {}, .hidden = true,
                      .definition = {}};
    for (const auto& proxy : profile._proxies) global.members << proxy.name;
    for (const auto& group : profile._groups) global.members << group.name;
    profile._groups.push_back(std::move(global));
  }
  return profile;
}

void Profile::restoreSelections(const std::map<QString, QString>& wanted, const Profile* previous) {
  _selections.clear();
  for (const auto& group : _groups) {
    if (group.type != QLatin1String("select")) continue;
    QString choice = group.members.front();
    if (auto it = wanted.find(group.name); it != wanted.end() && group.members.contains(it->second)) {
      choice = it->second;
    } else if (previous) {
      if (auto old = previous->_selections.find(group.name);
          old != previous->_selections.end() && group.members.contains(old->second)) {
        choice = old->second;
      }
    }
    _selections[group.name] = choice;
  }
  // Once per configuration, never on a timer: the same configuration applied again routes alike.
  if (previous && previous->_document == _document && previous->proxiesData() == proxiesData())
    _revision = previous->_revision;
}

std::uint64_t Profile::nextRevision() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

QString Profile::now(const ProxyGroup& group) const {
  if (group.type == QLatin1String("select")) {
    auto it = _selections.find(group.name);
    return it != _selections.end() ? it->second : group.members.front();
  }
  // This core runs no automatic tests: the other kinds use their first member.
  if (group.type == QLatin1String("relay")) return {};
  return group.members.front();
}

QJsonObject Profile::proxiesData() const {
  QJsonObject proxies;
  QJsonArray all;
  for (const auto& proxy : _proxies) {
    QJsonObject entry{{"name", proxy.name}, {"type", displayType(proxy.type)}, {"udp", proxy.udp}, {"history", QJsonArray()}};
    if (!proxy.providerName.isEmpty()) entry.insert("provider-name", proxy.providerName);
    proxies.insert(proxy.name, entry);
    all.append(proxy.name);
  }
  for (const auto& group : _groups) {
    QJsonObject entry{{"name", group.name},
                      {"type", groupDisplayType(group.type)},
                      {"all", listOf(group.members)},
                      {"now", now(group)},
                      {"hidden", group.hidden},
                      {"udp", true},
                      {"history", QJsonArray()}};
    if (!group.testUrl.isEmpty()) entry.insert("testUrl", group.testUrl);
    if (!group.icon.isEmpty()) entry.insert("icon", group.icon);
    proxies.insert(group.name, entry);
    all.append(group.name);
  }
  return QJsonObject{{"proxies", proxies}, {"all", all}};
}

const Proxy* Profile::proxy(const QString& name) const {
  for (const auto& proxy : _proxies)
    if (proxy.name == name) return &proxy;
  return nullptr;
}

const ProxyGroup* Profile::group(const QString& name) const {
  for (const auto& group : _groups)
    if (group.name == name) return &group;
  return nullptr;
}

std::optional<QString> Profile::resolve(const QString& name) const {
  QString current = name;
  for (int step = 0; step < kMaxResolveSteps; ++step) {
    if (proxy(current)) return current;
    const ProxyGroup* found = group(current);
    if (!found) return std::nullopt;
    current = now(*found);
    if (current.isEmpty()) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<QString> Profile::select(const QString& groupName, const QString& proxyName, bool& changed) {
  changed = false;
  const ProxyGroup* found = group(groupName);
  if (!found) return "proxy group " + groupName + " does not exist";
  if (found->type != QLatin1String("select")) return "proxy group " + groupName + " does not take a choice";
  if (!found->members.contains(proxyName)) return proxyName + " is not a member of " + groupName;
  QString& current = _selections[groupName];
  changed = current != proxyName;
  current = proxyName;
  if (changed) _revision = nextRevision();
  return std::nullopt;
}

}  // namespace korvel::outside
