#include "korvel_app/screens/dashboard/widgets/takeover_cards.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/shapes/material_shapes.h"
#include "brisel_ui/status/dashboard_colors.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/dashboard/dashboard_readings.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_rows.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

using brisel::GlyphRole;
using brisel::GlyphShape;
using GlyphV = brisel::GlyphVertex;


// Two arrows crossing each other.
const brisel::GlyphPtr& takeoverArrowsGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({
      brisel::glyphLine({{4, 18, 0}, {19, 6, 0}}),
      brisel::glyphLine({{13.5, 6, 0}, {19, 6, 0.4}, {19, 11.5, 0}}),
      brisel::glyphLine({{4, 6, 0}, {19, 18, 0}}),
      brisel::glyphLine({{19, 12.5, 0}, {19, 18, 0.4}, {13.5, 18, 0}}),
  });
  return glyph;
}

// A shield with a keyhole.
const brisel::GlyphPtr& tunShieldGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({
      GlyphShape(GlyphRole::body, false, brisel::GlyphPath{"M12 3 L19.5 6 V11 C19.5 15.6 16.4 19.2 12 21 "
                                                           "C7.6 19.2 4.5 15.6 4.5 11 V6 Z"}),
      GlyphShape(GlyphRole::detail, true, brisel::GlyphCircle{12, 10.5, 1.8}),
      brisel::glyphLine({{12, 11.5, 0}, {12, 15, 0}}),
  });
  return glyph;
}

// A screen on a stand with its cable.
const brisel::GlyphPtr& intranetScreenGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({
      GlyphShape(GlyphRole::body, false, brisel::GlyphBox{3, 4, 21, 15, 2.2}),
      brisel::glyphLine({{12, 15, 0}, {12, 19.5, 0}}),
      brisel::glyphLine({{7.5, 19.5, 0}, {16.5, 19.5, 0}}),
  });
  return glyph;
}

// Two Wi-Fi arcs over a dot.
const brisel::GlyphPtr& lanWifiGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({
      GlyphShape(GlyphRole::line, false, brisel::GlyphArc{12, 18.5, 9.5, -2.36, 1.57}),
      GlyphShape(GlyphRole::line, false, brisel::GlyphArc{12, 18.5, 5.2, -2.36, 1.57}),
      GlyphShape(GlyphRole::body, true, brisel::GlyphCircle{12, 18.5, 1.5}),
  });
  return glyph;
}

// A page over the edge of another.
const brisel::GlyphPtr& copyPagesGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({
      brisel::glyphLine({{8.5, 5.5, 0}, {8.5, 3.5, 0}, {20.5, 3.5, 2}, {20.5, 15.5, 2}, {18.5, 15.5, 0}}),
      GlyphShape(GlyphRole::body, false, brisel::GlyphBox{3.5, 8.5, 15.5, 20.5, 2.2}),
  });
  return glyph;
}

double emphasisedSubheadlineWidth(brisel::ScopeWatcher& watcher, const QString& text) {
  const brisel::TextStyle style =
      brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, brisel::Theme::of(watcher), true);
  // A row made before it is placed under the root has no measurer yet.
  const std::shared_ptr<brisel::Measure>* measure = brisel::MeasureScope::maybeOf(watcher);
  if (measure && *measure) return (*measure)->sizeOf(text, style, 1).width();
  return QFontMetricsF(style.toFont()).horizontalAdvance(text);
}

// The same word in every language.
const QString kVpnTitle = QStringLiteral("VPN");

QString takeoverTitle(TakeoverSwitch which) {
  const auto& texts = l10n::currentAppLocalizations();
  switch (which) {
    case TakeoverSwitch::systemProxy: return texts.systemProxy();
    case TakeoverSwitch::tun: return texts.tun();
    case TakeoverSwitch::vpn: return kVpnTitle;
  }
  return {};
}

void writeVpnEnable(container::ProviderContainer& container, bool on) {
  container.read(providers::vpnSettingProvider.notifier())->updateState([on](models::VpnProps props) {
    props.enable = on;
    return props;
  });
}

