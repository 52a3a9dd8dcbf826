#include "korvel_app/screens/dashboard/widgets/outbound_mode_card.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/l10n/labels.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_segments.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

using brisel::GlyphRole;
using brisel::GlyphShape;
using ModeVertex = brisel::GlyphVertex;

const OutboundModeCardStyle& modeStyle() { return kOutboundModeCardStyle; }


brisel::GlyphPtr modeRuleGlyph() {
  // A box with three bullet rows.
  std::vector<GlyphShape> shapes{GlyphShape(GlyphRole::body, false, brisel::GlyphBox{3.5, 3.5, 20.5, 20.5, 3.5})};
  for (double y : {8.0, 12.0, 16.0}) {
    shapes.emplace_back(GlyphRole::detail, true, brisel::GlyphCircle{8, y, 1.1});
    shapes.push_back(brisel::glyphLine({{11, y, 0}, {17, y, 0}}));
  }
  return brisel::makeGlyph(std::move(shapes));
}

brisel::GlyphPtr modeGlobeGlyph() {
  return brisel::makeGlyph({GlyphShape(GlyphRole::body, false, brisel::GlyphCircle{12, 12, 8.5}),
                            GlyphShape(GlyphRole::detail, false, brisel::GlyphOval{8, 3.5, 16, 20.5}),
                            brisel::glyphLine({{3.5, 12, 0}, {20.5, 12, 0}})});
}

brisel::StyledText* modeLabelText(const QString& text, brisel::AppTextStyle style, brisel::Color color) {
  auto* label = new brisel::StyledText(text);
  label->setAppStyle(style, true);
  label->setColor(color);
  label->setMaxLines(1);
  return label;
}

// A segment's content, at least as high as asked.
class ModeSegmentContent final : public QWidget {
 public:
  explicit ModeSegmentContent(double minHeight) : _minHeight(int(std::ceil(minHeight))) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QSize sizeHint() const override {
    const QSize own = QWidget::sizeHint();
    return {own.width(), std::max(own.height(), _minHeight)};
  }

 private:
  int _minHeight;
};

// The card's segment content: glyph over label, centred in a column 52 high.
QWidget* modeColumnContent(models::Mode mode, brisel::Color foreground) {
  auto* content = new ModeSegmentContent(modeStyle().contentHeight);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(int(modeStyle().contentSpacing));
  column->addStretch();
  column->addWidget(new brisel::GlyphIcon({.glyph = outboundModeGlyph(mode), .size = modeStyle().glyphSize, .color = foreground}),
                    0, Qt::AlignHCenter);
  brisel::StyledText* label = modeLabelText(l10n::outboundModeLabel(mode), brisel::AppTextStyle::footnote, foreground);
  label->setAlignment(Qt::AlignCenter);
  column->addWidget(label);
  column->addStretch();
  return content;
}

// The bar's segment content: glyph and label in a centred row; the label shrinks first.
QWidget* modeRowContent(models::Mode mode, brisel::Color foreground) {
  auto* content = new ModeSegmentContent(0);
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(int(modeStyle().barContentSpacing));
  row->addStretch();
  auto* glyph = new brisel::GlyphIcon({.glyph = outboundModeGlyph(mode), .size = modeStyle().glyphSize, .color = foreground});
  glyph->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  row->addWidget(glyph);
  brisel::StyledText* label = modeLabelText(l10n::outboundModeLabel(mode), brisel::AppTextStyle::subheadline, foreground);
  row->addWidget(label);
  row->addStretch();
  return content;
}

}  // namespace

const brisel::GlyphPtr& outboundModeGlyph(models::Mode mode) {
  static const brisel::GlyphPtr rule = modeRuleGlyph();
  static const brisel::GlyphPtr global = modeGlobeGlyph();
  switch (mode) {
    case models::Mode::rule: return rule;
    case models::Mode::global: return global;
    case models::Mode::direct: return glyphs::dotBetweenArcs();
  }
  return rule;
}

const brisel::GlyphPtr& outboundModeCardGlyph() { return glyphs::fork(); }

namespace detail {

// The segments of the offered modes over the patch's mode: only that field is followed, and a tap on another
// mode hands it to the setup action.
class OutboundModeSegments final : public QWidget {
 public:
  using Content = std::function<QWidget*(models::Mode, brisel::Color)>;

  OutboundModeSegments(container::ProviderContainer& container, double outer, double inner, Qt::Alignment cross,
                       const Content& content)
      : _modes(providers::offeredModes().toVector()), _state(nullptr) {
    std::vector<DashboardConnectedButton*> segments;
    for (std::size_t i = 0; i < _modes.size(); ++i) {
      const models::Mode mode = _modes[i];
      segments.push_back(new DashboardConnectedButton(
          {.first = i == 0,
           .last = i + 1 == _modes.size(),
           .outerRadius = outer,
           .innerRadius = inner,
           .onPressed = [&container, mode] { changeOutboundMode(container, mode); },
           .semanticLabel = l10n::outboundModeLabel(mode),
           .content = [content, mode](brisel::Color foreground) { return content(mode, foreground); }}));
    }
    _segments = segments;
    _group = new DashboardConnectedGroup(segments, cross, this);
    _state = new container::WidgetWatcher(this, container, [this] { _follow(); });
    _state->refreshNow();
  }

