#include "korvel_app/screens/custom/profile/custom_profile_view.h"

#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/status/dashboard_stat.h"
#include "brisel_ui/status/null_status.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/request.h"
#include "korvel_app/common/subscription.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/profiles.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/custom_state.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/custom_profile_pages.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/picker.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/sheet_page.h"
#include "korvel_app/screens/components/small_views.h"
#include "korvel_app/screens/custom/custom_proxies/custom_form_rows.h"
#include "korvel_app/screens/custom/dialers/custom_proxy_dialers_view.h"
#include "korvel_app/screens/custom/groups/proxy_groups_section.h"
#include "korvel_app/screens/custom/providers/custom_providers_view.h"
#include "korvel_app/screens/custom/rules/custom_rules_view.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "korvel_app/screens/profiles/preview_profile_view.h"
#include "korvel_app/screens/settings/dns/dns_view.h"
#include "korvel_app/screens/settings/ntp/ntp_view.h"
#include "korvel_app/screens/settings/sniffer/sniffer_view.h"
#include "korvel_app/screens/settings/tun/tun_settings.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens::custom {

namespace {

const l10n::AppLocalizations& hubTexts() { return l10n::currentAppLocalizations(); }

// Trailing texts take at most two lines.
constexpr int kTrailingLines = 2;
constexpr double kNavGlyphSize = 22;
constexpr double kBottomGap = 24;

models::ProfileOverrides defaultOverrides() { return models::ProfileOverrides{}; }

std::optional<models::Profile> readProfile(container::ProviderContainer& container, std::int64_t id) {
  return container.read(providers::profileProvider(id));
}

// The body: one child over the whole area, replaced when the sections are revealed.
class BodyHost final : public QWidget {
 public:
  using QWidget::QWidget;
  void setChild(QWidget* child) {
    if (_child) _child->deleteLater();
    _child = child;
    _child->setParent(this);
    _child->setGeometry(rect());
    _child->show();
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (_child) _child->setGeometry(rect());
  }

 private:
  QPointer<QWidget> _child;
};

}  // namespace

// ---- the counters ----

StatusText::StatusText(QString text, bool active, bool hasIssue, QWidget* parent)
    : QWidget(parent), _text(new brisel::StyledText(text, this)) {
  _text->setAppStyle(brisel::AppTextStyle::body);
  _text->setMaxLines(kTrailingLines);
  _text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  _watcher = new brisel::ScopeWatcher(this, [this, active, hasIssue] {
    const brisel::ColorScheme& scheme = brisel::Theme::of(*_watcher).colorScheme();
    _text->setColor(hasIssue ? scheme.error : active ? scheme.tertiary : scheme.onSurfaceVariant);
  });
  _watcher->refreshNow();
  setAttribute(Qt::WA_TransparentForMouseEvents);
}
QString StatusText::text() const { return _text->text(); }
QSize StatusText::sizeHint() const { return _text->sizeHint(); }
void StatusText::resizeEvent(QResizeEvent*) { _text->setGeometry(rect()); }

namespace {

QString countTextOf(std::optional<std::int64_t> count, std::int64_t issues) {
  const QString shown = count ? QString::number(*count) : QString();
  return issues != 0 ? QString::number(issues) + QStringLiteral(" / ") + shown : shown;
}

}  // namespace

CountText::CountText(std::optional<std::int64_t> count, std::int64_t issues, QWidget* parent)
    : StatusText(countTextOf(count, issues), false, issues != 0, parent) {}

ListItem* buildEntryNavItem(QWidget* context, const brisel::GlyphPtr& glyph, const QString& title, QWidget* trailing,
                            std::function<QWidget*()> view) {
  QPointer<QWidget> from(context);
  return new ListItem(title, {.leading = new brisel::GlyphIcon({.glyph = glyph, .size = kNavGlyphSize}),
                              .trailing = summaryTrailing(trailing),
                              .onTap = [from, view = std::move(view)] {
                                if (from) pushSheetPage(from, view);
                              }});
}

namespace {

// An entry row found again by `key` (rowOf).
ListItem* keyedEntryNavItem(QWidget* context, const char* key, const brisel::GlyphPtr& glyph, const QString& title,
                            QWidget* trailing, std::function<QWidget*()> view) {
  ListItem* item = buildEntryNavItem(context, glyph, title, trailing, std::move(view));
  item->setObjectName(QString::fromLatin1(key));
  return item;
}

}  // namespace