// The row's props without the layout's part.
struct TakeoverRowState {
  TakeoverSwitch which = TakeoverSwitch::systemProxy;
  bool value = false;
  std::optional<QString> subtitle;
  // False where the switch cannot act (TUN without its rights, while off; the system proxy of a
  // desktop without settings).
  bool actionable = true;
  friend bool operator==(const TakeoverRowState&, const TakeoverRowState&) = default;
};

DashboardSwitchRow* makeLayoutRow(brisel::GlyphPtr glyph, const QString& title, const std::optional<QString>& subtitle,
                                  bool value, std::function<void(bool)> change, const TakeoverRowLayout& layout,
                                  bool fits, std::optional<brisel::Color> fill) {
  QMarginsF inset = layout.inset;
  if (!fits) inset.setLeft(layout.titleStart);
  // The tap flips what the row shows now: a row follows its setting without being remade.
  auto row = std::make_shared<DashboardSwitchRow*>(nullptr);
  std::function<void()> tap;
  if (change) tap = [change, row] {
    if (*row) change(!(*row)->value());
  };
  return *row = new DashboardSwitchRow({.glyph = std::move(glyph),
                                 .title = title,
                                 .subtitle = layout.subtitle ? subtitle : std::nullopt,
                                 .value = value,
                                 .onChanged = std::move(change),
                                 .badgeSize = layout.iconSize,
                                 .padding = inset,
                                 .radius = layout.radius,
                                 .fill = fill,
                                 .onTap = std::move(tap),
                                 .badge = fits});
}

}  // namespace

// ---- layouts and the fit rule ----

TakeoverRowLayout takeoverCardRowLayout() { return {}; }

TakeoverRowLayout takeoverTileLayout(DashboardDensity density) {
  switch (density) {
    case DashboardDensity::compact:
      return {.iconSize = 36, .inset = {10, 0, 12, 0}, .radius = dashboardCardRadius(density), .subtitle = false,
              .titleStart = 20};
    case DashboardDensity::standard:
    case DashboardDensity::mobile:
      return {.iconSize = 40, .inset = {12, 0, 16, 0}, .radius = dashboardCardRadius(density), .subtitle = true,
              .titleStart = dashboardCardPadding(density).left()};
  }
  return {};
}

TakeoverRowLayout intranetSwitchLayout(DashboardDensity density) {
  if (density == DashboardDensity::compact)
    return {.iconSize = 32, .inset = {8, 6, 8, 6}, .radius = 16, .subtitle = true, .titleStart = 12};
  return takeoverCardRowLayout();
}

bool takeoverLabelsFit(double width, const TakeoverRowLayout& layout, const std::vector<double>& titleWidths) {
  const double room = width - layout.inset.left() - layout.inset.right() - layout.iconSize - kTakeoverRowStyle.gaps -
                      kTakeoverRowStyle.switchWidth;
  return std::all_of(titleWidths.begin(), titleWidths.end(), [room](double title) { return title <= room; });
}

namespace detail {

// The takeover rows of a card or a tile: rebuilt when a setting, the fit or the density moves.
class TakeoverRows final : public QWidget {
 public:
  TakeoverRows(container::ProviderContainer& container, std::vector<TakeoverSwitch> switches, bool tile,
               bool tunAvailable)
      : _switches(std::move(switches)),
        _tile(tile),
        _tunAvailable(tunAvailable),
        _scope(new brisel::ScopeWatcher(this, [this] { _follow(); })),
        _state(new container::WidgetWatcher(this, container, [this] { _follow(); })) {
    _state->refreshNow();
  }

  DashboardSwitchRow* row(TakeoverSwitch which) const {
    for (std::size_t i = 0; i < _switches.size(); ++i)
      if (_switches[i] == which && i < _rows.size()) return _rows[i];
    return nullptr;
  }
  bool fits() const { return _fits; }

  QSize sizeHint() const override {
    int height = 0;
    int width = 0;
    for (std::size_t i = 0; i < _rows.size(); ++i) {
      const QSize hint = _rows[i]->sizeHint();
      height += hint.height() + (i > 0 ? int(kTakeoverRowStyle.rowGap) : 0);
      width = std::max(width, hint.width());
    }
    return {width, height};
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    if (event->size().width() != event->oldSize().width()) _follow();
    _place();
  }

