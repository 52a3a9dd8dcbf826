#include "korvel_app/screens/dashboard/widgets/profiles_card.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/status/dashboard_colors.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/traffic_show.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/l10n/relative_time.h"
#include "korvel_app/models/core.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/profiles.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/chip_title.h"
#include "korvel_app/screens/components/custom_profile_pages.h"
#include "korvel_app/screens/dashboard/dashboard_layout.h"
#include "korvel_app/screens/dashboard/profile_detail_sheet.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_rows.h"
#include "korvel_app/screens/profiles/profiles_view.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

const ProfilesCardStyle& cardStyle() { return kProfilesCardStyle; }

brisel::TextStyle profileCardStyleOf(brisel::ScopeWatcher& watcher, brisel::AppTextStyle style, bool emphasized) {
  brisel::TextStyle text = brisel::resolveAppTextStyle(style, brisel::Theme::of(watcher), emphasized);
  text.fontSize *= brisel::MeasureScope::textScaleOf(watcher);
  text.letterSpacing = 0;
  return text;
}

brisel::AppTextStyle profileFigureStyle(DashboardDensity density) {
  switch (density) {
    case DashboardDensity::mobile: return brisel::AppTextStyle::title3;
    case DashboardDensity::compact: return brisel::AppTextStyle::callout;
    case DashboardDensity::standard: return brisel::AppTextStyle::headline;
  }
  return brisel::AppTextStyle::headline;
}

double profileTextWidth(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }

// Two arrows passing each other.
const brisel::GlyphPtr& profileSwapGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({
      brisel::glyphLine({{4, 8}, {19, 8}}),
      brisel::glyphLine({{15.5, 4.5}, {19, 8}, {15.5, 11.5}}),
      brisel::glyphLine({{20, 16}, {5, 16}}),
      brisel::glyphLine({{8.5, 12.5}, {5, 16}, {8.5, 19.5}}),
  });
  return glyph;
}

}  // namespace

namespace detail {

// One line of text in a font and colour, cut with an ellipsis or (without) plainly clipped.
class ProfileCardLine final : public QWidget {
 public:
  explicit ProfileCardLine(bool ellipsis, QWidget* parent = nullptr) : QWidget(parent), _ellipsis(ellipsis) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setText(const QString& text) {
    if (text == _text) return;
    _text = text;
    updateGeometry();
    update();
  }
  void setLook(const QFont& font, const QColor& color) {
    _font = font;
    _color = color;
    updateGeometry();
    update();
  }
  const QString& text() const { return _text; }
  const QColor& color() const { return _color; }
  const QFont& font() const { return _font; }
  double naturalWidth() const { return profileTextWidth(_font, _text); }
  double lineHeight() const { return QFontMetricsF(_font).height(); }
  QSize sizeHint() const override { return {int(std::ceil(naturalWidth())), int(std::ceil(lineHeight()))}; }
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(_font);
    painter.setPen(_color);
    const QFontMetricsF metrics(_font);
    // Whole-pixel widths round a fitting text's own width down: a pixel of slack is no cut.
    const bool fits = metrics.horizontalAdvance(_text) <= width() + 1;
    const QString shown = _ellipsis && !fits ? metrics.elidedText(_text, Qt::ElideRight, width()) : _text;
    painter.setClipRect(rect());
    const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double x = rtl ? width() - metrics.horizontalAdvance(shown) : 0;
    painter.drawText(QPointF(x, baseline), shown);
  }

 private:
  bool _ellipsis;
  QString _text;
  QFont _font;
  QColor _color;
};

// Holds its children side by side, `gap` apart, each at its size hint, centred in the height.
class ProfileTrailingRow final : public QWidget {
 public:
  ProfileTrailingRow(std::vector<QWidget*> children, double gap) : _children(std::move(children)), _gap(gap) {
    for (QWidget* child : _children) child->setParent(this);
  }
  QSize sizeHint() const override {
    int w = 0;
    int h = 0;
    for (QWidget* child : _children) {
      const QSize s = child->sizeHint();
      w += s.width() + (w > 0 ? int(_gap) : 0);
      h = std::max(h, s.height());
    }
    return {w, h};
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    double x = width() - sizeHint().width();
    for (QWidget* child : _children) {
      const QSize s = child->sizeHint();
      const double left = rtl ? width() - x - s.width() : x;
      child->setGeometry(QRectF(left, (height() - s.height()) / 2, s.width(), s.height()).toRect());
      x += s.width() + _gap;
    }
  }