namespace detail {

std::int64_t OverviewCounts::inEffect() const {
  return std::int64_t(dialers > 0) + std::int64_t(flags.ntp) + std::int64_t(flags.sniffer) +
         std::int64_t(flags.tunSettings > 0);
}

// ---- the overview ----

CustomProfileOverview::CustomProfileOverview(container::ProviderContainer& container, std::int64_t profileId,
                                             QWidget* parent)
    : QWidget(parent), _container(container), _profileId(profileId) {
  _watcher = new container::WidgetWatcher(this, container, [this] { refresh(); });
  // The data stays loaded while the overview is shown; its changes reach the counts below.
  _watcher->listen(providers::customProfileDataProvider(profileId), [](const auto&) {});
  _watcher->refreshNow();
}

void CustomProfileOverview::refresh() {
  container::WidgetWatcher& w = *_watcher;
  OverviewCounts counts;
  const auto rules = w.watch(providers::profileRulesProvider(_profileId));
  if (const List<models::Rule>* loaded = rules.valueOrNull()) counts.rules = std::int64_t(loaded->size());
  else counts.rules = _counts.rules;
  const models::CustomProfileIssues& issues = w.watch(providers::customProfileIssuesProvider(_profileId));
  counts.groupIssues = std::int64_t(issues.proxyGroups.size());
  counts.ruleIssues = std::int64_t(issues.rules.size());
  counts.dialerIssues = std::int64_t(issues.dialers.size());
  counts.dnsIssues = std::int64_t(issues.dns.size());
  counts.ntpIssues = std::int64_t(issues.ntp.size());
  const std::optional<models::CustomProfileData> data = w.watch(providers::customProfileDataProvider(_profileId));
  counts.dialers = models::customProfileDataSelector(data);
  const providers::ReferencedProviders referenced = w.watch(providers::customReferencedProvidersProvider(_profileId));
  counts.referencedProviders = std::int64_t(referenced.proxy.size() + referenced.rule.size());
  if (data) {
    for (const std::string& name : referenced.proxy)
      if (!data->proxyProviders.contains(name)) ++counts.missingProviders;
    for (const std::string& name : referenced.rule)
      if (!data->ruleProviders.contains(name)) ++counts.missingProviders;
  }
  counts.flags = models::profileOverrideFlags(w.watch(providers::profileProvider(_profileId)));
  if (_built && counts == _counts) return;
  _counts = counts;
  rebuild();
}

std::optional<QString> CustomProfileOverview::bannerText() const {
  if (_counts.issueTotal() < 1) return std::nullopt;
  return hubTexts().customIssuesSummary(QString::number(_counts.issueTotal()));
}

void CustomProfileOverview::rebuild() {
  const l10n::AppLocalizations& t = hubTexts();
  if (_column) {
    _column->hide();
    _column->deleteLater();
  }
  auto* column = new ListColumn(this);
  column->addChild(new form::ErrorBanner(bannerText()));
  container::ProviderContainer* owner = &_container;
  const std::int64_t id = _profileId;
  const OverviewCounts& c = _counts;
  std::vector<QWidget*> rows;
  auto row = [&](const char* key, const brisel::GlyphPtr& glyph, const QString& title, QWidget* trailing,
                 std::function<QWidget*()> view) {
    rows.push_back(keyedEntryNavItem(this, key, glyph, title, trailing, std::move(view)));
  };
  row("rules", glyphs::sortLines(), t.rule(), new CountText(c.rules, c.ruleIssues),
      [owner, id] { return new CustomRulesView(*owner, id); });
  row("providers", glyphs::cloudDown(), t.providers(), new CountText(c.referencedProviders, c.missingProviders),
      [owner, id] { return new CustomProvidersView(*owner, id); });
  row("dns", glyphs::globe(), QStringLiteral("DNS"),
      new StatusText(c.flags.dns ? t.enabled() : t.disabled(), c.flags.dns, c.dnsIssues > 0),
      [owner, id] { return new DnsView(*owner, id); });
  const std::int64_t inEffect = c.inEffect();
  row("more", glyphs::layers(), t.more(),
      new StatusText(inEffect == 0 ? t.defaultText() : t.sectionsInEffect(QString::number(inEffect)), inEffect > 0,
                     c.dialerIssues + c.ntpIssues > 0),
      [owner, id] { return new MoreSectionsView(*owner, id); });
  column->addChild(buildListSection(std::move(rows)));
  _column = column;
  _column->setGeometry(rect());
  _column->show();
  _built = true;
  updateGeometry();
}

ListItem* CustomProfileOverview::rowOf(const QString& key) const {
  return _column ? _column->findChild<ListItem*>(key) : nullptr;
}

QSize CustomProfileOverview::sizeHint() const { return _column ? _column->sizeHint() : QSize(); }
int CustomProfileOverview::heightForWidth(int width) const { return _column ? _column->heightForWidth(width) : 0; }
void CustomProfileOverview::resizeEvent(QResizeEvent*) {
  if (_column) _column->setGeometry(rect());
}

// ---- the "More" page ----

MoreSectionsView::MoreSectionsView(container::ProviderContainer& container, std::int64_t profileId, QWidget* parent)
    : QWidget(parent), _container(container), _profileId(profileId) {
  new ProfileIdProvider(this, profileId);
  auto* column = new ListColumn;
  _section = new ListSectionRow;
  column->addChild(_section);
  auto* body = new ScrolledListColumn(column, [](brisel::ScopeWatcher& watcher) {
    const QMarginsF sides = sheetPaddingOf(watcher);
    return QMarginsF(sides.left(), topInsetInsidePaddingOf(watcher), sides.right(),
                     bottomInsetOf(watcher) + sides.bottom() + kBottomGap);
  });
  _scaffold = new Scaffold(body, ScaffoldOptions{.title = hubTexts().more()}, this);
  _watcher = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _watcher->listen(providers::customProfileDataProvider(profileId), [](const auto&) {});
  _watcher->refreshNow();
}

void MoreSectionsView::refresh() {
  container::WidgetWatcher& w = *_watcher;
  const std::int64_t dialers = models::customProfileDataSelector(w.watch(providers::customProfileDataProvider(_profileId)));
  const models::CustomProfileIssues& issues = w.watch(providers::customProfileIssuesProvider(_profileId));
  const models::ProfileOverrideFlags flags = models::profileOverrideFlags(w.watch(providers::profileProvider(_profileId)));
  const auto shown = std::tuple(dialers, !issues.dialers.empty(), flags, !issues.ntp.empty());
  if (_shown == shown) return;
  _shown = shown;
  const l10n::AppLocalizations& t = hubTexts();
  container::ProviderContainer* owner = &_container;
  const std::int64_t id = _profileId;
  std::vector<QWidget*> rows;
  auto row = [&](const char* key, const brisel::GlyphPtr& glyph, const QString& title, QWidget* trailing,
                 std::function<QWidget*()> view) {
    rows.push_back(keyedEntryNavItem(this, key, glyph, title, trailing, std::move(view)));
  };
  const QString dialerText =
      dialers == 0 ? t.none() : t.proxiesCount(double(dialers), brisel::formatCompactCount(dialers));
  row("dialerProxy", glyphs::fork(), t.dialerProxy(), new StatusText(dialerText, false, !issues.dialers.empty()),
      [owner, id] { return new CustomProxyDialersView(*owner, id); });
  row("ntp", glyphs::refresh(), QStringLiteral("NTP"),
      new StatusText(flags.ntp ? t.enabled() : t.disabled(), flags.ntp, !issues.ntp.empty()),
      [owner, id] { return new NtpView(*owner, id); });
  row("sniffer", brisel::glyphs::search(), t.sniffer(),
      new StatusText(flags.sniffer ? t.enabled() : t.disabled(), flags.sniffer, false),
      [owner, id] { return new SnifferView(*owner, id); });
  row("tun", glyphs::chip(), t.tun(),
      new StatusText(flags.tunSettings == 0 ? t.defaultText() : t.settingsCount(double(flags.tunSettings)),
                     flags.tunSettings > 0, false),
      [owner, id] { return new TunView(*owner, id); });
  _section->setSection(buildListSection(std::move(rows)));
}

ListItem* MoreSectionsView::rowOf(const QString& key) const {
  return _section->section() ? _section->section()->findChild<ListItem*>(key) : nullptr;
}

void MoreSectionsView::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

}  // namespace detail