 private:
  TakeoverRowLayout _layout() const {
    return _tile ? takeoverTileLayout(DashboardDensityScope::densityOf(*_scope)) : takeoverCardRowLayout();
  }

  void _follow() {
    // Rows made while Qt hands a hidden tile its pending resize (as the page under a closing
    // route is pictured) would never paint.
    const brisel::ChildrenPaintGuard paintable(this);
    const auto& texts = l10n::currentAppLocalizations();
    const TakeoverRowLayout layout = _layout();
    std::vector<TakeoverRowState> states;
    std::vector<double> titleWidths;
    for (TakeoverSwitch which : _switches) {
      TakeoverRowState state{.which = which};
      if (which == TakeoverSwitch::systemProxy) {
        state.value = _state->watch(
            providers::networkSettingProvider.select([](const models::NetworkProps& props) { return props.systemProxy; }));
        const auto port = _state->watch(
            providers::patchClashConfigProvider.select([](const models::PatchClashConfig& patch) { return patch.mixedPort; }));
        // A desktop without settings to change: off and still, whatever is stored.
        const bool missing = _state->watch(providers::systemProxyBackEndProvider.select(
            [](const container::AsyncValue<bool>& answer) { return answer.isData() && !*answer.valueOrNull(); }));
        state.value = state.value && !missing;
        state.actionable = !missing;
        state.subtitle = missing ? texts.systemProxyUnsupported() : state.value ? texts.portValue(qint64(port)) : texts.disabled();
      } else if (which == TakeoverSwitch::tun) {
        state.value = _state->watch(
            providers::patchClashConfigProvider.select([](const models::PatchClashConfig& patch) { return patch.tun.enable; }));
        state.actionable = _tunAvailable || state.value;
        // The tile has room for a few words only; the network page's footer says the rest.
        state.subtitle = !_tunAvailable ? texts.tunNeedsRoot() : state.value ? texts.enabled() : texts.disabled();
      } else {
        state.value = _state->watch(providers::vpnSettingProvider.select([](const models::VpnProps& props) { return props.enable; }));
        state.subtitle = state.value ? texts.enabled() : texts.disabled();
      }
      states.push_back(state);
    }
    // The fit holds for both titles, so the two rows of a card keep their badges together.
    for (TakeoverSwitch which : {TakeoverSwitch::systemProxy, TakeoverSwitch::tun})
      titleWidths.push_back(emphasisedSubheadlineWidth(*_scope, takeoverTitle(which)));
    // The VPN tile keeps its badge at every width.
    const bool vpnOnly = _switches.size() == 1 && _switches.front() == TakeoverSwitch::vpn;
    const bool fits = vpnOnly || takeoverLabelsFit(width(), layout, titleWidths);
    if (states == _shown && fits == _fits && layout == _shownLayout && !_rows.empty()) return;
    const bool reshaped = fits != _fits || !(layout == _shownLayout) || _rows.size() != states.size() ||
                          !std::equal(states.begin(), states.end(), _shown.begin(), _shown.end(),
                                      [](const TakeoverRowState& a, const TakeoverRowState& b) {
                                        return a.actionable == b.actionable && a.subtitle.has_value() == b.subtitle.has_value();
                                      });
    _shown = states;
    _fits = fits;
    _shownLayout = layout;
    if (reshaped) return _rebuild();
    // Only values and subtitles moved: the rows follow in place, so their switches slide.
    for (std::size_t i = 0; i < _rows.size(); ++i) {
      _rows[i]->setValue(states[i].value);
      if (states[i].subtitle) _rows[i]->setSubtitle(*states[i].subtitle);
    }
  }

