#include "korvel_app/screens/dashboard/widgets/current_outbound_card.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/controls/press_transform.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/shapes/material_shapes.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/status/dashboard_colors.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/ip_quality.h"
#include "korvel_app/providers/outbound_ip.h"
#include "korvel_app/providers/probe_start_hold.h"
#include "korvel_app/providers/route_state.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/screens/dashboard/dashboard_readings.h"
#include "korvel_app/screens/dashboard/start_toggle.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_rows.h"
#include "korvel_app/screens/dashboard/widgets/ip_quality_sheet.h"
#include "platform/container/container.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

using models::IpQualityLevel;
using models::IpType;
using models::ProbePhase;

// ---- readings ----

OutboundMetrics OutboundMetrics::of(DashboardDensity density) {
  using brisel::AppTextStyle;
  switch (density) {
    case DashboardDensity::standard:
      return {.inset = {20, 18, 16, 18}, .toggleGap = 10, .headerGap = 12, .cellsGap = 24, .badgeSize = 48,
              .addressStyle = AppTextStyle::title2, .toggleSize = 88, .toggleColumn = 88, .backdropSize = 240,
              .backdropEnd = -60, .backdropTop = -66};
    case DashboardDensity::compact:
      return {.inset = {20, 16, 20, 16}, .toggleGap = 16, .headerGap = 8, .cellsGap = 22, .badgeSize = 40,
              .addressStyle = AppTextStyle::title2, .toggleSize = 84, .toggleColumn = 100, .backdropSize = 250,
              .backdropEnd = -64, .backdropTop = -75};
    case DashboardDensity::mobile:
      return {.inset = {22, 20, 22, 20}, .toggleGap = 16, .headerGap = 10, .cellsGap = 28, .badgeSize = 48,
              .addressStyle = AppTextStyle::title1, .toggleSize = 104, .toggleColumn = 120, .backdropSize = 290,
              .backdropEnd = -64, .backdropTop = -87};
  }
  return {};
}

namespace {

using brisel::GlyphRole;
using brisel::GlyphShape;

// A flat line with one heartbeat in it.
const brisel::GlyphPtr& outboundPulseGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({GlyphShape(
      GlyphRole::line, false,
      brisel::GlyphPolyline{{{3, 12, 0}, {7.5, 12, 0.6}, {10, 5.5, 0.6}, {14, 18.5, 0.6}, {16.5, 12, 0.6}, {21, 12, 0}},
                            false})});
  return glyph;
}

// A globe: its outline, the equator and one meridian's two halves.
const brisel::GlyphPtr& outboundGlobeGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({
      GlyphShape(GlyphRole::body, false, brisel::GlyphCircle{12, 12, 8.5}),
      GlyphShape(GlyphRole::line, false, brisel::GlyphPolyline{{{3.5, 12, 0}, {20.5, 12, 0}}, false}),
      GlyphShape(GlyphRole::line, false, brisel::GlyphOval{8, 3.5, 16, 20.5}),
  });
  return glyph;
}

brisel::TextStyle outboundStyleOf(brisel::ScopeWatcher& watcher, brisel::AppTextStyle style, bool emphasised) {
  brisel::TextStyle resolved = brisel::resolveAppTextStyle(style, brisel::Theme::of(watcher), emphasised);
  resolved.letterSpacing = 0;
  return resolved;
}

brisel::StyledText* outboundText(const QString& text, brisel::AppTextStyle style, bool emphasised,
                                 std::optional<brisel::Color> color) {
  auto* shown = new brisel::StyledText(text);
  shown->setAppStyle(style, emphasised);
  shown->setColor(color);
  shown->setMaxLines(1);
  return shown;
}

