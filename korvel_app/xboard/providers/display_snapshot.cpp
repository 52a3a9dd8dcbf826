#include "korvel_app/xboard/providers/display_snapshot.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>

#include "korvel_app/common/path.h"
#include "korvel_app/models/digest.h"
#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/services/endpoint_race_controller.h"
#include "platform/base/user_only_dir.h"
#include "platform/records/enums.h"
#include "platform/records/json.h"

namespace korvel::xboard {

namespace {

constexpr std::size_t kMaxKeyLength = 200;

// Keys are file names: letters, digits, "_" and "-" only, so that no key reaches outside the folder.
bool isStoreKey(std::string_view key) {
  if (key.empty() || key.size() > kMaxKeyLength) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

[[noreturn]] void throwNotPlanSnapshot() { throw std::invalid_argument("not a plan catalog snapshot"); }

const Json& member(const Json& plan, const char* name) {
  const auto at = plan.find(name);
  if (at == plan.end()) throwNotPlanSnapshot();
  return *at;
}

PlanItem decodePlan(const Json& plan) {
  if (!plan.is_object()) throwNotPlanSnapshot();
  const Json& id = member(plan, "id");
  const Json& name = member(plan, "name");
  const Json& description = member(plan, "description");
  const Json& gb = member(plan, "gb");
  const Json& renewable = member(plan, "renewable");
  const Json& prices = member(plan, "prices");
  if (!id.is_number_integer() || !name.is_string() || !(description.is_string() || description.is_null()) ||
      !gb.is_number_integer() || !renewable.is_boolean() || !prices.is_array()) {
    throwNotPlanSnapshot();
  }
  std::vector<PricePlan> periods;
  for (const Json& price : prices) {
    if (!price.is_array() || price.size() < 2 || !price[0].is_string() || !price[1].is_number()) throwNotPlanSnapshot();
    const std::optional<models::XbPlanPeriod> period =
        records::enumFromName<models::XbPlanPeriod>(price[0].get<std::string>());
    if (!period) throwNotPlanSnapshot();
    periods.push_back(PricePlan{*period, price[1].get<double>()});
  }
  return PlanItem{.id = id.get<std::int64_t>(),
                  .name = name.get<std::string>(),
                  .renewable = renewable.get<bool>(),
                  .description = description.is_null() ? std::nullopt
                                                       : std::optional<std::string>(description.get<std::string>()),
                  .transferEnableGb = gb.get<std::int64_t>(),
                  .prices = List<PricePlan>(std::move(periods))};
}

}  // namespace

const SnapshotCodec<List<PlanItem>> planSnapshots{
    [](const Json& stored) {
      if (!stored.is_array()) throwNotPlanSnapshot();
      std::vector<PlanItem> plans;
      for (const Json& plan : stored) plans.push_back(decodePlan(plan));
      return List<PlanItem>(std::move(plans));
    },
    [](const List<PlanItem>& plans) {
      Json stored = Json::array();
      for (const PlanItem& plan : plans) {
        Json prices = Json::array();
        for (const PricePlan& price : plan.prices)
          prices.push_back(Json::array({std::string(records::enumName(price.period)), static_cast<double>(price.amountYuan)}));
        stored.push_back(Json{{"id", plan.id},
                              {"name", plan.name},
                              {"description", plan.description ? Json(*plan.description) : Json(nullptr)},
                              {"gb", plan.transferEnableGb},
                              {"renewable", plan.renewable},
                              {"prices", std::move(prices)}});
      }
      return stored;
    }};

DisplaySnapshotStore::DisplaySnapshotStore(QString directory, Now now)
    : _directory(std::move(directory)), _now(std::move(now)) {}

bool DisplaySnapshotStore::open() const { return !_directory.isEmpty() && ensureUserOnlyDirectory(_directory); }

DateTime DisplaySnapshotStore::now() const { return _now ? _now() : DateTime::now(); }

QString DisplaySnapshotStore::pathOf(std::string_view key) const {
  if (!isStoreKey(key)) throw std::invalid_argument("not a display snapshot key");
  return QDir(_directory).filePath(QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())));
}

