#include "brisel_ui/navigation/navigation_sidebar.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "brisel_ui/glass/liquid_glass_layer.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/core/focus_moved_by_key.h"
#include "brisel_ui/core/ui_localizations.h"
#include "brisel_ui/lists/scroll_area.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/navigation/navigation_geometry.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/localizations.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {

namespace {

constexpr auto kPillDuration = std::chrono::milliseconds(320);
constexpr CornerRadii kItemShape = CornerRadii::circular(10);
// The standard easing of the sidebar's extension.
const CubicCurve kStandard(0.2, 0.0, 0.0, 1.0);

// Focus shows only when the keyboard moved it: a row also gets it when the focused widget
// of a page goes (a page pushed over it), and then showed as a second selection.
PressRegion::StateColor overlayOf(Color c) {
  return [c](const WidgetStates& s) -> std::optional<Color> {
    if (s.pressed) return c.withOpacity(0.06);
    if (s.focused && FocusMovedByKey::instance().active()) return c.withOpacity(0.1);
    if (s.hovered) return c.withOpacity(0.04);
    return std::nullopt;
  };
}

// Whether `text` fits `width` within two lines.
bool fitsTwoLines(const QString& text, const QFont& font, double width) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  int lines = 0;
  bool fits = true;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    fits = fits && line.naturalTextWidth() <= width && ++lines <= 2;
  }
  layout.endLayout();
  return fits;
}

// Holds the keyboard-focus flag while the pane lives and tells the pane when it flips.
class KeyFocusWatch final : public QObject {
 public:
  KeyFocusWatch(QObject* parent, std::function<void()> changed) : QObject(parent) {
    FocusMovedByKey::instance().acquire();
    _listener = FocusMovedByKey::instance().addListener(std::move(changed));
  }
  ~KeyFocusWatch() override {
    _listener.cancel();
    FocusMovedByKey::instance().release();
  }

 private:
  korvel::Subscription _listener;
};

}  // namespace

// What a row draws: glyph and label at the extended layout, clipped to the pane.
class SidebarPane::Row final : public QWidget {
 public:
  Row(SidebarPane* pane, int index) : QWidget(nullptr), _pane(pane), _index(index) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override { _pane->paintRow(*this, _index); }

 private:
  SidebarPane* _pane;
  int _index;
};

// The destinations under the toggle, with the selection pill beneath them; it scrolls.
class SidebarPane::Column final : public QWidget {
 public:
  explicit Column(SidebarPane* pane) : _pane(pane) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const QRectF pill = _pane->pillInColumn();
    if (pill.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::colorSchemeOf(*_pane->_watcher).primary.toQColor());
    p.drawRoundedRect(pill, 1.5, 1.5);
  }

 private:
  SidebarPane* _pane;
};

SidebarPane::SidebarPane(QWidget* parent)
    : QWidget(parent),
      _toggle(new PressRegion(this)),
      _scroll(new ScrollArea(this)),
      _column(new Column(this)),
      _tickers(new WidgetTickerProvider(this)),
      // A new text scale changes the buttons' height: the rows are laid out again with it.
      _watcher(new ScopeWatcher(this, [this] {
        refreshRows();
        relayout();
      })),
      _pill(std::make_unique<AnimationController>(*_tickers, kPillDuration, 1)) {
  _toggle->setShape(kItemShape);
  _toggle->setFocusable(true);
  _toggle->setOnPressed([this] {
    if (_onToggle) _onToggle();
  });
  _toggle->setChild(new Row(this, -1));
  // No bar: the rail is too narrow for one; the wheel and focus moves scroll it.
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setAutoFillBackground(false);
  _scroll->viewport()->setAutoFillBackground(false);
  _scroll->setWidget(_column);
  _column->setAutoFillBackground(false);
  _pillListener = _pill->addListener([this] { _column->update(); });
  new KeyFocusWatch(this, [this] { refreshRows(); });
  _watcher->refreshNow();
}

SidebarPane::~SidebarPane() = default;

SidebarMetrics SidebarPane::metrics() const { return sidebarMetrics(_clearance); }