// The exit address in its press region: a tap opens the address's IP-quality sheet.
class OutboundAddress final : public QWidget {
 public:
  OutboundAddress(container::ProviderContainer& container, const QString& ip, brisel::TextStyle style)
      : _region(new brisel::PressRegion(this)), _text(new IpQualityText(container, ip, std::move(style))) {
    // The line's box is one line high.
    _text->setMaxLines(1);
    _region->setShape(brisel::CornerRadii::circular(kOutboundCardStyle.addressRadius));
    _region->setOverlay(brisel::PressRegion::kFocusOnly);
    _region->setFocusable(true);
    _region->setCursorShape(Qt::PointingHandCursor);
    _region->setChild(_text);
    const auto& texts = l10n::currentAppLocalizations();
    brisel::Tooltip::attach(_region, texts.details(texts.outboundIp()));
    _region->setOnPressed([this, store = &container, ip] { openIpQualitySheet(this, *store, ip); });
  }
  brisel::PressRegion* region() const { return _region; }
  IpQualityText* text() const { return _text; }
  QSize sizeHint() const override { return _text->sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // As wide as the address, so that only the address takes the tap.
    _region->setGeometry(0, 0, std::min(width(), _text->sizeHint().width()), height());
  }

 private:
  brisel::PressRegion* _region;
  IpQualityText* _text;
};

// The run time, following the provider by itself so that the card does not rebuild each second.
class OutboundRunTime final : public brisel::StyledText {
 public:
  explicit OutboundRunTime(container::ProviderContainer& container)
      : _state(new container::WidgetWatcher(this, container, [this] { setText(runTimeText(_state->watch(providers::runTimeProvider))); })) {
    setAppStyle(brisel::AppTextStyle::subheadline, true);
    setMaxLines(1);
    _state->refreshNow();
  }

 private:
  container::WidgetWatcher* _state;
};

// A caption over a value.
class OutboundCell final : public QWidget {
 public:
  OutboundCell(const QString& label, QWidget* value, brisel::Color muted) : _value(value) {
    _label = outboundText(label, brisel::AppTextStyle::caption1, false, muted);
    _label->setParent(this);
    value->setParent(this);
  }
  QWidget* value() const { return _value; }
  QSize sizeHint() const override {
    const QSize a = _label->sizeHint();
    const QSize b = _value->sizeHint();
    return {std::max(a.width(), b.width()), a.height() + int(kOutboundCardStyle.cellLabelGap) + b.height()};
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int a = _label->sizeHint().height();
    _label->setGeometry(0, 0, width(), a);
    const int top = a + int(kOutboundCardStyle.cellLabelGap);
    // Texts take the width and cut themselves; a placeholder keeps its own.
    const QSize hint = _value->sizeHint();
    const int w = dynamic_cast<brisel::StyledText*>(_value) ? width() : std::min(width(), hint.width());
    _value->setGeometry(0, top, w, hint.height());
  }

 private:
  brisel::StyledText* _label;
  QWidget* _value;
};

// What stands on the badge: the country code, or a globe without one.
class OutboundBadgeFace final : public QWidget {
 public:
  OutboundBadgeFace() { setAttribute(Qt::WA_TransparentForMouseEvents); }
  void show(std::optional<QString> code, brisel::TextStyle style, brisel::Color color, double glyphSize) {
    _code = std::move(code);
    _style = std::move(style);
    _color = color;
    _glyphSize = glyphSize;
    update();
  }
  const std::optional<QString>& code() const { return _code; }
  QSize sizeHint() const override { return minimumSize(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!_code) {
      brisel::paintGlyphAt(painter, *outboundGlobeGlyph(), QRectF(rect()).center(), _color, _glyphSize, 0);
      return;
    }
    QFont font = _style.toFont();
    font.setLetterSpacing(QFont::AbsoluteSpacing, _style.letterSpacing);
    painter.setFont(font);
    painter.setPen(_color.toQColor());
    painter.drawText(rect(), Qt::AlignCenter, *_code);
  }

 private:
  std::optional<QString> _code;
  brisel::TextStyle _style;
  brisel::Color _color;
  double _glyphSize = 0;
};

}  // namespace