 private:
  std::vector<QWidget*> _children;
  double _gap;
};

}  // namespace detail

// ---- readings ----

std::optional<ProfileUsage> profileUsageOf(const models::Profile& profile) {
  if (!profile.subscriptionInfo || profile.subscriptionInfo->total <= 0) return std::nullopt;
  const models::SubscriptionInfo& info = *profile.subscriptionInfo;
  const std::int64_t used = info.upload + info.download;
  const double share = std::clamp(double(used) / double(info.total), 0.0, 1.0);
  return ProfileUsage{.used = used, .total = info.total, .share = share};
}

std::optional<QDateTime> profileCardExpiryOf(const models::Profile& profile) {
  if (!profile.subscriptionInfo || profile.subscriptionInfo->expire < 1) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(profile.subscriptionInfo->expire * 1000).toLocalTime();
}

int profileDaysLeft(const QDateTime& expiry, const QDateTime& now) {
  const qint64 ms = now.msecsTo(expiry);
  if (ms <= 0) return 0;
  return int(ms / (24LL * 60 * 60 * 1000));
}

QString profileKindText(models::ProfileType type) {
  const auto& texts = l10n::currentAppLocalizations();
  switch (type) {
    case models::ProfileType::file: return texts.local();
    case models::ProfileType::url: return texts.remote();
    case models::ProfileType::custom: return texts.custom();
  }
  return texts.local();
}

ShownConfigCounts shownConfigCountsOf(const common::ConfigCounts& counts, const List<models::ExternalProvider>& providers) {
  ShownConfigCounts shown{.groups = counts.groups, .proxies = counts.proxies, .rules = counts.rules,
                          .providers = std::int64_t(providers.size())};
  for (const models::ExternalProvider& provider : providers)
    if (provider.type == "Proxy") shown.proxies += provider.count;
  return shown;
}

void openCurrentProfile(QWidget* from, container::ProviderContainer& container) {
  const std::optional<models::Profile> profile = container.read(providers::currentProfileProvider);
  if (!profile) {
    openProfileSwitcher(from, container);
    return;
  }
  if (profile->type == models::ProfileType::custom && customProfileViewBuilder()) {
    if (QWidget* editor = customProfileViewBuilder()(container, profile->id, false)) {
      // The editor brings its own surfaces.
      brisel::showSideSheet(from, new brisel::NestedPagedSheet(editor), {},
                            {.backgroundColor = brisel::Color(0x00000000), .detents = {0.5625, 0.9}});
      return;
    }
  }
  // In a paged sheet of its own, so that its runtime configuration opens inside it.
  brisel::showSideSheet(from, new brisel::NestedPagedSheet(new ProfileDetailSheet(container)));
}

void openProfileSwitcher(QWidget* from, container::ProviderContainer& container) {
  brisel::showSideSheet(from, new ProfilesView(container, true));
}

QCoro::Task<> updateProfileFromDashboard(container::ProviderContainer& container, models::Profile profile) {
  auto action = container.read(providers::profilesActionProvider.notifier());
  providers::GlobalState* state = container.read(providers::actionEnvironmentProvider)->state;
  // Named: GCC 12 destroys a capture of a co_await expression's temporary twice.
  auto running = state->loadingRun<void>(
      [action, profile = std::move(profile)]() -> QCoro::Task<> { return action->updateProfile(profile, true); },
      models::LoadingTag::profiles);
  co_await std::move(running);
}

std::unique_ptr<providers::ConfigCountsWatch> watchConfigCounts(QWidget* view, container::WidgetWatcher& watcher,
                                                                std::function<void()> rebuild) {
  auto counts = std::make_unique<providers::ConfigCountsWatch>(
      watcher.read(providers::actionEnvironmentProvider), [view = QPointer<QWidget>(view)] { return !view.isNull(); },
      std::move(rebuild));
  providers::ConfigCountsWatch* shown = counts.get();
  watcher.listen(providers::groupsProvider, [shown](const auto&...) { shown->groupsChanged(); });
  shown->start();
  return counts;
}

