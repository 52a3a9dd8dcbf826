#include "korvel_app/providers/actions/icon_sets.h"

#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/common/localized_text.h"
#include "korvel_app/common/request.h"
#include "korvel_app/common/snowflake.h"
#include "korvel_app/common/text_helpers.h"
#include "korvel_app/database/database.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "platform/base/strings.h"

namespace korvel::providers {

const container::NotifierProvider<IconSetsAction> iconSetsActionProvider("iconSetsActionProvider");

namespace {

// Deeper documents are no icon sets; the bound keeps hostile nesting cheap.
constexpr int kMaxIconSetDepth = 32;
// More icons than any picker can show are no icon set either.
constexpr std::size_t kMaxIconSetIcons = 100'000;

bool isIconUrl(const std::string& text) {
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

std::string trimmedText(const std::string& text) { return std::string(trimmed(text)); }

}  // namespace

IconSetDocument parseIconSetDocument(std::string_view text) {
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(text, [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
      if (depth > kMaxIconSetDepth) throw IconSetFormatError("Icon set nested too deeply");
      return true;
    });
  } catch (const nlohmann::json::exception& e) {
    throw IconSetFormatError(std::string("Not JSON: ") + e.what());
  }
  if (!document.is_object()) throw IconSetFormatError("Not an icon set");
  const auto icons = document.find("icons");
  if (icons == document.end() || !icons->is_array()) throw IconSetFormatError("Not an icon set");

  std::vector<models::IconSetIcon> taken;
  std::unordered_set<std::string> urls;
  for (const nlohmann::json& entry : *icons) {
    if (!entry.is_object()) continue;
    const auto url = entry.find("url");
    if (url == entry.end() || !url->is_string()) continue;
    const std::string address = url->get<std::string>();
    if (!isIconUrl(address) || !urls.insert(address).second) continue;
    std::string name;
    if (const auto given = entry.find("name"); given != entry.end() && given->is_string()) {
      name = trimmedText(given->get<std::string>());
    }
    if (name.empty()) name = common::fileNameFromUrl(address);
    taken.push_back({.name = std::move(name), .url = address});
    if (taken.size() > kMaxIconSetIcons) throw IconSetFormatError("Too many icons");
  }
  if (taken.empty()) throw IconSetFormatError("An icon set without icons");