  static void changeOutboundMode(container::ProviderContainer& container, models::Mode mode) {
    if (container.read(providers::patchClashConfigProvider).mode == mode) return;
    container.read(providers::setupActionProvider.notifier())->changeMode(mode);
  }

  DashboardConnectedGroup* group() const { return _group; }
  DashboardConnectedButton* segment(models::Mode mode) const {
    for (std::size_t i = 0; i < _modes.size(); ++i)
      if (_modes[i] == mode) return _segments[i];
    return nullptr;
  }
  void setRadii(double outer, double inner) {
    for (DashboardConnectedButton* segment : _segments) segment->setRadii(outer, inner);
  }

  QSize sizeHint() const override { return _group->sizeHint(); }
  QSize minimumSizeHint() const override { return {0, _group->sizeHint().height()}; }
  // The width at which the segments, which share the row evenly, each hold their glyph and
  // label whole with a little room at both ends.
  double evenWidth() const {
    int widest = 0;
    for (const DashboardConnectedButton* segment : _segments) widest = std::max(widest, segment->sizeHint().width());
    return double(_segments.size()) * (widest + 2 * kEndRoom);
  }

 protected:
  static constexpr double kEndRoom = 6;

  void resizeEvent(QResizeEvent*) override {
    _group->setGeometry(rect());
    // A segment narrower than its glyph and label shows the label cut: the tooltip reads it whole.
    for (std::size_t i = 0; i < _modes.size(); ++i) {
      DashboardConnectedButton* segment = _segments[i];
      segment->setToolTip(segment->width() < segment->sizeHint().width() ? l10n::outboundModeLabel(_modes[i]) : QString());
    }
  }

 private:
  void _follow() {
    const models::Mode mode = _state->watch(
        providers::patchClashConfigProvider.select([](const models::PatchClashConfig& patch) { return patch.mode; }));
    for (std::size_t i = 0; i < _modes.size(); ++i) _segments[i]->setSelected(_modes[i] == mode);
  }

  // A panel build stores direct as rule: a direct segment there would silently pick rule.
  std::vector<models::Mode> _modes;
  std::vector<DashboardConnectedButton*> _segments;
  DashboardConnectedGroup* _group = nullptr;
  container::WidgetWatcher* _state;
};

}  // namespace detail

namespace {

// The card: header, a 12-high gap, the segments.
class OutboundModeCardBody final : public QWidget {
 public:
  explicit OutboundModeCardBody(container::ProviderContainer& container)
      : _header(new DashboardCardHeader(
            {.glyph = outboundModeCardGlyph(), .title = l10n::currentAppLocalizations().outboundMode()}, this)),
        _segments(new detail::OutboundModeSegments(container, modeStyle().outerRadius, modeStyle().innerRadius,
                                                   Qt::AlignVCenter, modeColumnContent)) {
    _segments->setParent(this);
  }
  detail::OutboundModeSegments* segments() const { return _segments; }

  QSize sizeHint() const override {
    const QSize head = _header->sizeHint();
    const QSize below = _segments->sizeHint();
    return {std::max(head.width(), below.width()), head.height() + int(modeStyle().headerGap) + below.height()};
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int head = _header->sizeHint().height();
    _header->setGeometry(0, 0, width(), head);
    const int top = head + int(modeStyle().headerGap);
    _segments->setGeometry(0, top, width(), std::max(0, height() - top));
  }

 private:
  DashboardCardHeader* _header;
  detail::OutboundModeSegments* _segments;
};

// The bar: inset by the density's start padding and 8 elsewhere; glyph, label (at most a
// quarter of the row) and the segments at full height, 16 apart.
class OutboundModeBarBody final : public QWidget {
 public:
  explicit OutboundModeBarBody(container::ProviderContainer& container)
      : _glyph(new brisel::GlyphIcon({.glyph = outboundModeCardGlyph(), .size = modeStyle().glyphSize}, this)),
        _label(new DashboardFitText(l10n::currentAppLocalizations().outboundMode(), std::nullopt, this)),
        _segments(new detail::OutboundModeSegments(container, modeStyle().outerRadius, modeStyle().barInnerRadius,
                                                   Qt::AlignJustify, modeRowContent)),
        _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
    _segments->setParent(this);
    _watcher->refreshNow();
  }
  detail::OutboundModeSegments* segments() const { return _segments; }
  DashboardFitText* label() const { return _label; }