namespace detail {

// The country badge: a four-leaf clover that turns while the probe runs and retries a failed
// one when tapped.
class OutboundCountryBadge final : public QWidget {
 public:
  explicit OutboundCountryBadge(std::function<void()> retry)
      : _retry(std::move(retry)),
        _tickers(new brisel::WidgetTickerProvider(this)),
        _turns(std::make_unique<brisel::AnimationController>(*_tickers, CurrentOutboundCard::kTurnDuration)),
        _region(new brisel::PressRegion(this)),
        _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
    _turnListener = _turns->addListener([this] { _refresh(); });
    _statusListener = _turns->addStatusListener([this](brisel::AnimationStatus status) {
      if (status != brisel::AnimationStatus::completed || _turns->value() < 1) return;
      // A whole turn looks like none: start the next from zero.
      _turns->setValue(0);
      if (_spinning) _turn();
    });
    _face = new OutboundBadgeFace;
    _shape = new ShapeBadge({.polygon = &brisel::MaterialShapes::clover4Leaf()}, _face);
    _region->setOverlay(std::nullopt);
    _region->setFocusable(true);
    _region->setShape(std::nullopt);
    _region->setChild(_shape);
    _region->setOnHover([this](bool on) {
      _hovered = on;
      _refresh();
    });
    _region->setOnFocusChange([this](bool on) {
      _focused = on;
      _refresh();
    });
    const QString label = l10n::currentAppLocalizations().retry();
    _region->setAccessibleName(label);
    brisel::Tooltip::attach(_region, label);
    _elastic = new brisel::ElasticPress(this, {.enabled = false});
  }

  void setProps(std::optional<QString> code, double size, bool running, bool spinning) {
    const bool spinChanged = spinning != _spinning || !_started;
    _codeText = code && !code->isEmpty() ? std::optional(code->toUpper()) : std::nullopt;
    _size = size;
    _running = running;
    _spinning = spinning;
    const bool enabled = !spinning;
    if (enabled != _region->hasAction()) {
      _region->setOnPressed(enabled ? std::function<void()>([this] { _retry(); }) : std::function<void()>());
      _region->setCursorShape(enabled ? std::optional(Qt::PointingHandCursor) : std::nullopt);
      _elastic->setEnabled(enabled);
    }
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    if (spinChanged) {
      _started = true;
      _turn();
    }
    _refresh();
  }

  brisel::PressRegion* pressRegion() const { return _region; }
  double turns() const { return _turns->value(); }
  const std::optional<QString>& code() const { return _face->code(); }
  bool isTurning() const { return _turns->isAnimating(); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    _region->setGeometry(rect());
    _face->setFixedSize(size());
  }

 private:
  // Spinning turns without end; otherwise the badge comes to rest at the next quarter turn.
  void _turn() {
    if (brisel::motionDurationOf(CurrentOutboundCard::kTurnDuration).count() == 0) {
      _turns->setValue(0);
      return;
    }
    const double value = _turns->value();
    if (_spinning) {
      _turns->animateTo(1, std::chrono::duration_cast<std::chrono::microseconds>(CurrentOutboundCard::kTurnDuration * (1 - value)));
      return;
    }
    const double target = std::ceil(4 * value) / 4;
    if (target <= value) {
      _turns->stop();
      return;
    }
    _turns->animateTo(target, std::chrono::duration_cast<std::chrono::microseconds>(CurrentOutboundCard::kTurnDuration * (target - value)));
  }

  void _refresh() {
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
    const brisel::Color inset = brisel::DashboardColors::of(*_watcher).inset;
    const brisel::Color color = _running ? scheme.onSurface : scheme.onSurfaceVariant;
    const bool enabled = !_spinning;
    const brisel::Color fill =
        enabled && _hovered ? brisel::Color::alphaBlend(color.withAlpha(int(std::lround(kOutboundCardStyle.hoverAlpha * 255))), inset)
                            : inset;
    _shape->setProps({.polygon = &brisel::MaterialShapes::clover4Leaf(),
                      .color = fill,
                      .size = _size,
                      .rotation = _turns->value() * 2 * std::numbers::pi,
                      .side = _focused ? std::optional(brisel::focusBorderSide(scheme)) : std::nullopt});
    brisel::TextStyle style = outboundStyleOf(*_watcher, brisel::AppTextStyle::footnote, true);
    style.letterSpacing = kOutboundCardStyle.codeLetterSpacing;
    _face->show(_codeText, style, color, _size * kOutboundCardStyle.globeScale);
  }