  IconSetDocument result{.icons = List<models::IconSetIcon>(std::move(taken))};
  if (const auto name = document.find("name"); name != document.end() && name->is_string()) {
    result.name = trimmedText(name->get<std::string>());
  }
  return result;
}

KORVEL_RECORD_IMPL(IconSetDocument)

// ---- the action ----

QCoro::Task<List<models::IconSet>> IconSetsAction::_storedIconSets(bool preferShown) {
  container::ProviderContainer& container = ref().container();
  if (preferShown && container.exists(iconSetsProvider)) {
    const auto state = container.read(iconSetsProvider);
    if (const auto* sets = state.valueOrNull()) co_return *sets;
  }
  database::Database* db = ref().read(databaseBindingProvider).db;
  if (!db) throw std::logic_error("No database to read the icon sets from");
  auto reading = db->iconSetsDao().selectAll().get();
  co_return co_await std::move(reading);
}

QCoro::Task<std::optional<models::IconSet>> IconSetsAction::iconSetById(std::int64_t id) {
  auto reading = _storedIconSets(true);
  const List<models::IconSet> sets = co_await std::move(reading);
  for (const auto& set : sets)
    if (set.id == id) co_return set;
  co_return std::nullopt;
}

IconSetDocument IconSetsAction::parseIconSet(std::string_view text) const {
  try {
    return parseIconSetDocument(text);
  } catch (const IconSetFormatError&) {
    const common::TextLookup texts = ref().read(actionEnvironmentProvider)->state->texts();
    throw common::MessageException(common::localizedText(texts, "invalidIconSet", {}, "Not a valid icon set"));
  }
}

QCoro::Task<IconSetDocument> IconSetsAction::fetchIconSet(std::string url) {
  const container::MountedFlag alive = mountedFlag();
  const auto environment = ref().read(actionEnvironmentProvider);
  common::Request& helper = environment->request ? *environment->request : common::request();
  auto downloading = helper.getTextResponseForUrl(std::move(url));
  const http::HttpResponse response = co_await std::move(downloading);
  if (!alive) throw std::runtime_error("The icon sets are no longer shown");
  const QByteArray& body = response.body;
  co_return parseIconSet(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
}

QCoro::Task<models::IconSet> IconSetsAction::putIconSet(models::IconSet set) {
  container::ProviderContainer& container = ref().container();
  // The optimistic list writes over what it holds: it has to hold the stored sets first.
  auto loading = keepLoaded(container, iconSetsProvider);
  const Subscription keep = co_await std::move(loading);
  container.read(iconSetsProvider.notifier())->put(set);
  co_return set;
}

std::string IconSetsAction::_fallbackName() const {
  const common::TextLookup texts = ref().read(actionEnvironmentProvider)->state->texts();
  return common::localizedText(texts, "iconSets", {}, "Icon sets");
}

QCoro::Task<models::IconSet> IconSetsAction::importFromFile(std::string fileName, std::string text) {
  const IconSetDocument document = parseIconSet(text);
  const std::string stem(models::stripExtension(fileName));
  models::IconSet set{.id = common::snowflake().nextId(),
                      .name = common::firstNonBlank(document.name, {stem, _fallbackName()}),
                      .url = "",
                      .icons = document.icons,
                      .lastUpdateTime = DateTime::now()};
  auto putting = putIconSet(std::move(set));
  co_return co_await std::move(putting);
}

QCoro::Task<models::IconSet> IconSetsAction::importFromUrl(std::string url, std::string label) {
  const container::MountedFlag alive = mountedFlag();
  auto reading = _storedIconSets(false);
  const List<models::IconSet> stored = co_await std::move(reading);
  if (!alive) throw std::runtime_error("The icon sets are no longer shown");
  for (const auto& existing : stored) {
    if (existing.url != url) continue;
    models::IconSet renamed = existing;
    if (!label.empty()) renamed.name = label;
    auto syncing = syncIconSet(std::move(renamed));
    co_return co_await std::move(syncing);
  }
  auto fetching = fetchIconSet(url);
  const IconSetDocument document = co_await std::move(fetching);
  if (!alive) throw std::runtime_error("The icon sets are no longer shown");
  const std::string fromUrl(models::stripExtension(common::fileNameFromUrl(url)));
  models::IconSet set{.id = common::snowflake().nextId(),
                      .name = common::firstNonBlank(label, {document.name, fromUrl, _fallbackName()}),
                      .url = url,
                      .icons = document.icons,
                      .lastUpdateTime = DateTime::now()};
  auto putting = putIconSet(std::move(set));
  co_return co_await std::move(putting);
}

QCoro::Task<models::IconSet> IconSetsAction::syncIconSet(models::IconSet set) {
  const container::MountedFlag alive = mountedFlag();
  auto before = iconSetById(set.id);
  const std::optional<models::IconSet> previous = co_await std::move(before);
  if (!alive) throw std::runtime_error("The icon sets are no longer shown");
  auto fetching = fetchIconSet(set.url);
  const IconSetDocument document = co_await std::move(fetching);
  if (!alive) throw std::runtime_error("The icon sets are no longer shown");

  models::IconSet next = set;
  if (previous) {
    // The download took a while: the set may have been deleted or re-pointed meanwhile.
    auto after = iconSetById(set.id);
    const std::optional<models::IconSet> current = co_await std::move(after);
    if (!alive) throw std::runtime_error("The icon sets are no longer shown");
    if (!current) co_return set;
    if (current->url != previous->url) co_return *current;
    next = *current;
    if (set.name != previous->name) next.name = set.name;
    next.url = set.url;
  }
  next.lastUpdateTime = DateTime::now();
  next.icons = document.icons;
  auto putting = putIconSet(std::move(next));
  co_return co_await std::move(putting);
}

}  // namespace korvel::providers