  void _rebuild() {
    for (DashboardSwitchRow* row : _rows) row->deleteLater(), row->hide();
    _rows.clear();
    container::ProviderContainer& container = _state->container();
    for (const TakeoverRowState& state : _shown) {
      std::function<void(bool)> change;
      if (state.actionable) {
        if (state.which == TakeoverSwitch::systemProxy) {
          change = [&container](bool on) {
            container.read(providers::networkSettingProvider.notifier())->updateState([on](models::NetworkProps props) {
              props.systemProxy = on;
              return props;
            });
          };
        } else if (state.which == TakeoverSwitch::tun) {
          change = [&container](bool on) {
            container.read(providers::patchClashConfigProvider.notifier())->updateState([on](models::PatchClashConfig patch) {
              patch.tun.enable = on;
              return patch;
            });
          };
        } else {
          change = [&container](bool on) { writeVpnEnable(container, on); };
        }
      }
      const brisel::GlyphPtr& glyph = state.which == TakeoverSwitch::systemProxy ? takeoverArrowsGlyph() : tunShieldGlyph();
      DashboardSwitchRow* row =
          makeLayoutRow(glyph, takeoverTitle(state.which), state.subtitle, state.value, std::move(change), _shownLayout,
                        _fits, _tile ? std::optional(brisel::Color(0x00000000)) : std::nullopt);
      row->setParent(this);
      row->show();
      _rows.push_back(row);
    }
    _place();
    updateGeometry();
  }

  void _place() {
    if (_tile && _rows.size() == 1) {
      // The row keeps its natural height, centred: stretched, its texts would part. A title
      // too long for its line takes a second one when the tile holds it.
      const int natural = _rows.front()->sizeHint().height();
      const int wrapped = _rows.front()->heightAt(width());
      const int h = std::min(height(), wrapped <= height() ? wrapped : natural);
      _rows.front()->setGeometry(0, (height() - h) / 2, width(), h);
      return;
    }
    int y = 0;
    for (DashboardSwitchRow* row : _rows) {
      const int h = row->sizeHint().height();
      row->setGeometry(0, y, width(), h);
      y += h + int(kTakeoverRowStyle.rowGap);
    }
  }

  std::vector<TakeoverSwitch> _switches;
  bool _tile;
  bool _tunAvailable;
  brisel::ScopeWatcher* _scope;
  container::WidgetWatcher* _state;
  std::vector<TakeoverRowState> _shown;
  TakeoverRowLayout _shownLayout;
  bool _fits = true;
  std::vector<DashboardSwitchRow*> _rows;
};

// The header over the rows.
class TakeoverCardBody final : public QWidget {
 public:
  TakeoverCardBody(DashboardCardHeader* header, TakeoverRows* rows) : _header(header), _rows(rows) {
    header->setParent(this);
    rows->setParent(this);
  }
  QSize sizeHint() const override {
    const QSize rows = _rows->sizeHint();
    return {rows.width(), _header->sizeHint().height() + int(kTakeoverRowStyle.headerGap) + rows.height()};
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int head = _header->sizeHint().height();
    _header->setGeometry(0, 0, width(), head);
    const int top = head + int(kTakeoverRowStyle.headerGap);
    _rows->setGeometry(0, top, width(), std::max(0, height() - top));
  }

 private:
  DashboardCardHeader* _header;
  TakeoverRows* _rows;
};

}  // namespace detail

// ---- takeover card and tile ----

NetworkTakeoverCard::NetworkTakeoverCard(container::ProviderContainer& container, bool tunAvailable, QWidget* parent)
    : DashboardCard(
          new detail::TakeoverCardBody(
              new DashboardCardHeader({.glyph = takeoverArrowsGlyph(), .title = l10n::currentAppLocalizations().networkTakeover()}),
              new detail::TakeoverRows(container, {TakeoverSwitch::systemProxy, TakeoverSwitch::tun}, false, tunAvailable)),
          {.semanticLabel = l10n::currentAppLocalizations().networkTakeover()}, parent) {
  _rows = brisel::childOfType<detail::TakeoverRows>(this);
}

DashboardSwitchRow* NetworkTakeoverCard::row(TakeoverSwitch which) const { return _rows->row(which); }
bool NetworkTakeoverCard::fits() const { return _rows->fits(); }

NetworkTakeoverTile::NetworkTakeoverTile(container::ProviderContainer& container, TakeoverSwitch which,
                                         bool tunAvailable, QWidget* parent)
    : DashboardCard(new detail::TakeoverRows(container, {which}, true, tunAvailable),
                    {.padding = QMarginsF(), .semanticLabel = takeoverTitle(which)}, parent),
      _which(which) {
  _rows = static_cast<detail::TakeoverRows*>(child());
}