  std::function<void()> _retry;
  brisel::WidgetTickerProvider* _tickers;
  std::unique_ptr<brisel::AnimationController> _turns;
  Subscription _turnListener;
  Subscription _statusListener;
  brisel::PressRegion* _region;
  ShapeBadge* _shape = nullptr;
  OutboundBadgeFace* _face = nullptr;
  brisel::ElasticPress* _elastic = nullptr;
  brisel::ScopeWatcher* _watcher;
  std::optional<QString> _codeText;
  double _size = 48;
  bool _running = false;
  bool _spinning = false;
  bool _started = false;
  bool _hovered = false;
  bool _focused = false;
};

// Everything inside the card's frame, laid out by hand.
class OutboundContent final : public QWidget {
 public:
  explicit OutboundContent(container::ProviderContainer& container)
      : _container(container),
        _tickers(new brisel::WidgetTickerProvider(this)),
        _backdropController(std::make_unique<brisel::AnimationController>(*_tickers, CurrentOutboundCard::kBackdropDuration)),
        _scope(new brisel::ScopeWatcher(this, [this] { _follow(); })) {
    // The hold is set up before the probe is held, so that a probe failing at once already
    // sees it.
    _hold = std::make_unique<providers::ProbeStartHold>(container, [this] {
      if (_state) _state->refreshNow();
    });
    _probe = container.read(providers::outboundIpProbeProvider.notifier());
    _probe->hold("");
    _column = new QWidget(this);
    _chip = new DashboardChip({});
    _header = new DashboardCardHeader({.glyph = outboundPulseGlyph(),
                                       .title = l10n::currentAppLocalizations().status(),
                                       .extras = {_chip}},
                                      _column);
    _badge = new OutboundCountryBadge([this] { _retry(); });
    _badge->setParent(_column);
    _backdropListener = _backdropController->addListener([this] { update(); });
    _state = new container::WidgetWatcher(this, container, [this] { _follow(); });
    _state->refreshNow();
  }

  ~OutboundContent() override {
    _probe->releaseHold("");
    _hold.reset();
  }

  const OutboundReading& reading() const { return _reading; }
  StartToggle* toggle() const { return _toggle; }
  OutboundCountryBadge* badge() const { return _badge; }
  // From where the last change found it toward its target, along ease-out-back.
  double backdropValue() const {
    return _backdropFrom + (_backdropTo - _backdropFrom) * brisel::curves::kEaseOutBack.transform(_backdropController->value());
  }
  const DashboardChip* chip() const { return _chip; }
  OutboundAddress* address() const { return dynamic_cast<OutboundAddress*>(_line1); }
  QString addressText() const {
    if (auto* shown = address()) return shown->text()->shownText();
    if (auto* text = dynamic_cast<brisel::StyledText*>(_line1)) return text->text();
    return {};
  }
  QStringList chipTexts() const {
    QStringList texts;
    for (DashboardChip* chip : _chips) texts << chip->props().text;
    if (auto* text = dynamic_cast<brisel::StyledText*>(_line2)) texts << text->text();
    return texts;
  }
  QString cellText(int index) const {
    QWidget* cell = index == 0 ? _runCell : _orgCell;
    auto* value = cell ? dynamic_cast<brisel::StyledText*>(static_cast<OutboundCell*>(cell)->value()) : nullptr;
    return value ? value->text() : QString();
  }

  QSize sizeHint() const override {
    const OutboundMetrics m = OutboundMetrics::of(_density);
    const double text = _header->sizeHint().height() + m.headerGap + _exitHeight() + kOutboundCardStyle.mobileCellsGap +
                        _cellsHeight();
    const double body = std::max(text, m.toggleSize);
    return {0, int(std::ceil(m.inset.top() + body + m.inset.bottom()))};
  }

 protected:
  void resizeEvent(QResizeEvent*) override { _place(); }