  QSize sizeHint() const override {
    const QMarginsF inset = _inset();
    const QSize segments = _segments->sizeHint();
    const double width = inset.left() + inset.right() + modeStyle().glyphSize + _label->sizeHint().width() +
                         segments.width() + 2 * modeStyle().barSpacing;
    return {int(std::ceil(width)), int(std::ceil(inset.top() + inset.bottom() + segments.height()))};
  }

 protected:
  void resizeEvent(QResizeEvent*) override { _place(); }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::LayoutDirectionChange) _place();
    QWidget::changeEvent(event);
  }
  // The label and the segments take their widths from their texts when placed: a text changed
  // in place (the language switched) asks for a new place.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) _place();
    return QWidget::event(event);
  }

 private:
  QMarginsF _inset() const {
    const double pad = modeStyle().barPadding;
    const double start = dashboardCardPadding(_density).left();
    return layoutDirection() == Qt::RightToLeft ? QMarginsF(pad, pad, start, pad) : QMarginsF(start, pad, pad, pad);
  }

  void _refresh() {
    _density = DashboardDensityScope::densityOf(*_watcher);
    const brisel::Color secondary = brisel::Theme::colorSchemeOf(*_watcher).onSurfaceVariant;
    _glyph->setColor(secondary);
    // Shrinks before it is cut, as the segments' labels do.
    brisel::TextStyle label = brisel::resolveAppTextStyle(brisel::AppTextStyle::footnote, brisel::Theme::of(*_watcher), true);
    label.color = secondary;
    _label->setTextStyle(label);
    _segments->setRadii(dashboardCardRadius(_density) - modeStyle().barRadiusInset, modeStyle().barInnerRadius);
    _place();
    updateGeometry();
  }

  void _place() {
    const QRectF row = QRectF(rect()).marginsRemoved(_inset());
    const OutboundModeCardStyle& s = modeStyle();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto at = [&](double x, double w) { return rtl ? row.right() - x - w : row.left() + x; };
    const double glyph = s.glyphSize;
    _glyph->setGeometry(QRectF(at(0, glyph), row.top() + (row.height() - glyph) / 2, glyph, glyph).toRect());
    const double labelX = glyph + s.barSpacing;
    // The segments' labels come first ("Глобальный" cut to "Глоба…" is a mode unread): the label
    // yields the room they need, and steps aside where it would have to be cut.
    const double natural = _label->sizeHint().width();
    const double room = row.width() - labelX - s.barSpacing - _segments->evenWidth();
    const double capped = std::min<double>(natural, row.width() * s.barLabelFraction);
    const bool labelShown = room >= std::min(capped, natural * DashboardFitText::kLeastScale);
    const double label = std::min(capped, std::max(0.0, room));
    _label->setVisible(labelShown);
    // The glyph then names the mode's row.
    _glyph->setToolTip(labelShown ? QString() : _label->text());
    _label->setGeometry(QRectF(at(labelX, label), row.top(), label, row.height()).toRect());
    const double segmentsX = labelShown ? labelX + label + s.barSpacing : labelX;
    const double segments = std::max(0.0, row.width() - segmentsX);
    _segments->setGeometry(QRectF(at(segmentsX, segments), row.top(), segments, row.height()).toRect());
  }

  brisel::GlyphIcon* _glyph;
  DashboardFitText* _label;
  detail::OutboundModeSegments* _segments;
  brisel::ScopeWatcher* _watcher;
  DashboardDensity _density = DashboardDensity::mobile;
};

}  // namespace

// ---- card ----

OutboundModeCard::OutboundModeCard(container::ProviderContainer& container, QWidget* parent)
    : DashboardCard(new OutboundModeCardBody(container), {.semanticLabel = l10n::currentAppLocalizations().outboundMode()},
                    parent) {}

DashboardConnectedGroup* OutboundModeCard::group() const {
  return static_cast<OutboundModeCardBody*>(child())->segments()->group();
}

DashboardConnectedButton* OutboundModeCard::segment(models::Mode mode) const {
  return static_cast<OutboundModeCardBody*>(child())->segments()->segment(mode);
}

// ---- bar ----

OutboundModeBar::OutboundModeBar(container::ProviderContainer& container, QWidget* parent)
    : DashboardCard(new OutboundModeBarBody(container),
                    {.padding = QMarginsF(), .semanticLabel = l10n::currentAppLocalizations().outboundMode()}, parent) {}

DashboardConnectedGroup* OutboundModeBar::group() const {
  return static_cast<OutboundModeBarBody*>(child())->segments()->group();
}

DashboardConnectedButton* OutboundModeBar::segment(models::Mode mode) const {
  return static_cast<OutboundModeBarBody*>(child())->segments()->segment(mode);
}

DashboardFitText* OutboundModeBar::label() const { return static_cast<OutboundModeBarBody*>(child())->label(); }

}  // namespace korvel::screens