DashboardSwitchRow* NetworkTakeoverTile::row() const { return _rows->row(_which); }
bool NetworkTakeoverTile::fits() const { return _rows->fits(); }

VpnTile::VpnTile(container::ProviderContainer& container, QWidget* parent)
    : DashboardCard(new detail::TakeoverRows(container, {TakeoverSwitch::vpn}, true, true),
                    {.padding = QMarginsF(), .semanticLabel = kVpnTitle}, parent) {
  _rows = static_cast<detail::TakeoverRows*>(child());
}

DashboardSwitchRow* VpnTile::row() const { return _rows->row(TakeoverSwitch::vpn); }

namespace detail {

// The badge, "VPN" over its state, and the switch, in one row 14 apart.
class VpnCardContent final : public QWidget {
 public:
  static constexpr double kBadge = 48;
  static constexpr double kGlyph = 22;
  static constexpr int kSpacing = 14;

  explicit VpnCardContent(container::ProviderContainer& container)
      : _glyph(new brisel::GlyphIcon({.glyph = tunShieldGlyph(), .size = kGlyph})),
        _badge(new ShapeBadge({.size = kBadge}, _glyph)),
        _title(new brisel::StyledText(kVpnTitle)),
        _subtitle(new brisel::StyledText),
        _switch(new DashboardSwitch(false, [&container](bool on) { writeVpnEnable(container, on); }, kVpnTitle)),
        _scope(new brisel::ScopeWatcher(this, [this] { _follow(); })),
        _state(new container::WidgetWatcher(this, container, [this] { _follow(); })) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpacing);
    row->addWidget(_badge, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    _title->setAppStyle(brisel::AppTextStyle::callout, true);
    _title->setMaxLines(1);
    _subtitle->setAppStyle(brisel::AppTextStyle::footnote);
    _subtitle->setMaxLines(1);
    column->addStretch();
    column->addWidget(_title);
    column->addWidget(_subtitle);
    column->addStretch();
    row->addLayout(column, 1);
    row->addWidget(_switch, 0, Qt::AlignVCenter);
    _state->refreshNow();
  }

  DashboardSwitch* dashboardSwitch() const { return _switch; }
  ShapeBadge* badge() const { return _badge; }

 private:
  void _follow() {
    const bool on = _state->watch(providers::vpnSettingProvider.select([](const models::VpnProps& props) { return props.enable; }));
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_scope);
    _badge->setProps({.polygon = on ? &brisel::MaterialShapes::cookie6Sided() : &brisel::MaterialShapes::circle(),
                      .color = on ? scheme.primary : brisel::DashboardColors::of(*_scope).block,
                      .size = kBadge});
    _glyph->setColor(on ? scheme.onPrimary : scheme.onSurfaceVariant);
    const auto& texts = l10n::currentAppLocalizations();
    _subtitle->setText(on ? texts.enabled() : texts.disabled());
    _subtitle->setColor(scheme.onSurfaceVariant);
    _switch->setValue(on);
  }

  brisel::GlyphIcon* _glyph;
  ShapeBadge* _badge;
  brisel::StyledText* _title;
  brisel::StyledText* _subtitle;
  DashboardSwitch* _switch;
  brisel::ScopeWatcher* _scope;
  container::WidgetWatcher* _state;
};

}  // namespace detail

VpnCard::VpnCard(container::ProviderContainer& container, QWidget* parent)
    : DashboardCard(new detail::VpnCardContent(container),
                    {.verticalPadding = 16,
                     .onTap = [&container] { writeVpnEnable(container, !container.read(providers::vpnSettingProvider).enable); },
                     .semanticLabel = kVpnTitle},
                    parent) {
  _content = static_cast<detail::VpnCardContent*>(child());
}

DashboardSwitch* VpnCard::dashboardSwitch() const { return _content->dashboardSwitch(); }
ShapeBadge* VpnCard::badge() const { return _content->badge(); }

// ---- intranet address ----

namespace detail {

class IntranetIpContent final : public QWidget {
 public:
  explicit IntranetIpContent(container::ProviderContainer& container)
      : _scope(new brisel::ScopeWatcher(this, [this] { _follow(); })),
        _state(new container::WidgetWatcher(this, container, [this] { _follow(); })) {
    const auto& texts = l10n::currentAppLocalizations();
    _copy = new DashboardIconButton(copyPagesGlyph(), texts.copy(), {});
    _header = new DashboardCardHeader({.glyph = intranetScreenGlyph(), .title = texts.intranetIP(), .trailing = {_copy}}, this);
    _state->refreshNow();
  }

