#include "korvel_app/screens/custom/providers/custom_providers_view.h"

#include <QPointer>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <utility>

#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/lists/list_row.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/status/null_status.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/custom_profile.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/editing.h"
#include "korvel_app/providers/state_notifier.h"
#include "korvel_app/screens/components/form/nested_form_sheet.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/resource_item.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/subscription_views.h"
#include "korvel_app/screens/custom/provider_options/provider_options_view.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens::custom {

namespace {

struct ExternalResourcesStyle {
  brisel::TonalButtonSize editSize = brisel::TonalButtonSize::compact;
};
constexpr ExternalResourcesStyle kExternalResources;

const l10n::AppLocalizations& externalResourcesTexts() { return l10n::currentAppLocalizations(); }

QString externalResourceText(const std::string& text) { return QString::fromStdString(text); }

// The compact tonal "Edit" button of a proxy provider's row, swelling on press.
class ProviderEditButton final : public QWidget {
 public:
  explicit ProviderEditButton(std::function<void()> onPressed, QWidget* parent = nullptr) : QWidget(parent) {
    new brisel::TonalButtonTheme(this, false, false, kExternalResources.editSize);
    auto* button = new brisel::IconButton(brisel::glyphButtonIcon(brisel::glyphs::edit()));
    button->setTooltip(externalResourcesTexts().edit());
    button->setIconSize(brisel::tonalIconSizeOf(kExternalResources.editSize));
    button->setOnPressed(std::move(onPressed));
    _host = new brisel::ElasticButton(this);
    _host->setButton(button);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

  QSize sizeHint() const override {
    const int side = int(std::ceil(brisel::tonalExtentOf(kExternalResources.editSize)));
    return {side, side};
  }

 protected:
  void resizeEvent(QResizeEvent*) override { _host->setGeometry(rect()); }

 private:
  brisel::ElasticButton* _host;
};

// A row of the page: the name on one line, cut with the full text as its tooltip, in the
// error look while unknown.
brisel::DecorationListItem* externalResourceRow(const std::string& name, bool invalid, QWidget* parent) {
  auto* row = new brisel::DecorationListItem(QString(), parent);
  row->row().setTitle(new brisel::TooltipLabel(externalResourceText(name), brisel::AppTextStyle::body, 1));
  row->setEmphasised(invalid);
  return row;
}

QWidget* externalResourceTime(const std::optional<QDateTime>& time) {
  if (!time) return nullptr;
  return new LastUpdateTimeText(time, {.style = brisel::AppTextStyle::footnote});
}

std::optional<QDateTime> profileUpdateTimeOf(const std::optional<models::Profile>& profile) {
  if (!profile || !profile->lastUpdateDate) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(profile->lastUpdateDate->millisecondsSinceEpoch());
}

// The profile's overrides with the options of the sheet's scope stored for `name`. Profiles
// writes only when the profile changed.
QCoro::Task<bool> storeProviderOptions(container::ProviderContainer& scope, std::int64_t profileId, std::string name) {
  const models::ProxyProviderOptions edited = scope.read(providers::proxyProviderOptionsProvider);
  scope.read(providers::profilesProvider.notifier())->updateProfile(profileId, [&](const models::Profile& profile) {
    models::Profile next = profile;
    next.overrides = withProviderOptions(profile.overrides, name, edited);
    return next;
  });
  co_return true;
}

// The options of `name` as the profile stands now, or the empty options, in the nested sheet.
QCoro::Task<> openProviderOptions(QWidget* from, container::ProviderContainer& container, std::int64_t profileId,
                                  std::string name) {
  models::ProxyProviderOptions start;
  if (const std::optional<models::Profile> profile = container.read(providers::profileProvider(profileId)))
    if (const models::ProxyProviderOptions* stored = profile->overrides.proxyProviders.find(name)) start = *stored;
  ProviderOptionsSave onSave = [profileId, name](container::ProviderContainer& scope) {
    return storeProviderOptions(scope, profileId, name);
  };
  const QString title = externalResourceText(name);
  auto showing = form::showNestedFormSheet<models::ProxyProviderOptions>(
      from, container, profileId, {providers::seededWith(providers::proxyProviderOptionsProvider, start)},
      [title, onSave](container::ProviderContainer& scope) -> QWidget* {
        return new ProxyProviderOptionsView(scope, title, onSave);
      },
      [](container::ProviderContainer& scope) { return scope.read(providers::proxyProviderOptionsProvider); });
  co_await std::move(showing);
}

std::string externalResourcesDataDir(container::ProviderContainer& container) {
  try {
    return container.read(providers::actionEnvironmentProvider)->dataDir().toStdString();
  } catch (...) {
    // Without a data directory there is no file to tell of.
    return {};
  }
}

}  // namespace

// ---- the rows ----

namespace detail {

ProxyProviderItem::ProxyProviderItem(container::ProviderContainer& container, std::int64_t profileId, std::string name,
                                     std::optional<models::Profile> profile, bool invalid, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _profileId(profileId),
      _name(std::move(name)),
      _invalid(invalid),
      _decoration(externalResourceRow(_name, invalid, this)) {
  if (_invalid) {
    _decoration->setTrailing(
        new InfoMessageButton(externalResourcesTexts().invalidProxyProvider(externalResourceText(_name))));
    return;
  }
  _decoration->setSubtitle(externalResourceTime(profileUpdateTimeOf(profile)));
  auto open = [self = QPointer<ProxyProviderItem>(this)] {
    if (self) async::detach(openProviderOptions(self, self->_container, self->_profileId, self->_name));
  };
  _decoration->setTrailing(new ProviderEditButton(open));
  _decoration->setOnTap(open);
}

QSize ProxyProviderItem::sizeHint() const { return _decoration->sizeHint(); }
int ProxyProviderItem::heightForWidth(int width) const { return _decoration->heightForWidth(width); }
void ProxyProviderItem::resizeEvent(QResizeEvent*) { _decoration->setGeometry(rect()); }

RuleProviderItem::RuleProviderItem(container::ProviderContainer& container, std::string name,
                                   std::optional<models::ClashProvider> provider, bool invalid, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _name(std::move(name)),
      _provider(std::move(provider)),
      _invalid(invalid) {
  build();
  readLastModified();
}

void RuleProviderItem::setItem(std::optional<models::ClashProvider> provider, bool invalid) {
  const bool changed = provider != _provider;
  if (!changed && invalid == _invalid) return;
  _provider = std::move(provider);
  _invalid = invalid;
  if (changed) {
    // What was read belongs to the old record.
    _lastModified.reset();
    readLastModified();
  }
  build();
}

void RuleProviderItem::readLastModified() {
  const int read = ++_reads;
  _reading = true;
  async::detach([](QPointer<RuleProviderItem> self, int read, std::string dataDir,
                   std::optional<models::ClashProvider> provider) -> QCoro::Task<> {
    std::optional<QDateTime> time;
    try {
      auto reading = fileModifiedTimeOf(std::move(dataDir), std::move(provider));
      time = co_await std::move(reading);
    } catch (const std::exception&) {
      // A file that cannot be read tells no time.
    }
    // A newer read, or the row went: this one is stale.
    if (!self || self->_reads != read) co_return;
    self->_reading = false;
    if (time == self->_lastModified) co_return;
    self->_lastModified = std::move(time);
    self->build();
  }(this, read, externalResourcesDataDir(_container), _provider));
}

void RuleProviderItem::build() {
  if (_decoration) {
    _decoration->hide();
    _decoration->deleteLater();
  }
  _decoration = externalResourceRow(_name, _invalid, this);
  _decoration->setSubtitle(externalResourceTime(_lastModified));
  if (_invalid)
    _decoration->setTrailing(
        new InfoMessageButton(externalResourcesTexts().invalidRuleSet(externalResourceText(_name))));
  _decoration->setGeometry(rect());
  _decoration->show();
  updateGeometry();
}

QSize RuleProviderItem::sizeHint() const { return _decoration->sizeHint(); }
int RuleProviderItem::heightForWidth(int width) const { return _decoration->heightForWidth(width); }
void RuleProviderItem::resizeEvent(QResizeEvent*) { _decoration->setGeometry(rect()); }

}  // namespace detail

// ---- CustomProvidersView ----

struct CustomProvidersView::ProxyEntry {
  std::string name;
  std::optional<models::Profile> profile;
  bool invalid = false;
  friend bool operator==(const ProxyEntry&, const ProxyEntry&) = default;
};

struct CustomProvidersView::RuleEntry {
  std::string name;
  std::optional<models::ClashProvider> provider;
  bool invalid = false;
  friend bool operator==(const RuleEntry&, const RuleEntry&) = default;
};

struct CustomProvidersView::Entries {
  std::vector<ProxyEntry> proxy;
  std::vector<RuleEntry> rule;
  friend bool operator==(const Entries&, const Entries&) = default;
};

namespace {

// The names the app knows; none before the profile's data has loaded.
struct KnownProviderNames {
  Set<std::string> proxy;
  Set<std::string> rule;
  friend bool operator==(const KnownProviderNames&, const KnownProviderNames&) = default;
};

}  // namespace

CustomProvidersView::CustomProvidersView(container::ProviderContainer& container, std::int64_t profileId,
                                         QWidget* parent)
    : QWidget(parent),
      _container(container),
      _profileId(profileId),
      _proxySection(new ListSectionRow),
      _ruleSection(new ListSectionRow) {
  const l10n::AppLocalizations& t = externalResourcesTexts();
  auto* column = new ListColumn;
  column->addChild(_proxySection);
  column->addChild(_ruleSection);
  auto* body = new ScrolledListColumn(column, [](brisel::ScopeWatcher& watcher) {
    const QMarginsF sides = sheetPaddingOf(watcher);
    return QMarginsF(sides.left(), topInsetInsidePaddingOf(watcher), sides.right(),
                     bottomInsetOf(watcher) + sides.bottom());
  });
  _status = new brisel::NullStatusSwitcher(
      {.emptyView = new brisel::NullStatus(
           {.title = t.noExternalResourcesYet(), .illustration = brisel::NullStatusIllustration::proxies}),
       .content = body});
  _scaffold = new Scaffold(_status, ScaffoldOptions{.title = t.providers()}, this);
  _watcher = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _watcher->refreshNow();
}

CustomProvidersView::~CustomProvidersView() = default;

void CustomProvidersView::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

void CustomProvidersView::refresh() {
  const providers::ReferencedProviders referenced =
      _watcher->watch(providers::customReferencedProvidersProvider(_profileId));
  const std::optional<KnownProviderNames> known = _watcher->watch(
      providers::customProfileDataProvider(_profileId)
          .select([](const std::optional<models::CustomProfileData>& data) -> std::optional<KnownProviderNames> {
            if (!data) return std::nullopt;
            return KnownProviderNames{.proxy = data->proxyProviders, .rule = data->ruleProviders};
          }));
  // A later profile or rule provider of the same name wins.
  const std::map<std::string, models::Profile> profiles =
      _watcher->watch(providers::profilesProvider.select([](const List<models::Profile>& all) {
        std::map<std::string, models::Profile> byName;
        for (const models::Profile& profile : all)
          if (profile.type != models::ProfileType::custom) byName.insert_or_assign(profile.displayLabel(), profile);
        return byName;
      }));
  const std::map<std::string, models::ClashProvider> ruleProviders = _watcher->watch(
      providers::clashProvidersProvider.select([](const container::AsyncValue<List<models::ClashProvider>>& state) {
        std::map<std::string, models::ClashProvider> byLabel;
        if (const auto* all = state.valueOrNull())
          for (const models::ClashProvider& provider : *all) byLabel.insert_or_assign(provider.label, provider);
        return byLabel;
      }));

  Entries entries;
  for (const std::string& name : referenced.proxy) {
    const auto found = profiles.find(name);
    entries.proxy.push_back({.name = name,
                             .profile = found == profiles.end() ? std::nullopt : std::optional(found->second),
                             .invalid = known && !known->proxy.contains(name)});
  }
  for (const std::string& name : referenced.rule) {
    const auto found = ruleProviders.find(name);
    entries.rule.push_back({.name = name,
                            .provider = found == ruleProviders.end() ? std::nullopt : std::optional(found->second),
                            .invalid = known && !known->rule.contains(name)});
  }
  if (_entries && *_entries == entries) return;
  rebuild(entries);
  _entries = std::make_unique<Entries>(std::move(entries));
}

void CustomProvidersView::rebuild(const Entries& entries) {
  const l10n::AppLocalizations& t = externalResourcesTexts();
  _status->setEmpty(entries.proxy.empty() && entries.rule.empty());

  std::vector<QWidget*> proxyRows;
  _proxyRows.clear();
  for (const ProxyEntry& entry : entries.proxy) {
    auto* row = new detail::ProxyProviderItem(_container, _profileId, entry.name, entry.profile, entry.invalid);
    _proxyRows.push_back(row);
    proxyRows.push_back(row);
  }
  _proxySection->setSection(proxyRows.empty() ? nullptr
                                              : buildListSection(std::move(proxyRows), {.title = t.proxies()}));

  // A rule set keeps its row, and what it read of its file, while its name stays listed.
  std::map<std::string, detail::RuleProviderItem*> kept;
  for (detail::RuleProviderItem* row : _ruleRows) {
    row->setParent(nullptr);
    kept.emplace(row->name(), row);
  }
  std::vector<QWidget*> ruleRows;
  _ruleRows.clear();
  for (const RuleEntry& entry : entries.rule) {
    detail::RuleProviderItem* row = nullptr;
    if (const auto found = kept.find(entry.name); found != kept.end()) {
      row = found->second;
      kept.erase(found);
      row->setItem(entry.provider, entry.invalid);
    } else {
      row = new detail::RuleProviderItem(_container, entry.name, entry.provider, entry.invalid);
    }
    _ruleRows.push_back(row);
    ruleRows.push_back(row);
  }
  for (const auto& [name, row] : kept) delete row;
  _ruleSection->setSection(ruleRows.empty() ? nullptr : buildListSection(std::move(ruleRows), {.title = t.rules()}));
}

}  // namespace korvel::screens::custom