namespace detail {

// ---- wave ----

WavyProgress::WavyProgress(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void WavyProgress::setPainter(WavyProgressPainter painter) {
  if (painter == _painter) return;
  _painter = painter;
  update();
}

QSize WavyProgress::sizeHint() const { return {0, int(cardStyle().waveHeight)}; }

void WavyProgress::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  _painter.paint(painter, QRectF(rect()));
}

// ---- usage ----

UsageMeter::UsageMeter(QWidget* parent)
    : QWidget(parent), _wave(new WavyProgress(this)), _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _watcher->refreshNow();
}

void UsageMeter::setUsage(const ProfileUsage& usage) {
  _usage = usage;
  _refresh();
}

QString UsageMeter::percentText() const { return QString::number(std::lround(_usage.share * 100)) + QStringLiteral("%"); }

QString UsageMeter::amountText() const {
  const auto shown = [](std::int64_t bytes) { return common::trafficShowText(common::toTrafficShow(double(bytes)), true); };
  return shown(_usage.used) + QStringLiteral(" / ") + shown(_usage.total);
}

bool UsageMeter::showsUsedLabel() const {
  const QString label = QStringLiteral(" ") + l10n::currentAppLocalizations().usedShort();
  return profileTextWidth(_figureFont, percentText()) + profileTextWidth(_labelFont, label) + cardStyle().meterRowGap +
             profileTextWidth(_amountFont, amountText()) <=
         width();
}

double UsageMeter::_rowHeight() const {
  return std::max(QFontMetricsF(_figureFont).height(), QFontMetricsF(_amountFont).height());
}

QSize UsageMeter::sizeHint() const {
  const double gap = _mobile ? cardStyle().mobileMeterGap : cardStyle().meterGap;
  return {int(std::ceil(profileTextWidth(_figureFont, percentText()) + cardStyle().meterRowGap + profileTextWidth(_amountFont, amountText()))),
          int(std::ceil(_rowHeight() + gap + cardStyle().waveHeight))};
}

void UsageMeter::_refresh() {
  const DashboardDensity density = DashboardDensityScope::densityOf(*_watcher);
  _mobile = density == DashboardDensity::mobile;
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  const brisel::DashboardColors colors = brisel::DashboardColors::of(*_watcher);
  _figureFont = profileCardStyleOf(*_watcher, profileFigureStyle(density), true).toFont();
  _labelFont = profileCardStyleOf(*_watcher, brisel::AppTextStyle::footnote, true).toFont();
  _amountFont = profileCardStyleOf(*_watcher, brisel::AppTextStyle::footnote, false).toFont();
  _figureColor = scheme.onSurface.toQColor();
  _muted = scheme.onSurfaceVariant.toQColor();
  _wave->setPainter({.progress = _usage.share,
                     .color = _usage.share >= cardStyle().warnShare ? colors.warning : scheme.primary,
                     .trackColor = colors.inset});
  updateGeometry();
  update();
  resizeEvent(nullptr);
}

void UsageMeter::resizeEvent(QResizeEvent*) {
  const double gap = _mobile ? cardStyle().mobileMeterGap : cardStyle().meterGap;
  _wave->setGeometry(QRectF(0, _rowHeight() + gap, width(), cardStyle().waveHeight).toRect());
}

void UsageMeter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QFontMetricsF figure(_figureFont);
  const double row = _rowHeight();
  const double baseline = (row - figure.height()) / 2 + figure.ascent();
  const QString percent = percentText();
  double start = figure.horizontalAdvance(percent);
  const auto drawAt = [&](double x, double w, const QString& text) {
    painter.drawText(QPointF(rtl ? width() - x - w : x, baseline), text);
  };
  painter.setFont(_figureFont);
  painter.setPen(_figureColor);
  drawAt(0, start, percent);
  if (showsUsedLabel()) {
    const QString label = QStringLiteral(" ") + l10n::currentAppLocalizations().usedShort();
    const double w = profileTextWidth(_labelFont, label);
    painter.setFont(_labelFont);
    painter.setPen(_muted);
    drawAt(start, w, label);
    start += w;
  }
  // The amounts fill what is left, at the end.
  const double room = std::max(0.0, width() - start - cardStyle().meterRowGap);
  const QString amount = QFontMetricsF(_amountFont).elidedText(amountText(), Qt::ElideRight, room);
  const double w = profileTextWidth(_amountFont, amount);
  painter.setFont(_amountFont);
  painter.setPen(_muted);
  drawAt(width() - w, w, amount);
}

