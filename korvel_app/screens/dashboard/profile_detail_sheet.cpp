#include "korvel_app/screens/dashboard/profile_detail_sheet.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/icon_button_data.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/core.h"
#include "korvel_app/providers/actions/profiles.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/subscription_views.h"
#include "korvel_app/screens/proxies/providers.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

const ProfileDetailSheetStyle& sheetStyle() { return kProfileDetailSheetStyle; }

ProfilePreviewBuilder& previewBuilderSlot() {
  static ProfilePreviewBuilder builder;
  return builder;
}

// An eye: the lids and the pupil.
const brisel::GlyphPtr& profilePreviewGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({
      brisel::GlyphShape(brisel::GlyphRole::line, false, brisel::GlyphOval{2.5, 6, 21.5, 18}),
      brisel::GlyphShape(brisel::GlyphRole::body, false, brisel::GlyphCircle{12, 12, 3}),
  });
  return glyph;
}

brisel::TextStyle profileSheetStyleOf(brisel::ScopeWatcher& watcher, brisel::AppTextStyle style, bool emphasized) {
  brisel::TextStyle text = brisel::resolveAppTextStyle(style, brisel::Theme::of(watcher), emphasized);
  text.fontSize *= brisel::MeasureScope::textScaleOf(watcher);
  return text;
}

// Text in the subheadline style and the muted colour, as the rows' labels and values are.
class ProfileInfoText final : public brisel::StyledText {
 public:
  explicit ProfileInfoText(const QString& text)
      : StyledText(text), _watcher(new brisel::ScopeWatcher(this, [this] {
          setColor(brisel::Theme::colorSchemeOf(*_watcher).onSurfaceVariant);
        })) {
    setAppStyle(brisel::AppTextStyle::subheadline);
    setMaxLines(1);
    _watcher->refreshNow();
  }

 private:
  brisel::ScopeWatcher* _watcher;
};

ListItem* profileInfoRow(const QString& label, QWidget* value) {
  return new ListItem(new ProfileInfoText(label), {.trailing = value});
}

}  // namespace

void setProfilePreviewBuilder(ProfilePreviewBuilder builder) { previewBuilderSlot() = std::move(builder); }

namespace detail {

// ---- statistics ----

StatsGrid::StatsGrid(QWidget* parent) : QWidget(parent), _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _watcher->refreshNow();
}

void StatsGrid::setCounts(std::optional<ShownConfigCounts> counts, bool unavailable) {
  _counts = counts;
  _unavailable = unavailable;
  update();
}

std::vector<QString> StatsGrid::valueTexts() const {
  if (!_counts) return std::vector<QString>(4, _unavailable ? QStringLiteral("-") : QString());
  // Every digit: the sheet is where the exact figure is read.
  return {QString::number(_counts->groups), QString::number(_counts->proxies), QString::number(_counts->rules),
          QString::number(_counts->providers)};
}

void StatsGrid::_refresh() {
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  _valueFont = profileSheetStyleOf(*_watcher, brisel::AppTextStyle::title2, true).toFont();
  _labelFont = profileSheetStyleOf(*_watcher, brisel::AppTextStyle::footnote, false).toFont();
  _valueColor = scheme.onSurface.toQColor();
  _labelColor = scheme.onSurfaceVariant.toQColor();
  _fill = scheme.surfaceForLevel(brisel::nestedSurfaceLevelOf(*_watcher)).toQColor();
  updateGeometry();
  update();
}

double StatsGrid::_tileHeight() const {
  return 2 * sheetStyle().tileVertical + QFontMetricsF(_valueFont).height() + sheetStyle().tileLineGap +
         QFontMetricsF(_labelFont).height();
}

int StatsGrid::heightForWidth(int) const {
  return int(std::ceil(sheetStyle().gridTop + 2 * _tileHeight() + sheetStyle().gridGap));
}

QSize StatsGrid::sizeHint() const { return {0, heightForWidth(0)}; }