void SidebarPane::setDestinations(const std::vector<SidebarDestination>& destinations) {
  for (PressRegion* r : _rows) {
    r->hide();
    r->deleteLater();
  }
  _rows.clear();
  _destinations = destinations;
  for (std::size_t i = 0; i < _destinations.size(); ++i) {
    auto* region = new PressRegion(_column);
    region->setShape(kItemShape);
    region->setFocusable(true);
    region->setCursorShape(Qt::ArrowCursor);
    region->setAccessibleName(_destinations[i].label);
    const int index = int(i);
    region->setOnPressed([this, index] {
      if (_onSelect) _onSelect(index);
    });
    region->setChild(new Row(this, index));
    _rows.push_back(region);
  }
  refreshRows();
  relayout();
  // Shown only at their places: Qt gives a row shown under the pointer its hover, and one
  // shown at the default place and moved off then keeps it without the pointer.
  for (PressRegion* region : _rows) region->show();
}

void SidebarPane::setSelectedIndex(int index) {
  if (index == _selected) return;
  const bool had = _selected >= 0 && _selected < int(_rows.size());
  _pillFrom = had ? _selected : index;
  _selected = index;
  _pill->setValue(0);
  _pill->forward();
  refreshRows();
}

void SidebarPane::setProgress(double progress) {
  _progress = progress;
  refreshRows();
  relayout();
}

void SidebarPane::setExtended(bool extended) {
  _extended = extended;
  refreshRows();
}

void SidebarPane::setWindowControlsClearance(QSizeF clearance) {
  _clearance = clearance;
  updateGeometry();
  relayout();
}

double SidebarPane::paneWidth() const { return sidebarWidth(metrics(), _progress); }

double SidebarPane::buttonHeight() const {
  const double nominal = appTextStyleMetrics(AppTextStyle::subheadline).fontSize;
  return sidebarButtonHeight(nominal * MeasureScope::textScaleOf(*_watcher), nominal);
}

// The labels grow with the text scale, as the rows do.
QFont SidebarPane::labelFont() const {
  TextStyle style = applyAppTextStyle(AppTextStyle::subheadline, Theme::of(*_watcher).bodyTextStyle());
  style.fontSize *= MeasureScope::textScaleOf(*_watcher);
  return style.toFont();
}

QString SidebarPane::tooltipAt(int index) const { return _rows.at(index)->toolTip(); }

QRectF SidebarPane::pillInColumn() const {
  if (_selected < 0 || _selected >= int(_rows.size())) return {};
  const double rowHeight = buttonHeight() + 4;
  const SidebarPill pill = sidebarPill(_pillFrom < 0 ? _selected : _pillFrom, _selected, rowHeight, _pill->value());
  double x = metrics().inset;
  if (layoutDirection() == Qt::RightToLeft) x = _column->width() - x - 3;
  return {x, pill.top, 3, pill.height};
}

QRectF SidebarPane::pillRect() const {
  const QRectF pill = pillInColumn();
  return pill.isEmpty() ? pill : pill.translated(QPointF(_column->mapTo(this, QPoint(0, 0))));
}

QSize SidebarPane::sizeHint() const { return {int(std::ceil(paneWidth())), 400}; }

void SidebarPane::refreshRows() {
  const ThemeData& theme = Theme::of(*_watcher);
  const ColorScheme& scheme = theme.colorScheme();
  const SidebarMetrics m = metrics();
  const QFont font = labelFont();
  _toggle->setOverlay(overlayOf(scheme.onSurface));
  const UiLocalizations& texts = Localizations::orEnglish(*_watcher);
  _toggle->setToolTip(_extended ? texts.showLess() : texts.showMore());
  _toggle->setAccessibleName(_toggle->toolTip());
  for (std::size_t i = 0; i < _rows.size(); ++i) {
    const bool selected = int(i) == _selected;
    _rows[i]->setColor(selected ? std::optional(scheme.onSurface.withOpacity(0.08)) : std::nullopt);
    _rows[i]->setOverlay(overlayOf(scheme.onSurface));
    const QString& label = _destinations[i].label;
    const bool fits = _extended && _progress == 1 && fitsTwoLines(label, font, m.labelWidth);
    _rows[i]->setToolTip(fits ? QString() : label);
    _rows[i]->child()->update();
  }
  _toggle->child()->update();
  _column->update();
  update();
}

void SidebarPane::relayout() {
  const SidebarMetrics m = metrics();
  const double h = buttonHeight();
  const double w = paneWidth();
  double y = _clearance.height() + 4;
  const auto place = [&](PressRegion* region, double width) {
    region->setGeometry(QRectF(m.inset, y + 2, width, h).toRect());
    if (layoutDirection() == Qt::RightToLeft) {
      region->setGeometry(QRectF(this->width() - m.inset - width, y + 2, width, h).toRect());
    }
    y += h + 4;
  };
  place(_toggle, m.collapsed - 2 * m.inset);
  y += 8;
  // The destinations fill the rest, less a gap of 4 at the bottom.
  const int top = int(std::lround(y));
  _scroll->setGeometry(0, top, width(), std::max(0, height() - top - 4));
  y = 0;
  for (PressRegion* row : _rows) place(row, std::max(0.0, w - 2 * m.inset));
  _column->resize(width(), int(std::ceil(y)));
  _column->update();
  update();
}