// ---- profile operations ----

void touchProfile(container::ProviderContainer& container, std::int64_t profileId) {
  std::optional<models::Profile> profile = readProfile(container, profileId);
  if (!profile) return;
  profile->lastUpdateDate = DateTime::now();
  container.read(providers::profilesProvider.notifier())->put(*profile);
}

// ---- the hub ----

CustomProfileView::CustomProfileView(container::ProviderContainer& container, std::int64_t profileId, bool isNew,
                                     QWidget* parent)
    : QWidget(parent),
      _container(container),
      _profileId(profileId),
      _isNew(isNew),
      _setupAction(container.read(providers::setupActionProvider.notifier())),
      _profilesAction(container.read(providers::profilesActionProvider.notifier())),
      _initialProfile(readProfile(container, profileId)) {
  new ProfileIdProvider(this, profileId);
  auto* body = new BodyHost;
  _body = body;
  _status = new brisel::NullStatusSwitcher(
      {.loading = true,
       .loadingView = new brisel::NullStatus({.illustration = brisel::NullStatusIllustration::profile}),
       .content = body});
  _scaffold = new Scaffold(_status, ScaffoldOptions{.title = QString()}, this);
  _arrival = new brisel::ArrivalHold(this, false);
  _watcher = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _watcher->refreshNow();
}