void StatsGrid::paintEvent(QPaintEvent*) {
  const ProfileDetailSheetStyle& s = sheetStyle();
  const auto& texts = l10n::currentAppLocalizations();
  const QString labels[] = {texts.proxyGroup(), texts.proxies(), texts.rules(), texts.providers()};
  const std::vector<QString> values = valueTexts();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const double tileWidth = std::max(0.0, (width() - s.gridGap) / 2);
  const double tileHeight = _tileHeight();
  const QFontMetricsF valueMetrics(_valueFont);
  const QFontMetricsF labelMetrics(_labelFont);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  for (int i = 0; i < 4; ++i) {
    const int row = i / 2;
    const int column = rtl ? 1 - i % 2 : i % 2;
    const QRectF tile(column * (tileWidth + s.gridGap), s.gridTop + row * (tileHeight + s.gridGap), tileWidth, tileHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_fill);
    painter.drawPath(brisel::roundedSuperellipsePath(tile, s.tileRadius));
    const double inner = std::max(0.0, tile.width() - 2 * s.tileHorizontal);
    const auto drawLine = [&](const QString& text, const QFont& font, const QColor& color, double top, bool ellipsis) {
      const QFontMetricsF metrics(font);
      const QString shown = ellipsis ? metrics.elidedText(text, Qt::ElideRight, inner) : text;
      const double w = metrics.horizontalAdvance(shown);
      const double x = rtl ? tile.right() - s.tileHorizontal - w : tile.left() + s.tileHorizontal;
      painter.save();
      painter.setClipRect(QRectF(tile.left() + s.tileHorizontal, top, inner, metrics.height()));
      painter.setFont(font);
      painter.setPen(color);
      painter.drawText(QPointF(x, top + metrics.ascent()), shown);
      painter.restore();
    };
    const double top = tile.top() + s.tileVertical;
    drawLine(values[std::size_t(i)], _valueFont, _valueColor, top, false);
    drawLine(labels[i], _labelFont, _labelColor, top + valueMetrics.height() + s.tileLineGap, true);
  }
}

// ---- body ----

class ProfileDetailBody final : public QScrollArea {
 public:
  ProfileDetailBody()
      : _column(new QWidget),
        _layout(new QVBoxLayout(_column)),
        _grid(new StatsGrid),
        _subscription(new ListSectionRow),
        _profile(new ListSectionRow),
        _providers(new QWidget),
        _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
    makeBareScrollArea(*this);
    setWidgetResizable(true);
    _layout->setSpacing(0);
    _layout->addWidget(_grid);
    _layout->addWidget(_subscription);
    _layout->addWidget(_profile);
    // The list of the core's external providers is placed here.
    auto* providers = new QVBoxLayout(_providers);
    providers->setContentsMargins(0, 0, 0, 0);
    _layout->addWidget(_providers);
    _layout->addStretch(1);
    _providers->hide();
    // The sheet's surface shows through.
    setBareScrollContent(*this, _column);
    _watcher->refreshNow();
  }

  StatsGrid* grid() const { return _grid; }
  QWidget* providers() const { return _providers; }
  ListSectionRow* subscription() const { return _subscription; }

  void setProfile(const models::Profile& profile) {
    _shown = profile;
    _rebuildRows();
  }
  std::vector<std::pair<QString, QString>> rows() const {
    std::vector<std::pair<QString, QString>> rows;
    if (!_shown) return rows;
    const auto& texts = l10n::currentAppLocalizations();
    rows.emplace_back(texts.lastUpdated(), _updated ? _updated->text() : QString());
    if (!_mode.isEmpty()) rows.emplace_back(texts.extendMode(), _mode);
    return rows;
  }

 private:
  void _refresh() {
    const ProfileDetailSheetStyle& s = sheetStyle();
    _layout->setContentsMargins(int(s.side), int(topInsetOf(*_watcher)), int(s.side),
                                int(bottomInsetOf(*_watcher) + s.bottomExtra));
    // The update time takes its colour when made: a new theme makes the rows again.
    if (_shown) _rebuildRows();
  }

  void _rebuildRows() {
    const auto& texts = l10n::currentAppLocalizations();
    const models::Profile& profile = *_shown;
    const bool withUsage = profile.subscriptionInfo && profile.subscriptionInfo->total > 0;
    _subscription->setVisible(withUsage);
    if (withUsage)
      _subscription->setSection(
          buildListSection({new ListItem(new SubscriptionInfoView(*profile.subscriptionInfo))}, {.title = texts.subscriptionInfo()}));
    std::optional<QDateTime> last;
    if (profile.lastUpdateDate)
      last = QDateTime::fromMSecsSinceEpoch(profile.lastUpdateDate->microsecondsSinceEpoch() / 1000);
    _updated = new LastUpdateTimeText(
        last, {.style = brisel::AppTextStyle::subheadline, .color = brisel::Theme::colorSchemeOf(*_watcher).onSurfaceVariant});
    std::vector<QWidget*> rows{profileInfoRow(texts.lastUpdated(), _updated)};
    _mode.clear();
    if (profile.type != models::ProfileType::custom) {
      _mode = profile.extendType == models::ExtendType::standard ? texts.standard() : texts.script();
      rows.push_back(profileInfoRow(texts.extendMode(), new ProfileInfoText(_mode)));
    }
    _profile->setSection(buildListSection(std::move(rows), {.title = texts.profile()}));
  }

  QWidget* _column;
  QVBoxLayout* _layout;
  StatsGrid* _grid;
  ListSectionRow* _subscription;
  ListSectionRow* _profile;
  QWidget* _providers;
  std::optional<models::Profile> _shown;
  QPointer<LastUpdateTimeText> _updated;
  QString _mode;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace detail