void SidebarPane::paintRow(QWidget& row, int index) {
  const ThemeData& theme = Theme::of(*_watcher);
  const ColorScheme& scheme = theme.colorScheme();
  const SidebarMetrics m = metrics();
  QPainter p(&row);
  p.setRenderHint(QPainter::Antialiasing);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const auto fromStart = [&](QRectF r) { return rtl ? mirroredInWidth(r, row.width()) : r; };
  const double h = row.height();
  if (index < 0) {
    // The toggle keeps its collapsed size; the glyph draws the pane's extension.
    paintGlyphIcon(p, QRectF(0, 0, row.width(), h), *glyphs::sidebarToggle(_progress), 24, 0,
                   scheme.onSurfaceVariant, layoutDirection());
    return;
  }
  const SidebarDestination& d = _destinations[index];
  const bool selected = index == _selected;
  if (d.glyph) {
    paintGlyphIcon(p, fromStart(QRectF(m.leadGap, (h - 24) / 2, 24, 24)), *d.glyph, 24, selected ? 1 : 0,
                   scheme.onSurfaceVariant, layoutDirection());
  }
  const double opacity = sidebarLabelOpacity(_progress);
  if (opacity <= 0) return;
  const QFont font = labelFont();
  p.setFont(font);
  p.setOpacity(opacity);
  p.setPen(scheme.onSurface.toQColor());
  const double left = m.leadGap + 24 + 12;
  const double width = kSidebarExtendedWidth - 2 * m.inset - left - 12;
  const QRectF box = fromStart(QRectF(left, 0, width, h));
  p.drawText(box, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine,
             QFontMetricsF(font).elidedText(d.label, Qt::ElideRight, width));
}

void SidebarPane::resizeEvent(QResizeEvent*) { relayout(); }

// The floating, extended copy: a barrier over the window and the pane at the inline place.
class NavigationSidebar::Overlay final : public QWidget {
 public:
  Overlay(NavigationSidebar* owner, QWidget* window) : QWidget(window), _owner(owner), _pane(new SidebarPane(this)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(window->rect());
  }
  SidebarPane* pane() const { return _pane; }
  void place() {
    const QRect inline_ = QRect(_owner->mapTo(parentWidget(), QPoint(0, 0)), _owner->size());
    _pane->setGeometry(QRectF(inline_.left(), inline_.top(), _pane->paneWidth(), inline_.height()).toRect());
    if (layoutDirection() == Qt::RightToLeft) _pane->move(inline_.right() - _pane->width() + 1, inline_.top());
  }

 protected:
  void mousePressEvent(QMouseEvent*) override { _owner->closeOverlay(); }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) _owner->closeOverlay();
    else QWidget::keyPressEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& scheme = Theme::colorSchemeOf(*_watcher);
    QPainter p(this);
    const QRectF r = _pane->geometry();
    // Raised over the content: elevation 8 in the scheme's shadow colour.
    detail::paintGlassShadows(p, r, CornerRadii{}, {BoxShadow{scheme.shadow.withOpacity(0.2), QPointF(0, 4), 16, 0}});
    p.fillRect(r, scheme.surfaceContainerHigh.toQColor());
    p.setPen(QPen(scheme.outlineVariant.toQColor(), 0));
    const double edge = layoutDirection() == Qt::RightToLeft ? r.left() : r.right();
    p.drawLine(QPointF(edge, r.top()), QPointF(edge, r.bottom()));
  }

 private:
  NavigationSidebar* _owner;
  SidebarPane* _pane;
  ScopeWatcher* _watcher = new ScopeWatcher(this, [this] { update(); });
};