  // The backdrop, behind everything and clipped to the card's rounded shape.
  void paintEvent(QPaintEvent*) override {
    const OutboundMetrics m = OutboundMetrics::of(_density);
    const double a = backdropValue();
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_scope);
    const brisel::DashboardColors colors = brisel::DashboardColors::of(*_scope);
    const brisel::Color tint = brisel::Color::alphaBlend(
        scheme.primary.withAlpha(int(std::lround(kOutboundCardStyle.backdropTint * 255))), colors.card);
    const double size = m.backdropSize * (1 + kOutboundCardStyle.backdropGrowth * a);
    const QPointF centre(width() - m.backdropEnd - m.backdropSize / 2, m.backdropTop + m.backdropSize / 2);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(brisel::roundedSuperellipsePath(QRectF(rect()), dashboardCardRadius(_density)));
    painter.translate(centre);
    painter.rotate(a * kOutboundCardStyle.backdropTurnDegrees);
    painter.scale(size, size);
    painter.translate(-0.5, -0.5);
    painter.fillPath(ShapeBadge::pathOf(brisel::MaterialShapes::cookie12Sided()),
                     brisel::Color::lerp(colors.block, tint, std::clamp(a, 0.0, 1.0)).toQColor());
  }

 private:
  struct Shown {
    OutboundReading reading;
    DashboardDensity density = DashboardDensity::mobile;
    double scale = 1;
    bool running = false;
    bool suspended = false;
    // The colours are given to the texts when they are made.
    brisel::ColorScheme scheme;
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  void _follow() {
    const bool hasProfiles = !_state->watch(providers::profilesProvider).empty();
    const bool running = _state->watch(providers::isStartProvider);
    const bool suspended = running && _state->watch(providers::suspendProvider);
    const auto entry = _state->watch(providers::outboundIpProbeProvider.select(
        [](const providers::RoutedProbeState<std::string, models::IpInfo>& state) { return state.entryFor(""); }));
    OutboundReading reading;
    reading.phase = _hold->active() && entry.phase == ProbePhase::failed ? ProbePhase::probing : entry.phase;
    reading.result = entry.value;
    reading.failedWithoutResult = reading.phase == ProbePhase::failed && !reading.result;
    // A skeleton stands for a reading on its way; without the core none can come, not even
    // one asked for before the core went, and none is asked for while the route watch fails.
    const bool coreGone = _state->watch(providers::coreStatusProvider) == models::CoreStatus::disconnected;
    const bool routeUnknown = _state->watch(providers::routeWatchFailedProvider) && reading.phase == ProbePhase::empty;
    reading.unavailable = reading.phase != ProbePhase::failed && !reading.result && (coreGone || routeUnknown);
    if (reading.result) {
      const auto quality = _state->watch(providers::ipQualityProvider(reading.result->ip));
      if (const models::IpQuality* value = quality.valueOrNull()) reading.quality = *value;
      reading.qualityLoading = !quality.hasValue() && quality.isLoading();
      _qualityFailed = quality.hasError();
    } else {
      _qualityFailed = false;
    }
    reading.detailLoading = reading.result ? reading.qualityLoading : !reading.failedWithoutResult && !reading.unavailable;
    reading.spinning = !reading.unavailable && (reading.phase == ProbePhase::probing || reading.qualityLoading);
    _reading = reading;

    const DashboardDensity density = DashboardDensityScope::densityOf(*_scope);
    const OutboundMetrics m = OutboundMetrics::of(density);
    const auto& texts = l10n::currentAppLocalizations();
    _chip->setProps({.text = suspended ? texts.suspended() : running ? texts.running() : texts.notRunning(),
                     .tone = suspended ? DashboardChipTone::warn : running ? DashboardChipTone::ok : DashboardChipTone::idle,
                     .dot = running});
    const StartToggle::Props toggleProps{.enabled = hasProfiles, .running = running, .suspended = suspended};
    if (!_toggle || _density != density) {
      delete _toggle;
      _toggle = new StartToggle(_container, m.toggleSize, toggleProps, this);
      _toggle->show();
      _column->raise();
    } else if (toggleProps != _toggleProps) {
      // Only a change of its inputs reaches the toggle; other refreshes leave it alone.
      _toggle->setProps(toggleProps);
    }
    _toggleProps = toggleProps;
    _density = density;
    _badge->setProps(reading.result ? std::optional(QString::fromStdString(reading.result->countryCode)) : std::nullopt,
                     m.badgeSize, running, reading.spinning);

    const Shown shown{reading, density, DashboardDensityScope::scaleOf(*_scope), running, suspended,
                      brisel::Theme::colorSchemeOf(*_scope)};
    if (shown != _shown) {
      const bool wasRunning = _shown ? _shown->running : false;
      if (!_shown || wasRunning != running) _runBackdrop(running, !_shown);
      _shown = shown;
      _rebuild();
    }
    update();
  }

  void _runBackdrop(bool running, bool first) {
    const double target = running ? 1 : 0;
    const auto duration = brisel::motionDurationOf(CurrentOutboundCard::kBackdropDuration);
    _backdropFrom = first || duration.count() == 0 ? target : backdropValue();
    _backdropTo = target;
    _backdropController->setValue(0);
    _backdropController->forward();
  }

  void _rebuild() {
    const auto& texts = l10n::currentAppLocalizations();
    const Shown& shown = *_shown;
    const OutboundReading& r = shown.reading;
    const bool mobile = shown.density == DashboardDensity::mobile;
    const OutboundMetrics m = OutboundMetrics::of(shown.density);
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_scope);
    const brisel::Color muted = scheme.onSurfaceVariant;
    for (QWidget* old : {_line1, _line2, _chipsRow, _runCell, _orgCell}) delete old;
    _chips.clear();
    _line2 = nullptr;
    _chipsRow = nullptr;

    brisel::TextStyle address = outboundStyleOf(*_scope, m.addressStyle, true);
    address.color = shown.running ? scheme.onSurface : scheme.onSurfaceVariant;
    if (r.result) {
      _line1 = new OutboundAddress(_container, QString::fromStdString(r.result->ip), address);
    } else if (r.failedWithoutResult) {
      _line1 = outboundText(texts.serviceFailed(), m.addressStyle, true, scheme.error);
    } else if (r.unavailable) {
      _line1 = outboundText(QStringLiteral("—"), m.addressStyle, true, address.color);
    } else {
      _line1 = new brisel::SkeletonText(kOutboundCardStyle.addressSkeleton, m.addressStyle);
    }
    _line1->setParent(_column);

    const DashboardChipStyle& chip = kDashboardChipStyle;
    const double chipHeight = mobile ? chip.largeHeight : chip.height;
    if (r.failedWithoutResult) {
      _line2 = outboundText(texts.tapIconToRetry(), brisel::AppTextStyle::caption1, false, muted);
      _line2->setParent(_column);
    } else {
      _chipsRow = new QWidget(_column);
      std::vector<QWidget*> pieces;
      if (r.quality) {
        const IpQualityLevel level = ipQualityLevelOf(*r.quality);
        const DashboardChipTone tone = level == IpQualityLevel::good    ? DashboardChipTone::ok
                                       : level == IpQualityLevel::risky ? DashboardChipTone::warn
                                                                        : DashboardChipTone::idle;
        _chips.push_back(new DashboardChip({.text = ipTypeLabel(r.quality->type), .large = mobile}, _chipsRow));
        _chips.push_back(new DashboardChip(
            {.text = texts.ipQualityShort() + QLatin1Char(' ') + ipQualityLevelLabel(level), .tone = tone, .large = mobile},
            _chipsRow));
        pieces.assign(_chips.begin(), _chips.end());
      } else if (r.detailLoading) {
        pieces.push_back(new brisel::SkeletonPill(kOutboundCardStyle.typeSkeleton, chipHeight, _chipsRow));
        pieces.push_back(new brisel::SkeletonPill(kOutboundCardStyle.levelSkeleton, chipHeight, _chipsRow));
      } else {
        _chips.push_back(new DashboardChip({.text = texts.ipTypeUnknown(), .large = mobile}, _chipsRow));
        pieces.assign(_chips.begin(), _chips.end());
      }
      _chipPieces = pieces;
    }

    // The cells.
    QWidget* runValue = shown.running && !shown.suspended
                            ? static_cast<QWidget*>(new OutboundRunTime(_container))
                            : outboundText(QStringLiteral("—"), brisel::AppTextStyle::subheadline, true, std::nullopt);
    _runCell = new OutboundCell(texts.runTime(), runValue, muted);
    QWidget* orgValue = nullptr;
    const std::optional<QString> organization = r.quality ? ipOrganizationText(*r.quality) : std::nullopt;
    if (organization) {
      orgValue = outboundText(*organization, brisel::AppTextStyle::subheadline, true, std::nullopt);
    } else if (r.detailLoading) {
      orgValue = new brisel::SkeletonText(kOutboundCardStyle.organizationSkeleton, brisel::AppTextStyle::subheadline);
    } else {
      orgValue = outboundText(QStringLiteral("—"), brisel::AppTextStyle::subheadline, true, std::nullopt);
    }
    _orgCell = new OutboundCell(texts.ipOrganization(), orgValue, muted);
    _runCell->setParent(_column);
    _orgCell->setParent(_column);
    for (QWidget* w : _column->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->show();
    if (_chipsRow)
      for (QWidget* piece : _chipPieces) piece->show();
    _place();
    updateGeometry();
  }

  double _line1Height() const {
    const OutboundMetrics m = OutboundMetrics::of(_density);
    return brisel::appTextStyleMetrics(m.addressStyle).lineHeight * DashboardDensityScope::scaleOf(*_scope);
  }
  double _line2Height() const {
    return _density == DashboardDensity::mobile ? kDashboardChipStyle.largeHeight : kDashboardChipStyle.height;
  }
  double _exitHeight() const {
    const double lines = _line1Height() + kOutboundCardStyle.linesGap + _line2Height();
    return std::max(lines, OutboundMetrics::of(_density).badgeSize);
  }
  double _cellsHeight() const {
    return std::max(_runCell ? _runCell->sizeHint().height() : 0, _orgCell ? _orgCell->sizeHint().height() : 0);
  }

  void _place() {
    const OutboundMetrics m = OutboundMetrics::of(_density);
    const QRectF inner = QRectF(rect()).marginsRemoved(m.inset);
    if (_toggle) {
      const QSize hint = _toggle->sizeHint();
      const QPointF centre(inner.right() - m.toggleColumn / 2, inner.center().y());
      _toggle->setGeometry(QRectF(centre.x() - hint.width() / 2.0, centre.y() - hint.height() / 2.0, hint.width(), hint.height()).toRect());
    }
    const QRectF left(inner.left(), inner.top(), std::max(0.0, inner.width() - m.toggleColumn - m.toggleGap), inner.height());
    _column->setGeometry(left.toRect());
    const double w = _column->width();
    const double head = _header->sizeHint().height();
    _header->setGeometry(0, 0, int(w), int(head));
    double y = head + m.headerGap;
    const double exit = _exitHeight();
    _badge->move(0, int(std::round(y + (exit - m.badgeSize) / 2)));
    const double textX = m.badgeSize + kOutboundCardStyle.badgeTextGap;
    const double textW = std::max(0.0, w - textX);
    const double linesTop = y + (exit - (_line1Height() + kOutboundCardStyle.linesGap + _line2Height())) / 2;
    if (_line1) {
      const double h = _line1Height();
      const double lineW = dynamic_cast<OutboundAddress*>(_line1) ? textW : std::min<double>(textW, _line1->sizeHint().width());
      _line1->setGeometry(QRectF(textX, linesTop, lineW, h).toRect());
    }
    const QRectF second(textX, linesTop + _line1Height() + kOutboundCardStyle.linesGap, textW, _line2Height());
    if (_line2) _line2->setGeometry(second.toRect());
    if (_chipsRow) {
      // One row only: a piece that does not fit whole is left out.
      _chipsRow->setGeometry(second.toRect());
      double x = 0;
      for (QWidget* piece : _chipPieces) {
        const QSize hint = piece->sizeHint();
        const bool fits = x + hint.width() <= second.width() || x == 0;
        piece->setVisible(fits);
        piece->setGeometry(QRectF(x, 0, std::min<double>(hint.width(), second.width()), second.height()).toRect());
        x += hint.width() + kOutboundCardStyle.chipGap;
      }
    }
    y += exit;
    const double cells = _cellsHeight();
    const double cellsTop = _density == DashboardDensity::mobile ? y + kOutboundCardStyle.mobileCellsGap : left.height() - cells;
    if (_runCell && _orgCell) {
      const double first = std::min<double>(_runCell->sizeHint().width(), w);
      _runCell->setGeometry(QRectF(0, cellsTop, first, cells).toRect());
      const double orgX = first + m.cellsGap;
      _orgCell->setGeometry(QRectF(orgX, cellsTop, std::max(0.0, w - orgX), cells).toRect());
    }
    update();
  }

  void _retry() {
    _probe->refresh({""});
    if (_reading.result && _qualityFailed) _container.invalidate(providers::ipQualityProvider(_reading.result->ip));
  }

  container::ProviderContainer& _container;
  std::unique_ptr<providers::ProbeStartHold> _hold;
  decltype(std::declval<container::ProviderContainer&>().read(providers::outboundIpProbeProvider.notifier())) _probe;
  brisel::WidgetTickerProvider* _tickers;
  std::unique_ptr<brisel::AnimationController> _backdropController;
  double _backdropFrom = 0;
  double _backdropTo = 0;
  Subscription _backdropListener;
  brisel::ScopeWatcher* _scope;
  container::WidgetWatcher* _state = nullptr;
  QWidget* _column = nullptr;
  DashboardChip* _chip = nullptr;
  DashboardCardHeader* _header = nullptr;
  OutboundCountryBadge* _badge = nullptr;
  StartToggle* _toggle = nullptr;
  StartToggle::Props _toggleProps;
  QWidget* _line1 = nullptr;
  QWidget* _line2 = nullptr;
  QWidget* _chipsRow = nullptr;
  std::vector<DashboardChip*> _chips;
  std::vector<QWidget*> _chipPieces;
  QWidget* _runCell = nullptr;
  QWidget* _orgCell = nullptr;
  OutboundReading _reading;
  std::optional<Shown> _shown;
  DashboardDensity _density = DashboardDensity::mobile;
  bool _qualityFailed = false;
};

}  // namespace detail