std::optional<std::string> DisplaySnapshotStore::read(std::string_view key) const {
  QFile file(pathOf(key));
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("display snapshot unreadable");
  // Nothing longer was ever written here.
  const QByteArray bytes = file.read(static_cast<qint64>(kDisplaySnapshotMaxBytes) + 1);
  if (bytes.size() > static_cast<qsizetype>(kDisplaySnapshotMaxBytes)) throw std::runtime_error("display snapshot too long");
  return bytes.toStdString();
}

void DisplaySnapshotStore::write(std::string_view key, std::string_view text) const {
  const QString path = pathOf(key);
  QString error;
  if (!writeUserOnlyFile(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())), &error)) {
    throw std::runtime_error("display snapshot not written: " + error.toStdString());
  }
  // The store's order is the order of its writes, on its own clock.
  QFile file(path);
  if (file.open(QIODevice::ReadWrite)) {
    file.setFileTime(QDateTime::fromMSecsSinceEpoch(now().millisecondsSinceEpoch()), QFileDevice::FileModificationTime);
  }
}

void DisplaySnapshotStore::remove(std::string_view key) const {
  QFile file(pathOf(key));
  if (file.exists() && !file.remove()) throw std::runtime_error("display snapshot not removed");
}

std::vector<std::string> DisplaySnapshotStore::keys(std::string_view prefix) const {
  struct Listed {
    qint64 written;
    std::string key;
    bool operator<(const Listed& other) const {
      return written != other.written ? written < other.written : key < other.key;
    }
  };
  std::vector<Listed> listed;
  const QFileInfoList entries = QDir(_directory).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    const std::string key = entry.fileName().toStdString();
    // Files of writes in progress and anything not ours are not keys.
    if (!isStoreKey(key) || !key.starts_with(prefix)) continue;
    listed.push_back({entry.lastModified().toMSecsSinceEpoch(), key});
  }
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> keys;
  keys.reserve(listed.size());
  for (Listed& one : listed) keys.push_back(std::move(one.key));
  return keys;
}

const container::Provider<std::shared_ptr<DisplaySnapshotStore>> displaySnapshotStoreProvider(
    "displaySnapshotStoreProvider", [](container::Ref) -> std::shared_ptr<DisplaySnapshotStore> {
      const Result<QString>& data = common::appPath().dataDirPath();
      if (!data) return nullptr;
      return std::make_shared<DisplaySnapshotStore>(QDir(data.value()).filePath(QStringLiteral("display_snapshots")));
    });

const container::Provider<std::string> shopPanelScopeProvider("shopPanelScopeProvider", [](container::Ref ref) {
  const std::string current = ref.watch(apiEndpointProvider);
  if (const std::shared_ptr<EndpointRaceController> controller = ref.watch(injectedRaceControllerProvider)) {
    std::set<std::string> urls;
    for (const BootstrapEndpoint& endpoint : controller->endpoints()) urls.insert(endpoint.url);
    if (urls.contains(current)) {
      Json scope = Json::array();
      for (const std::string& url : urls) scope.push_back(url);
      return scope.dump();
    }
  }
  return Json::array({current}).dump();
});

const container::Provider<std::shared_ptr<CatalogReadCache>> shopReadCacheProvider(
    "shopReadCacheProvider", [](container::Ref ref) {
      ref.watch(authStateProvider);
      ref.watch(shopPanelScopeProvider);
      return newReadCacheFollowingService(ref);
    });

const container::Provider<std::optional<std::string>> displaySnapshotKeyProvider(
    "displaySnapshotKeyProvider", [](container::Ref ref) -> std::optional<std::string> {
      const AuthState state = ref.watch(authStateProvider);
      const std::string scope = ref.watch(shopPanelScopeProvider);
      std::optional<std::string> account;
      if (state == AuthState::authenticated) account = ref.read(authStateProvider.notifier())->session()->userScope();
      else if (state == AuthState::unauthenticated) account = "guest";
      if (!account || scope == Json::array({""}).dump()) return std::nullopt;
      const Json named = Json::array({startup::XboardConfig::current().flavorId, scope, *account});
      return std::string(kDisplaySnapshotPrefix) + models::sha256Hex(named.dump());
    });

}  // namespace korvel::xboard