CustomProfileView::~CustomProfileView() {
  *_alive = false;
  const bool discardOnDispose = !_discarded && _isNew && isUntouched();
  const bool changed = _snapshot && !(*_snapshot == takeSnapshot());
  // Tasks of their own that outlive the view, through the actions it saved.
  if (discardOnDispose) {
    async::detach(_profilesAction->deleteProfile(_profileId));
  } else if (!_discarded && changed) {
    touchProfile(_container, _profileId);
    _setupAction->scheduleApply();
  }
}

void CustomProfileView::refresh() {
  container::WidgetWatcher& w = *_watcher;
  const std::optional<models::Profile> profile = w.watch(providers::profileProvider(_profileId));
  const auto data = w.watch(providers::customProfileDataProvider(_profileId));
  const auto rules = w.watch(providers::profileRulesProvider(_profileId));
  // Kept loaded for the untouched and empty-for-import tests, which read them.
  w.watch(providers::proxyGroupsProvider(_profileId));
  w.watch(providers::proxyDialersProvider(_profileId));
  if (!_ready && data && !rules.isLoading()) {
    _ready = true;
    if (!_snapshot) _snapshot = takeSnapshot();
    _status->setLoading(false);
    auto* host = static_cast<BodyHost*>(_body);
    _overview = new detail::CustomProfileOverview(_container, _profileId);
    auto* column = new ListColumn;
    column->addChild(_overview);
    // Laid out as the groups section lays out its list, which takes the overview over.
    host->setChild(new ScrolledListColumn(column, [](brisel::ScopeWatcher& watcher) {
      const QMarginsF sides = sheetPaddingOf(watcher);
      return QMarginsF(sides.left(), topInsetOf(watcher), sides.right(),
                       bottomInsetOf(watcher) + sides.bottom() + kBottomGap);
    }));
    scheduleReveal();
  }
  rebuildBar();
}

void CustomProfileView::scheduleReveal() {
  if (_revealScheduled) return;
  _revealScheduled = true;
  QTimer::singleShot(0, this, [this] {
    _sectionsShown = true;
    auto* host = static_cast<BodyHost*>(_body);
    _groups = new CustomProxyGroupsSection(_container, _profileId);
    // The hub's own guard asks the section first.
    _groups->setOwnGuard(false);
    // The section scrolls the overview with its rows; the first one goes with its column.
    _overview = new detail::CustomProfileOverview(_container, _profileId);
    _groups->setLeading(_overview);
    _groups->setBottomGap(kBottomGap);
    host->setChild(_groups);
    _arrival->setReady(true);
  });
}