// ---- counts ----

ConfigStats::ConfigStats(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      _state(new container::WidgetWatcher(this, container, [this] { _refresh(); })),
      // Every refresh goes through the state's, which owns what it watches.
      _watcher(new brisel::ScopeWatcher(this, [this] {
        if (_counts) _state->refreshNow();
      })) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _counts = watchConfigCounts(this, *_state, [this] { _state->refreshNow(); });
  _state->refreshNow();
}

ConfigStats::~ConfigStats() = default;

bool ConfigStats::loading() const { return !_counts->counts() && !_counts->unavailable(); }

std::vector<ConfigStats::Item> ConfigStats::_items() const {
  const auto& texts = l10n::currentAppLocalizations();
  const auto value = [&](std::int64_t count) -> QString {
    if (_counts->counts()) return formatDashboardCount(count);
    return _counts->unavailable() ? QStringLiteral("—") : QString();
  };
  return {{value(_shown.groups), texts.proxyGroup()}, {value(_shown.proxies), texts.proxies()},
          {value(_shown.rules), texts.rules()}};
}

std::vector<QString> ConfigStats::valueTexts() const {
  std::vector<QString> values;
  for (const Item& item : _items()) values.push_back(item.value);
  return values;
}

std::vector<double> ConfigStats::_itemWidths(const std::vector<Item>& items) const {
  const double skeleton = cardStyle().skeletonWidthFactor * QFontInfo(_figureFont).pixelSize();
  std::vector<double> widths;
  for (const Item& item : items) {
    const double value = item.value.isEmpty() ? skeleton : profileTextWidth(_figureFont, item.value);
    widths.push_back(std::max(value, profileTextWidth(_labelFont, item.label)));
  }
  return widths;
}

double ConfigStats::shownScale() const {
  const std::vector<double> widths = _itemWidths(_items());
  double natural = cardStyle().statsGap * double(widths.size() - 1);
  for (double w : widths) natural += w;
  return natural > width() && natural > 0 ? width() / natural : 1.0;
}

QSize ConfigStats::sizeHint() const {
  const double h = QFontMetricsF(_figureFont).height() + QFontMetricsF(_labelFont).height();
  double w = cardStyle().statsGap * 2;
  for (double item : _itemWidths(_items())) w += item;
  return {int(std::ceil(w)), int(std::ceil(h))};
}

void ConfigStats::_refresh() {
  const DashboardDensity density = DashboardDensityScope::densityOf(*_watcher);
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  const brisel::AppTextStyle figureStyle = profileFigureStyle(density);
  _figureFont = profileCardStyleOf(*_watcher, figureStyle, true).toFont();
  _labelFont = profileCardStyleOf(*_watcher, brisel::AppTextStyle::caption1, false).toFont();
  _figureColor = scheme.onSurface.toQColor();
  _muted = scheme.onSurfaceVariant.toQColor();
  const List<models::ExternalProvider> providers = _state->watch(providers::providersProvider);
  _shown = shownConfigCountsOf(_counts->counts().value_or(common::ConfigCounts{}), providers);
  const bool showSkeletons = loading();
  if (showSkeletons && _skeletons.empty()) {
    const double skeleton = cardStyle().skeletonWidthFactor * QFontInfo(_figureFont).pixelSize();
    for (int i = 0; i < 3; ++i) {
      auto* bar = new brisel::SkeletonText(skeleton, figureStyle, this);
      bar->show();
      _skeletons.push_back(bar);
    }
  } else if (!showSkeletons) {
    for (brisel::SkeletonText* bar : _skeletons) delete bar;
    _skeletons.clear();
  }
  updateGeometry();
  update();
  _place();
}

void ConfigStats::resizeEvent(QResizeEvent*) { _place(); }

