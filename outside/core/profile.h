#pragma once

// The configuration the stand-in core runs with: the proxies and proxy groups of a profile's
// YAML, and the choice made in every group.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace korvel::outside {

// A configuration the core will not run; the message says why.
class ProfileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest configuration the core runs.
inline constexpr qsizetype kMaxConfigurationBytes = qsizetype{32} << 20;

// The file's bytes, or nothing with the reason in `why`: one that cannot be read, or one
// larger than `limit`, which is told from the first byte past it, never read whole.
std::optional<QByteArray> readBounded(const QString& path, qint64 limit, QString& why);

// A YAML document as JSON: plain scalars typed (null, booleans, integers, floats), quoted ones
// kept as text. Documents over 32 MiB, nested deeper than 256 or expanding (through aliases)
// to more than 2,000,000 nodes are refused. An empty document is an empty map.
QJsonValue yamlToJson(const QByteArray& text);

// The policies the core has without any configuration, in their order: DIRECT and REJECT are
// always listed among the proxies, the others once a group names them.
struct BuiltInPolicy {
  QString name;
  QString type;
  bool listed = false;
};
const std::vector<BuiltInPolicy>& builtInPolicies();
// The names no configured proxy may take: the built-in policies and the GLOBAL group.
const QSet<QString>& reservedProxyNames();

struct Proxy {
  QString name;
  QString type;  // as configured: "ss", "socks5", "direct", ...
  QString server;
  int port = 0;
  bool udp = false;
  QJsonObject definition;  // the entry as configured
  QString providerName;    // the proxy provider it came from, if any
};

// The proxies each proxy provider loaded, by provider name, as the provider's own options
// (override, filters) left them.
using ProviderProxies = std::map<QString, QList<QJsonObject>>;

// Whether a proxy passes the member filters of a group or a provider: "filter" and
// "exclude-filter" (patterns joined by "`"; a name passes when one filter pattern and no
// exclusion pattern matches it) and "exclude-type" (types joined by "|", in any letter case).
// ProfileError for a pattern that does not compile.
class MemberFilter {
 public:
  MemberFilter(const QJsonObject& options, const QString& owner);
  bool passes(const QString& name, const QString& type) const;

 private:
  std::vector<QRegularExpression> _keep;
  std::vector<QRegularExpression> _drop;
  QStringList _dropTypes;
};

struct ProxyGroup {
  QString name;
  QString type;  // "select", "url-test", "fallback", "load-balance", "relay"
  QStringList members;
  QString testUrl;
  QString icon;
  bool hidden = false;
  QJsonObject definition;
};

class Profile {
 public:
  // The document's proxies and groups with the built-in policies and the GLOBAL group, and the
  // proxies its providers loaded. A group takes the proxies it names, those of
  // the providers it uses and, with "include-all" ("-proxies", "-providers"), every proxy of
  // the document or of the providers, the last three through its member filters; a group left
  // without members falls back to its "empty-fallback", else to the built-in COMPATIBLE.
  // ProfileError for a document that is no map, a proxy or group without a name or type, a name
  // used twice (a built-in policy's too), a group member that names nothing, a provider used that the document does not
  // define, a filter that does not compile, or a TUN stack the core does not know. A provider's
  // proxy whose name is taken already is left out.
  static Profile fromDocument(const QJsonObject& document, const ProviderProxies& providers = {});

  // Keeps the choice of every selectable group: the given one when it is a member, else
  // `previous`'s when it still is, else the first member. When the document and what
  // proxiesData() gives are `previous`'s, the revision stays `previous`'s.
  void restoreSelections(const std::map<QString, QString>& wanted, const Profile* previous);

  // Changes whenever what a route passes may have changed: a configuration unlike the one
  // before it, a group's new choice. Comparing it costs nothing, unlike the document.
  std::uint64_t revision() const { return _revision; }

  // {"proxies": {name: entry}, "all": [names]}
  QJsonObject proxiesData() const;
  const Proxy* proxy(const QString& name) const;
  const ProxyGroup* group(const QString& name) const;
  // What the name stands for once every group is followed to its choice; nothing for an
  // unknown name or a loop.
  std::optional<QString> resolve(const QString& name) const;
  // The refusal, or nothing when the choice was made. `changed` tells whether it differs.
  std::optional<QString> select(const QString& groupName, const QString& proxyName, bool& changed);

  // The configured and loaded ones, without the built-in proxies and GLOBAL.
  std::size_t proxyCount() const { return _proxies.size() - _builtIns; }
  std::size_t groupCount() const { return _configuredGroups; }
  const QJsonObject& document() const { return _document; }

 private:
  QString now(const ProxyGroup& group) const;

  QJsonObject _document;
  std::vector<Proxy> _proxies;      // the built-in ones first, then the configured, then the loaded ones
  std::size_t _builtIns = 2;
  std::vector<ProxyGroup> _groups;  // the configured ones, then GLOBAL
  std::map<QString, QString> _selections;
  std::size_t _configuredGroups = 0;
  std::uint64_t _revision = nextRevision();

  static std::uint64_t nextRevision();
};

// The TUN stacks the core accepts, compared without regard to case.
bool isKnownTunStack(const QString& stack);

}  // namespace korvel::outside