void CustomProfileView::rebuildBar() {
  const l10n::AppLocalizations& t = hubTexts();
  const std::optional<models::Profile> profile = readProfile(_container, _profileId);
  const QString title = profile            ? QString::fromStdString(profile->displayLabel())
                        : _initialProfile ? QString::fromStdString(_initialProfile->displayLabel())
                                          : QString();
  const auto state = std::tuple(_ready, _importing, title);
  if (_barState == state) return;
  _barState = state;
  QPointer<CustomProfileView> self(this);
  ScaffoldOptions options{.title = title, .isLoading = _importing};
  options.menuItems = {
      {.label = t.rename(), .icon = glyphs::pencilOnPage().get(), .onTap = [self] {
         if (self) async::detach(self->handleRename());
       }},
      {.label = t.runtimeConfig(), .icon = glyphs::info().get(), .onTap = [self] {
         if (self) self->handlePreview();
       }}};
  auto* anchor = new brisel::PopupAnchor(
      [self](std::function<void()> open) -> QWidget* {
        auto* button = new brisel::FilledButton(hubTexts().import());
        button->setEnabled(self && self->_ready && !self->_importing);
        button->setOnPressed(std::move(open));
        if (self) self->_importButton = button;
        return button;
      },
      [self] {
        const l10n::AppLocalizations& texts = hubTexts();
        return std::vector<brisel::PopupMenuItem>{
            {.label = texts.importUrl(), .icon = glyphs::cloudDown().get(), .onTap = [self] {
               if (self) async::detach(self->handleImportFromUrl());
             }},
            {.label = texts.importFile(), .icon = glyphs::fileUp().get(), .onTap = [self] {
               if (self) async::detach(self->handleImportFromFile());
             }}};
      },
      {});
  options.actionViews.push_back(anchor);
  _scaffold->setOptions(std::move(options));
}

detail::CustomProfileSnapshot CustomProfileView::takeSnapshot() const {
  detail::CustomProfileSnapshot snapshot{.profile = readProfile(_container, _profileId),
                                         .data = _container.read(providers::customProfileDataProvider(_profileId))};
  const auto rules = _container.read(providers::profileRulesProvider(_profileId));
  if (const List<models::Rule>* loaded = rules.valueOrNull()) snapshot.rules = *loaded;
  return snapshot;
}

bool CustomProfileView::isUntouched() const {
  if (!_ready) return true;
  const std::optional<models::Profile> profile = readProfile(_container, _profileId);
  if (!profile) return false;
  if (!_initialProfile || profile->label != _initialProfile->label) return false;
  if (!(profile->overrides == defaultOverrides())) return false;
  const auto groups = _container.read(providers::proxyGroupsProvider(_profileId));
  if (!groups.valueOrNull() || !groups.valueOrNull()->empty()) return false;
  const auto rules = _container.read(providers::profileRulesProvider(_profileId));
  return rules.valueOrNull() && rules.valueOrNull()->empty();
}

bool CustomProfileView::isEmptyForImport() const {
  const std::optional<models::Profile> profile = readProfile(_container, _profileId);
  if (!profile || !(profile->overrides == defaultOverrides())) return false;
  const auto groups = _container.read(providers::proxyGroupsProvider(_profileId));
  const auto rules = _container.read(providers::profileRulesProvider(_profileId));
  const auto dialers = _container.read(providers::proxyDialersProvider(_profileId));
  return groups.valueOrNull() && groups.valueOrNull()->empty() && rules.valueOrNull() &&
         rules.valueOrNull()->empty() && dialers.valueOrNull() && dialers.valueOrNull()->empty();
}

QCoro::Task<> CustomProfileView::handleRename() {
  std::optional<models::Profile> profile = readProfile(_container, _profileId);
  if (!profile) co_return;
  auto asking = providers::showProfileRenameDialog(_container, std::move(*profile));
  co_await std::move(asking);
}

void CustomProfileView::handlePreview() {
  std::optional<models::Profile> profile = readProfile(_container, _profileId);
  if (!profile) return;
  container::ProviderContainer* owner = &_container;
  pushSheetPage(this, [owner, profile = std::move(*profile)]() -> QWidget* {
    return new EditorPage(*owner, PreviewProfileView(profile).options(*owner));
  });
}

QCoro::Task<> CustomProfileView::handleImportFromUrl() {
  QPointer<CustomProfileView> self(this);
  auto asking = dialogs().showUrlInputDialog(hubTexts().importUrl(), {});
  const std::optional<QString> url = co_await std::move(asking);
  if (!self || !url) co_return;
  std::shared_ptr<const providers::ActionEnvironment> environment =
      _container.read(providers::actionEnvironmentProvider);
  auto running = importIntoCustomProfile([environment, url = url->toStdString()]() -> QCoro::Task<QByteArray> {
    if (!environment->request) throw std::runtime_error("no request helper");
    auto fetching = environment->request->getFileResponseForUrl(url);
    const http::HttpResponse response = co_await std::move(fetching);
    co_return common::decodeSubscriptionBytes(response.body, kMaxPickedFileBytes);
  });
  co_await std::move(running);
}