  DashboardSwitchRow* switchRow() const { return _row; }
  DashboardIconButton* copyButton() const { return _copy; }
  const std::optional<QString>& copyText() const { return _copyText; }
  QWidget* addressLine() const { return _line; }

  QSize sizeHint() const override {
    const QMarginsF padding = dashboardCardPadding(_shown ? _shown->density : DashboardDensity::mobile);
    const int head = _header->sizeHint().height();
    const int row = _row ? _row->sizeHint().height() : 0;
    return {0, int(std::ceil(padding.top() + head + _gap + std::ceil(_lineHeight) + IntranetIpCard::kMobileSwitchGap +
                             row + padding.bottom()))};
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    if (event->size().width() != event->oldSize().width()) _follow();
    _place();
  }

  // The line takes its width from its text when placed: a text changed in place (the language
  // switched) asks for a new place, or keeps the old text's width.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) _place();
    return QWidget::event(event);
  }

 private:
  struct Shown {
    std::optional<std::string> address;
    bool allowLan = false;
    std::int64_t port = 0;
    DashboardDensity density = DashboardDensity::mobile;
    bool fits = true;
    // The muted colour is given to the "No network" text when it is made.
    brisel::Color muted;
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  void _follow() {
    // The line and the row made while Qt hands a hidden card its pending resize would never
    // paint.
    const brisel::ChildrenPaintGuard paintable(this);
    const DashboardDensity density = DashboardDensityScope::densityOf(*_scope);
    Shown next{.address = _state->watch(providers::localIpProvider),
               .allowLan = _state->watch(providers::patchClashConfigProvider.select(
                   [](const models::PatchClashConfig& patch) { return patch.allowLan; })),
               .port = _state->watch(providers::patchClashConfigProvider.select(
                   [](const models::PatchClashConfig& patch) { return patch.mixedPort; })),
               .density = density,
               .muted = brisel::Theme::colorSchemeOf(*_scope).onSurfaceVariant};
    const TakeoverRowLayout layout = intranetSwitchLayout(density);
    const auto& texts = l10n::currentAppLocalizations();
    next.fits = takeoverLabelsFit(width() - dashboardCardPadding(density).left() - dashboardCardPadding(density).right(), layout,
                                  {emphasisedSubheadlineWidth(*_scope, texts.allowLan())});
    if (_shown == next && _line) return;
    const bool addressMoved = !_shown || _shown->address != next.address || _shown->density != next.density ||
                              _shown->muted != next.muted;
    const bool rowReshaped = !_row || !_shown || _shown->density != next.density || _shown->fits != next.fits;
    _shown = next;
    _copyText = intranetCopyText(next.address, next.allowLan, int(next.port));
    _copy->button()->setOnPressed(_copyText ? std::function<void()>([this] { _copyNow(); }) : std::function<void()>());

    const double scale = DashboardDensityScope::scaleOf(*_scope);
    const brisel::AppTextStyle appStyle =
        density == DashboardDensity::mobile ? brisel::AppTextStyle::title1 : brisel::AppTextStyle::title2;
    _gap = density == DashboardDensity::mobile ? 12 : density == DashboardDensity::compact ? 8 : 10;
    _lineHeight = brisel::appTextStyleMetrics(appStyle).lineHeight * scale;
    if (addressMoved) {
      delete _line;
      if (!next.address) {
        _line = new brisel::SkeletonText(120, appStyle, this);
      } else if (next.address->empty()) {
        auto* none = new brisel::StyledText(texts.noNetwork(), this);
        none->setAppStyle(appStyle, true);
        none->setColor(brisel::Theme::colorSchemeOf(*_scope).onSurfaceVariant);
        none->setMaxLines(1);
        _line = none;
      } else {
        brisel::TextStyle style = brisel::resolveAppTextStyle(appStyle, brisel::Theme::of(*_scope), true);
        style.letterSpacing = 0;
        // Drawn in the live on-surface colour.
        style.color = std::nullopt;
        _line = new DashboardFitText(QString::fromStdString(*next.address), style, this);
      }
      _line->show();
    }
    const QString lanSubtitle = next.allowLan ? texts.portValue(qint64(next.port)) : texts.disabled();
    if (!rowReshaped) {
      // The row follows in place, so its switch slides.
      _row->setValue(next.allowLan);
      _row->setSubtitle(lanSubtitle);
      _place();
      return;
    }
    delete _row;
    std::function<void(bool)> change = [&container = _state->container()](bool on) {
      container.read(providers::patchClashConfigProvider.notifier())->updateState([on](models::PatchClashConfig patch) {
        patch.allowLan = on;
        return patch;
      });
    };
    _row = makeLayoutRow(lanWifiGlyph(), texts.allowLan(), lanSubtitle, next.allowLan, std::move(change), layout,
                         next.fits, std::nullopt);
    _row->setParent(this);
    _row->show();
    _place();
    updateGeometry();
  }