// ---- sheet ----

ProfileDetailSheet::ProfileDetailSheet(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _state(new container::WidgetWatcher(this, container, [this] { _follow(); })),
      _body(new detail::ProfileDetailBody) {
  _scaffold = new Scaffold(_body, {.title = QString()}, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_scaffold);
  _counts = watchConfigCounts(this, *_state, [this] { _state->refreshNow(); });
  _state->refreshNow();
}

ProfileDetailSheet::~ProfileDetailSheet() = default;

detail::StatsGrid* ProfileDetailSheet::statsGrid() const { return _body->grid(); }
std::vector<std::pair<QString, QString>> ProfileDetailSheet::infoRows() const { return _body->rows(); }
bool ProfileDetailSheet::showsSubscriptionInfo() const { return _body->subscription()->isVisibleTo(_body); }
QWidget* ProfileDetailSheet::providersSlot() const { return _body->providers(); }

void ProfileDetailSheet::_follow() {
  const std::optional<models::Profile> profile = _state->watch(providers::currentProfileProvider);
  const List<models::ExternalProvider> providers = _state->watch(providers::providersProvider);
  const bool updating = profile && _state->watch(providers::isUpdatingProvider(profile->updatingKey()));
  // Without a profile the sheet shows nothing.
  _scaffold->setVisible(profile.has_value());
  const bool changed = profile != _profile;
  _profile = profile;
  _updating = updating;
  if (!_profile) return;
  if (changed) _body->setProfile(*_profile);
  _body->grid()->setCounts(_counts->counts() ? std::optional(shownConfigCountsOf(*_counts->counts(), providers))
                                             : std::nullopt,
                           _counts->unavailable());
  if (!providers.empty() && !_providersSection) {
    _providersSection = new ExternalProvidersSliver(_container);
    _body->providers()->layout()->addWidget(_providersSection);
  }
  if (_providersSection) _providersSection->setProviders(providers);
  _body->providers()->setVisible(!providers.empty());
  _refreshFrame();
}

void ProfileDetailSheet::_refreshFrame() {
  const auto& texts = l10n::currentAppLocalizations();
  ScaffoldOptions options = _scaffold->options();
  options.title = QString::fromStdString(_profile->displayLabel());
  options.actions.clear();
  if (_profile->type == models::ProfileType::url) {
    auto sync = std::make_shared<const std::function<void()>>([this] {
      if (_profile && !_updating) async::detach(updateProfileFromDashboard(_container, *_profile));
    });
    options.actions.push_back(brisel::IconButtonData{.glyph = glyphs::refresh(),
                                                     .onPressed = _updating ? nullptr : sync,
                                                     .tooltip = texts.sync(),
                                                     .isLoading = _updating});
  }
  auto preview = previewBuilderSlot() ? std::make_shared<const std::function<void()>>([this] { _runtimeConfig(); }) : nullptr;
  options.actions.push_back(
      brisel::IconButtonData{.glyph = profilePreviewGlyph(), .onPressed = preview, .tooltip = texts.runtimeConfig()});
  _scaffold->setOptions(std::move(options));
}

void ProfileDetailSheet::_runtimeConfig() {
  if (!_profile || !previewBuilderSlot()) return;
  QWidget* page = previewBuilderSlot()(_container, *_profile);
  if (!page) return;
  if (brisel::Navigator* navigator = brisel::Navigator::of(this)) navigator->push(page);
  else delete page;
}

}  // namespace korvel::screens