void ConfigStats::_place() {
  if (_skeletons.empty()) return;
  const std::vector<Item> items = _items();
  const std::vector<double> widths = _itemWidths(items);
  const double scale = shownScale();
  double used = 0;
  for (double w : widths) used += w;
  const double spread = widths.size() > 1 ? std::max(cardStyle().statsGap, width() / scale - used) / double(widths.size() - 1) : 0;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const double line = QFontMetricsF(_figureFont).height();
  double x = 0;
  for (std::size_t i = 0; i < widths.size() && i < _skeletons.size(); ++i) {
    const QSize s = _skeletons[i]->sizeHint();
    const double left = rtl ? width() / scale - x - s.width() : x;
    _skeletons[i]->setGeometry(
        QRectF(left * scale, (line - s.height()) / 2 * scale, s.width() * scale, s.height() * scale).toRect());
    x += widths[i] + spread;
  }
}

void ConfigStats::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const std::vector<Item> items = _items();
  const std::vector<double> widths = _itemWidths(items);
  const double scale = shownScale();
  painter.scale(scale, scale);
  double used = 0;
  for (double w : widths) used += w;
  const double full = width() / scale;
  const double spread = widths.size() > 1 ? std::max(cardStyle().statsGap, full - used) / double(widths.size() - 1) : 0;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QFontMetricsF figure(_figureFont);
  const QFontMetricsF label(_labelFont);
  double x = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto place = [&](const QString& text, const QFont& font) {
      const double w = profileTextWidth(font, text);
      return rtl ? full - x - w : x;
    };
    if (!items[i].value.isEmpty()) {
      painter.setFont(_figureFont);
      painter.setPen(_figureColor);
      painter.drawText(QPointF(place(items[i].value, _figureFont), figure.ascent()), items[i].value);
    }
    painter.setFont(_labelFont);
    painter.setPen(_muted);
    painter.drawText(QPointF(place(items[i].label, _labelFont), figure.height() + label.ascent()), items[i].label);
    x += widths[i] + spread;
  }
}

// ---- update button ----

SyncButton::SyncButton(container::ProviderContainer& container, std::function<void()> onUpdate, QWidget* parent)
    : QWidget(parent),
      _state(new container::WidgetWatcher(this, container, [this] { _refresh(); })),
      _button(new DashboardIconButton(glyphs::refresh(), l10n::currentAppLocalizations().update(), std::move(onUpdate), this)) {}

void SyncButton::setProfileKey(const std::string& updatingKey) {
  _key = updatingKey;
  _state->refreshNow();
}

QSize SyncButton::sizeHint() const { return {int(cardStyle().syncBox), int(cardStyle().syncBox)}; }

void SyncButton::_refresh() {
  const bool updating = !_key.empty() && _state->watch(providers::isUpdatingProvider(_key));
  if (updating == _updating && (_indicator != nullptr) == updating) return;
  _updating = updating;
  _button->setVisible(!updating);
  delete _indicator;
  _indicator = nullptr;
  if (updating) {
    _indicator = new brisel::ActivityIndicator({.size = cardStyle().syncIndicator}, this);
    _indicator->show();
  }
  resizeEvent(nullptr);
}

void SyncButton::resizeEvent(QResizeEvent*) {
  _button->setGeometry(rect());
  if (_indicator) {
    const double side = cardStyle().syncIndicator;
    _indicator->setGeometry(QRectF((width() - side) / 2, (height() - side) / 2, side, side).toRect());
  }
}

// ---- card ----

class ProfilesCardBody final : public QWidget {
 public:
  explicit ProfilesCardBody(container::ProviderContainer& container)
      : _container(container),
        _name(new ProfileCardLine(true, this)),
        _expiry(new ProfileCardLine(false, this)),
        _update(new ProfileCardLine(true, this)),
        _state(new container::WidgetWatcher(this, container, [this] { _follow(); })),
        _watcher(new brisel::ScopeWatcher(this, [this] { _restyle(); })) {
    _expiryTarget = new QWidget(this);
    _expiryTooltip = brisel::Tooltip::attach(_expiryTarget, QString());
    _restyle();
    _state->refreshNow();
  }

  void open() { openCurrentProfile(this, _container); }
  // Told whether the whole card takes a tap, now and whenever that changes.
  void setOnTappable(std::function<void(bool)> onTappable) {
    _onTappable = std::move(onTappable);
    _rebuild();
  }