  // The card gives no padding: the density's is applied here, so that the copy button can
  // stand in the end padding.
  void _place() {
    const DashboardDensity density = _shown ? _shown->density : DashboardDensity::mobile;
    const QRect area = rect().marginsRemoved(dashboardCardPadding(density).toMargins());
    const int head = _header->sizeHint().height();
    _header->setGeometry(area.left(), area.top(), area.width() + int(IntranetIpCard::kCopyShift), head);
    const int lineHeight = int(std::ceil(_lineHeight));
    const bool mobile = density == DashboardDensity::mobile;
    int gap = int(_gap);
    int h = _row ? _row->sizeHint().height() : 0;
    if (_row && !mobile) {
      // On the desktop a title too long for its line takes a second one from the free space
      // above the row, and from the gap under the header down to kTightGap where the free space
      // is short of a line ("Autoriser le LAN" in the compact card).
      const int tall = _row->heightAt(area.width());
      const int spare = area.bottom() + 1 - tall - (area.top() + head + gap + lineHeight);
      if (tall > h && spare >= kTightGap - gap) {
        h = tall;
        gap = std::min(gap, gap + spare);
      }
    }
    const int top = area.top() + head + gap;
    if (_line) {
      const int w = dynamic_cast<DashboardFitText*>(_line) ? area.width() : std::min(area.width(), _line->sizeHint().width());
      _line->setGeometry(area.left(), top, w, lineHeight);
    }
    if (_row) {
      const int y = mobile ? top + lineHeight + int(IntranetIpCard::kMobileSwitchGap) : area.bottom() + 1 - h;
      _row->setGeometry(area.left(), std::max(y, top + lineHeight), area.width(), h);
    }
  }

  static constexpr int kTightGap = 2;

  void _copyNow() {
    if (!_copyText) return;
    QGuiApplication::clipboard()->setText(*_copyText);
    brisel::showBanner(l10n::currentAppLocalizations().copySuccess(), brisel::BannerLevel::success);
  }

  brisel::ScopeWatcher* _scope;
  container::WidgetWatcher* _state;
  DashboardIconButton* _copy;
  DashboardCardHeader* _header;
  QWidget* _line = nullptr;
  DashboardSwitchRow* _row = nullptr;
  std::optional<Shown> _shown;
  std::optional<QString> _copyText;
  double _gap = 10;
  double _lineHeight = 0;
};

}  // namespace detail

IntranetIpCard::IntranetIpCard(container::ProviderContainer& container, QWidget* parent)
    : DashboardCard(new detail::IntranetIpContent(container),
                    {.padding = QMarginsF(), .semanticLabel = l10n::currentAppLocalizations().intranetIP()}, parent) {
  _content = static_cast<detail::IntranetIpContent*>(child());
}

DashboardSwitchRow* IntranetIpCard::switchRow() const { return _content->switchRow(); }
brisel::PressSurface* IntranetIpCard::copyButton() const { return _content->copyButton()->button(); }
std::optional<QString> IntranetIpCard::copyText() const { return _content->copyText(); }
QWidget* IntranetIpCard::addressLine() const { return _content->addressLine(); }

}  // namespace korvel::screens