NavigationSidebar::NavigationSidebar(QWidget* parent)
    : QWidget(parent),
      _pane(new SidebarPane(this)),
      _tickers(new WidgetTickerProvider(this)),
      _extension(std::make_unique<AnimationController>(*_tickers, kExtendDuration)),
      _overlayExpansion(std::make_unique<AnimationController>(*_tickers, kExtendDuration)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  _pane->setOnToggle([this] { toggle(); });
  _pane->setOnSelect([this](int i) {
    if (_onSelected) _onSelected(i);
  });
  _listeners.push_back(_extension->addListener([this] {
    _pane->setProgress(_extension->value());
    updateGeometry();
    resize(sizeHint().width(), height());
  }));
  _listeners.push_back(_overlayExpansion->addListener([this] {
    if (!_overlay) return;
    _overlay->pane()->setProgress(kStandard.transform(_overlayExpansion->value()));
    _overlay->place();
    _overlay->update();
  }));
  _listeners.push_back(_overlayExpansion->addStatusListener([this](AnimationStatus status) {
    if (status == AnimationStatus::dismissed && _overlay) {
      _overlay->deleteLater();
      _overlay = nullptr;
    }
  }));
}

NavigationSidebar::~NavigationSidebar() = default;

void NavigationSidebar::setDestinations(std::vector<SidebarDestination> destinations) {
  _pane->setDestinations(destinations);
  if (_overlay) _overlay->pane()->setDestinations(destinations);
}

void NavigationSidebar::setSelectedIndex(int index) {
  _pane->setSelectedIndex(index);
  if (_overlay) _overlay->pane()->setSelectedIndex(index);
}

void NavigationSidebar::setExtended(bool extended) {
  if (extended == _extended) return;
  _extended = extended;
  _pane->setExtended(extended);
  // The first extension a shown sidebar is given before it draws is its own (a window that
  // learns its width only after its first frame); an animation would slide it open at every
  // start and lay the content out again at every frame of it.
  if (!isVisible() || !_drawn) {
    _extension->setValue(extended ? 1 : 0);
    _pane->setProgress(_extension->value());
    updateGeometry();
    return;
  }
  _extension->animateTo(extended ? 1 : 0, motionDurationOf(kExtendDuration), kStandard);
}

void NavigationSidebar::setOnDestinationSelected(std::function<void(int)> onSelected) {
  _onSelected = std::move(onSelected);
}

void NavigationSidebar::setOnToggle(std::function<void()> onToggle) {
  _onToggle = std::move(onToggle);
  if (_onToggle && _overlay) {
    _overlayExpansion->setValue(0);
    if (_overlay) {
      _overlay->deleteLater();
      _overlay = nullptr;
    }
  }
}

void NavigationSidebar::setWindowControlsClearance(QSizeF clearance) {
  _pane->setWindowControlsClearance(clearance);
  if (_overlay) _overlay->pane()->setWindowControlsClearance(clearance);
  updateGeometry();
}

double NavigationSidebar::progress() const { return _pane->progress(); }

std::optional<double> NavigationSidebar::overlayProgress() const {
  return _overlay ? std::optional(_overlay->pane()->progress()) : std::nullopt;
}

SidebarPane* NavigationSidebar::overlayPane() const { return _overlay ? _overlay->pane() : nullptr; }

void NavigationSidebar::toggle() {
  if (_onToggle) return _onToggle();
  const bool opening = _overlayExpansion->status() == AnimationStatus::forward ||
                       _overlayExpansion->status() == AnimationStatus::completed;
  if (opening) return closeOverlay();
  if (!_overlay) {
    _overlay = new Overlay(this, window());
    SidebarPane* pane = _overlay->pane();
    pane->setWindowControlsClearance(_pane->windowControlsClearance());
    pane->setDestinations(_pane->destinations());
    pane->setSelectedIndex(_pane->selectedIndex());
    pane->setExtended(true);
    pane->setOnToggle([this] { closeOverlay(); });
    pane->setOnSelect([this](int i) {
      if (_onSelected) _onSelected(i);
      closeOverlay();
    });
    _overlay->show();
    _overlay->raise();
    _overlay->setFocus();
  }
  _overlayExpansion->animateTo(1, motionDurationOf(kExtendDuration));
}

void NavigationSidebar::closeOverlay() {
  if (!_overlay) return;
  if (_overlayExpansion->value() == 0) {
    _overlay->deleteLater();
    _overlay = nullptr;
    return;
  }
  _overlayExpansion->animateTo(0, motionDurationOf(kExtendDuration));
}

QSize NavigationSidebar::sizeHint() const { return {_pane->sizeHint().width(), 400}; }

void NavigationSidebar::resizeEvent(QResizeEvent*) { _pane->setGeometry(rect()); }

void NavigationSidebar::paintEvent(QPaintEvent*) { _drawn = true; }

}  // namespace brisel