CurrentOutboundCard::CurrentOutboundCard(container::ProviderContainer& container, QWidget* parent)
    : DashboardCard(new detail::OutboundContent(container),
                    {.padding = QMarginsF(), .semanticLabel = l10n::currentAppLocalizations().status()}, parent) {
  _content = static_cast<detail::OutboundContent*>(child());
}

const OutboundReading& CurrentOutboundCard::reading() const { return _content->reading(); }
detail::StartToggle* CurrentOutboundCard::startToggle() const { return _content->toggle(); }
brisel::PressRegion* CurrentOutboundCard::countryBadge() const { return _content->badge()->pressRegion(); }
double CurrentOutboundCard::badgeTurns() const { return _content->badge()->turns(); }
double CurrentOutboundCard::backdropValue() const { return _content->backdropValue(); }
QString CurrentOutboundCard::statusText() const { return _content->chip()->props().text; }
QString CurrentOutboundCard::addressText() const { return _content->addressText(); }
QStringList CurrentOutboundCard::chipTexts() const { return _content->chipTexts(); }
QString CurrentOutboundCard::runTimeShown() const { return _content->cellText(0); }
QString CurrentOutboundCard::organizationShown() const { return _content->cellText(1); }
brisel::PressRegion* CurrentOutboundCard::addressButton() const {
  auto* shown = _content->address();
  return shown ? shown->region() : nullptr;
}
IpQualityText* CurrentOutboundCard::addressView() const {
  auto* shown = _content->address();
  return shown ? shown->text() : nullptr;
}

}  // namespace korvel::screens