  ProfileCardLine* name() const { return _name; }
  ProfileCardLine* expiry() const { return _expiry; }
  ProfileCardLine* updateLine() const { return _update; }
  bool showsUpdateLine() const { return _update->isVisibleTo(this); }
  DashboardIconButton* switchButton() const { return _switch; }
  SyncButton* syncButton() const { return _sync; }
  DashboardIconButton* detailButton() const { return _detail; }
  UsageMeter* meter() const { return _meter && _meter->isVisibleTo(this) ? _meter : nullptr; }
  ConfigStats* stats() const { return _stats && _stats->isVisibleTo(this) ? _stats : nullptr; }

  QSize sizeHint() const override {
    const double h = _bodyTop() + _name->lineHeight() + (_update->isVisibleTo(this) ? _update->lineHeight() : 0) +
                     (_profile ? cardStyle().mobileBodyTop + _bottomHeight() : 0);
    return {0, int(std::ceil(h))};
  }

 protected:
  void resizeEvent(QResizeEvent*) override { _place(); }
  // A line, the meter or the counts that changed their size hint (the counts once they have
  // answered, a font of the density) are placed again, not left where the old hint put them.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::LayoutRequest) _place();
    return QWidget::event(e);
  }

 private:
  double _headerHeight() const { return _header ? _header->sizeHint().height() : 0; }
  double _bodyTop() const { return _headerHeight() + (_mobile ? cardStyle().mobileNameTop : cardStyle().nameTop); }
  double _bottomHeight() const {
    if (meter()) return _meter->sizeHint().height();
    if (stats()) return _stats->sizeHint().height();
    return 0;
  }

  void _follow() {
    _profile = _state->watch(providers::currentProfileProvider);
    _several = _state->watch(providers::profilesProvider.select([](const List<models::Profile>& profiles) {
      return profiles.size() > 1;
    }));
    _rebuild();
  }

  void _restyle() {
    const DashboardDensity density = DashboardDensityScope::densityOf(*_watcher);
    _density = density;
    _mobile = density == DashboardDensity::mobile;
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
    _onSurface = scheme.onSurface.toQColor();
    _muted = scheme.onSurfaceVariant.toQColor();
    _warning = brisel::DashboardColors::of(*_watcher).warning.toQColor();
    _nameFont = profileCardStyleOf(*_watcher, density == DashboardDensity::compact ? brisel::AppTextStyle::callout
                                                                                    : brisel::AppTextStyle::headline,
                                   true)
                    .toFont();
    _secondaryFont = profileCardStyleOf(*_watcher, brisel::AppTextStyle::caption1, false).toFont();
    _name->setLook(_nameFont, _onSurface);
    _update->setLook(_secondaryFont, _muted);
    _rebuild();
  }

  void _rebuild() {
    const auto& texts = l10n::currentAppLocalizations();
    const bool url = _profile && _profile->type == models::ProfileType::url;
    // The header's buttons follow the density and whether the profile can be updated.
    const int headerKey = (_mobile ? 1 : 0) | (url ? 2 : 0);
    if (!_header || headerKey != _headerKey) {
      _headerKey = headerKey;
      delete _header;
      _sync = url ? new SyncButton(_container, [this] { _updateNow(); }) : nullptr;
      _detail = nullptr;
      std::vector<QWidget*> trailing;
      if (_mobile) {
        if (_sync) trailing.push_back(_sync);
      } else {
        _detail = new DashboardIconButton(brisel::glyphs::chevron(), texts.details(texts.profile()), [this] { open(); });
        std::vector<QWidget*> row;
        if (_sync) row.push_back(_sync);
        row.push_back(_detail);
        trailing.push_back(new ProfileTrailingRow(std::move(row), 0));
      }
      _header = new DashboardCardHeader({.glyph = glyphs::pageGlyph(models::PageLabel::profiles),
                                         .title = texts.profile(),
                                         .trailing = std::move(trailing),
                                         .chevron = _mobile},
                                        this);
      _header->show();
    }
    if (_sync && _profile) _sync->setProfileKey(_profile->updatingKey());

    _name->setText(_profile ? QString::fromStdString(_profile->displayLabel()) : texts.addProfile());
    const bool wantsSwitch = _profile && _several;
    if (wantsSwitch && !_switch) {
      _switch = new DashboardIconButton(profileSwapGlyph(), texts.switchProfile(),
                                        [this] { openProfileSwitcher(this, _container); }, this);
      _switch->show();
    } else if (!wantsSwitch && _switch) {
      delete _switch;
      _switch = nullptr;
    }

    // The expiry, or what kind of profile it is.
    _expiry->setVisible(_profile.has_value());
    _expiryTarget->setVisible(false);
    if (_profile) {
      if (const std::optional<QDateTime> expiry = profileCardExpiryOf(*_profile)) {
        const int days = profileDaysLeft(*expiry, QDateTime::currentDateTime());
        _expiry->setText(texts.profileDaysLeft(days));
        _expiry->setLook(_secondaryFont, days <= cardStyle().warnDays ? _warning : _muted);
        _expiryTooltip->setMessage(texts.profileExpiresIn(ChipTitle::expireText(*expiry), days));
        _expiryTarget->setVisible(true);
      } else {
        _expiry->setText(profileKindText(_profile->type));
        _expiry->setLook(_secondaryFont, _muted);
      }
    }

    _update->setVisible(_profile.has_value() && _density != DashboardDensity::compact);

    const std::optional<ProfileUsage> usage = _profile ? profileUsageOf(*_profile) : std::nullopt;
    if (usage) {
      if (!_meter) _meter = new UsageMeter(this);
      _meter->setUsage(*usage);
      _meter->show();
    } else if (_meter) {
      _meter->hide();
    }
    if (_profile && !usage) {
      if (!_stats) _stats = new ConfigStats(_container, this);
      _stats->show();
    } else if (_stats) {
      _stats->hide();
    }
    if (_onTappable) _onTappable(_mobile || !_profile);
    updateGeometry();
    _place();
  }

  // The long form when it and the expiry text fit side by side, else the relative time alone.
  void _placeUpdateLine(double y, double width) {
    const double gap = cardStyle().textGap;
    const double expiry = _expiry->naturalWidth();
    QString shown;
    if (_profile && _profile->lastUpdateDate) {
      const QDateTime last = QDateTime::fromMSecsSinceEpoch(_profile->lastUpdateDate->microsecondsSinceEpoch() / 1000);
      const QString relative = l10n::relativeTimeText(last);
      const QString full = l10n::currentAppLocalizations().profileUpdatedAt(relative);
      shown = profileTextWidth(_secondaryFont, full) + expiry + gap <= width ? full : relative;
    }
    _update->setText(shown);
    const double line = std::max(_update->lineHeight(), _expiry->lineHeight());
    const double expiryWidth = std::min(expiry, width);
    _placeLine(_update, 0, y, std::max(0.0, width - expiryWidth - gap), line);
    _placeLine(_expiry, width - expiryWidth, y, expiryWidth, line);
  }

  void _placeLine(QWidget* widget, double x, double y, double w, double h) {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    widget->setGeometry(QRectF(rtl ? width() - x - w : x, y, w, h).toRect());
  }

  void _place() {
    if (!_header) return;
    const double w = width();
    const int head = _header->sizeHint().height();
    // The trailing buttons stand past the end of the text.
    const int shift = _mobile ? 0 : int(cardStyle().trailingShift);
    _header->setGeometry(layoutDirection() == Qt::RightToLeft ? -shift : 0, 0, int(w) + shift, head);
    double y = _bodyTop();
    const double nameLine = _name->lineHeight();
    double nameWidth = w;
    const bool cappedExpiry = _profile && _density == DashboardDensity::compact;
    if (cappedExpiry) {
      // The expiry is drawn without an ellipsis and holds a count that must not be cut away:
      // it keeps its whole width and the name, which elides, yields.
      const double expiry = std::min(_expiry->naturalWidth(), w);
      _placeLine(_expiry, w - expiry, y, expiry, nameLine);
      nameWidth = std::max(0.0, w - expiry - cardStyle().textGap);
    }
    double textWidthLeft = nameWidth;
    if (_switch) {
      const double side = DashboardIconButton::kSide;
      textWidthLeft = std::max(0.0, nameWidth - side);
      const double natural = std::min(std::ceil(_name->naturalWidth()), textWidthLeft);
      // The button keeps its square, centred on the name's line.
      _placeLine(_switch, natural, y + (nameLine - side) / 2, side, side);
      textWidthLeft = natural;
    }
    _placeLine(_name, 0, y, textWidthLeft, nameLine);
    y += nameLine;
    if (_update->isVisibleTo(this)) {
      _placeUpdateLine(y, w);
      y += std::max(_update->lineHeight(), _expiry->lineHeight());
    }
    _placeExpiryTarget();
    QWidget* bottom = meter() ? static_cast<QWidget*>(_meter) : static_cast<QWidget*>(stats());
    if (bottom) {
      const double h = bottom->sizeHint().height();
      const double top = _mobile ? y + cardStyle().mobileBodyTop : std::max(y, height() - h);
      bottom->setGeometry(QRectF(0, top, w, h).toRect());
    }
  }

  void _placeExpiryTarget() {
    if (!_expiryTarget->isVisibleTo(this)) return;
    const QRect shown = _expiry->geometry();
    const double natural = std::min<double>(_expiry->naturalWidth(), shown.width());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    _expiryTarget->setGeometry(QRectF(rtl ? shown.right() + 1 - natural : shown.left(), shown.top(), natural, shown.height()).toRect());
    _expiryTarget->raise();
  }

  void _updateNow() {
    if (!_profile) return;
    async::detach(updateProfileFromDashboard(_container, *_profile));
  }

  container::ProviderContainer& _container;
  std::function<void(bool)> _onTappable;
  std::optional<models::Profile> _profile;
  bool _several = false;
  DashboardDensity _density = DashboardDensity::standard;
  bool _mobile = false;
  DashboardCardHeader* _header = nullptr;
  int _headerKey = -1;
  SyncButton* _sync = nullptr;
  DashboardIconButton* _detail = nullptr;
  DashboardIconButton* _switch = nullptr;
  ProfileCardLine* _name;
  ProfileCardLine* _expiry;
  ProfileCardLine* _update;
  QWidget* _expiryTarget = nullptr;
  brisel::Tooltip* _expiryTooltip = nullptr;
  UsageMeter* _meter = nullptr;
  ConfigStats* _stats = nullptr;
  container::WidgetWatcher* _state;
  brisel::ScopeWatcher* _watcher;
  QFont _nameFont;
  QFont _secondaryFont;
  QColor _onSurface;
  QColor _muted;
  QColor _warning;
};

}  // namespace detail