QCoro::Task<> CustomProfileView::handleImportFromFile() {
  QPointer<CustomProfileView> self(this);
  providers::GlobalState* state = _container.read(providers::actionEnvironmentProvider)->state;
  auto picking = state->safeRun<std::optional<PickedPath>>(
      [self]() -> QCoro::Task<std::optional<PickedPath>> { return picker().pickerFile(self.data()); });
  const std::optional<std::optional<PickedPath>> picked = co_await std::move(picking);
  if (!self || !picked || !*picked) co_return;
  const QString path = (*picked)->path;
  auto running = importIntoCustomProfile([path] { return readPickedFileBytes(path); });
  co_await std::move(running);
}

void CustomProfileView::setImporting(bool importing) {
  _importing = importing;
  rebuildBar();
}

QCoro::Task<> CustomProfileView::importIntoCustomProfile(ImportLoader loader) {
  QPointer<CustomProfileView> self(this);
  const l10n::AppLocalizations& t = hubTexts();
  setImporting(true);
  std::shared_ptr<providers::ProfilesAction> action = _profilesAction;
  providers::GlobalState* state = _container.read(providers::actionEnvironmentProvider)->state;
  const std::int64_t id = _profileId;
  auto reading = state->safeRun<providers::CustomProfileImport>(
      [loader, action, id]() -> QCoro::Task<providers::CustomProfileImport> {
        auto loading = loader();
        const QByteArray bytes = co_await std::move(loading);
        auto parsing = action->loadCustomProfileImport(id, bytes.toStdString());
        co_return co_await std::move(parsing);
      },
      {.silence = false, .title = t.import().toStdString()});
  std::optional<providers::CustomProfileImport> imported = co_await std::move(reading);
  const auto finish = [self] {
    if (self) self->setImporting(false);
  };
  if (!imported || !self) co_return finish();
  if (!isEmptyForImport()) {
    auto asking = dialogs().showConfirm(t.importConfigReplaceTip(),
                                        {.confirmText = t.replace(), .destructive = true}, Dialogs::contextOf(this));
    const std::optional<bool> confirmed = co_await std::move(asking);
    if (confirmed != true || !self) co_return finish();
  }
  const std::int64_t dropped = imported->subRulesLeftOut;
  try {
    auto applying = action->applyCustomProfileImport(id, std::move(*imported));
    co_await std::move(applying);
  } catch (...) {
    finish();
    throw;
  }
  if (dropped > 0 && self) {
    const QString note = t.customImportDroppedSubRules(double(dropped), brisel::formatCompactCount(dropped));
    auto telling = dialogs().showMessage(QStringList{note}.join(QStringLiteral("\n\n")), {.title = t.import()});
    co_await std::move(telling);
  }
  finish();
}

QCoro::Task<> CustomProfileView::nameBeforeLeaving() {
  const std::optional<models::Profile> profile = readProfile(_container, _profileId);
  if (!profile || !_initialProfile || profile->label != _initialProfile->label || isUntouched()) co_return;
  auto asking = providers::showProfileRenameDialog(_container, *profile, true);
  co_await std::move(asking);
}

void CustomProfileView::discardIfUntouched() {
  if (_discarded || !_isNew || !isUntouched()) return;
  _discarded = true;
  async::detach(_profilesAction->deleteProfile(_profileId));
}

void CustomProfileView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_guard) return;
  QWidget* page = brisel::navigatorPageOf(this);
  if (!page) return;
  QPointer<CustomProfileView> self(this);
  _guard = new brisel::PopGuard(
      page,
      [self](std::function<void(bool)> answer) {
        if (!self) return answer(true);
        // A selection or the sort mode of the groups ends first; the page stays.
        if (self->_groups && !self->_groups->handleBack()) return answer(false);
        if (!self->_isNew) return answer(true);
        async::detach([](QPointer<CustomProfileView> view, std::function<void(bool)> reply) -> QCoro::Task<> {
          if (view) {
            auto naming = view->nameBeforeLeaving();
            co_await std::move(naming);
          }
          reply(true);
        }(self, std::move(answer)));
      },
      [self] {
        if (self) self->discardIfUntouched();
      });
}

void CustomProfileView::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

void installCustomProfileView() {
  setCustomProfileViewBuilder([](container::ProviderContainer& container, std::int64_t profileId, bool isNew) {
    return new CustomProfileView(container, profileId, isNew);
  });
}

}  // namespace korvel::screens::custom