ProfilesCard::ProfilesCard(container::ProviderContainer& container, QWidget* parent)
    : DashboardCard(new detail::ProfilesCardBody(container),
                    {.onTap = [this] { open(); }, .semanticLabel = l10n::currentAppLocalizations().profile()}, parent),
      _body(static_cast<detail::ProfilesCardBody*>(child())) {
  _body->setOnTappable([this](bool tappable) {
    if (brisel::PressSurface* press = pressSurface()) press->setInert(!tappable);
  });
}

ProfilesCard::~ProfilesCard() = default;

QString ProfilesCard::nameText() const { return _body->name()->text(); }
QString ProfilesCard::expiryText() const { return _body->expiry()->isVisibleTo(_body) ? _body->expiry()->text() : QString(); }
QColor ProfilesCard::expiryColor() const { return _body->expiry()->color(); }
bool ProfilesCard::expiryShowsWhole() const {
  return _body->expiry()->width() + 1 >= std::ceil(_body->expiry()->naturalWidth());
}
QString ProfilesCard::updateLineText() const { return _body->showsUpdateLine() ? _body->updateLine()->text() : QString(); }
bool ProfilesCard::showsUpdateLine() const { return _body->showsUpdateLine(); }
DashboardIconButton* ProfilesCard::switchButton() const { return _body->switchButton(); }
detail::SyncButton* ProfilesCard::syncButton() const { return _body->syncButton(); }
DashboardIconButton* ProfilesCard::detailButton() const { return _body->detailButton(); }
detail::UsageMeter* ProfilesCard::usageMeter() const { return _body->meter(); }
detail::ConfigStats* ProfilesCard::configStats() const { return _body->stats(); }
void ProfilesCard::open() { _body->open(); }

}  // namespace korvel::screens
