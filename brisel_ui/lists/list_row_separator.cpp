#include "brisel_ui/lists/list_row_separator.h"

#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/controls/checkbox.h"
#include "brisel_ui/core/focus_moved_by_key.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/lists/sortable.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/widget_states.h"

namespace brisel {

namespace {

struct ItemStyle {
  double endInset = 14;
  double separatorAlpha = 0.14;
  double minHeight = 56;
  double minVerticalPadding = 10;
  QMarginsF padding{16, 0, 16, 0};
  // How far the neighbour search walks up and down the widget tree.
  int searchDepth = 32;
};
constexpr ItemStyle kItem;

QWidget* onlyChild(QWidget* w) {
  QWidget* only = nullptr;
  for (QObject* o : w->children()) {
    auto* c = qobject_cast<QWidget*>(o);
    if (!c || c->isWindow()) continue;
    if (only) return nullptr;
    only = c;
  }
  return only;
}

// The item beside `item` in its list: up to the list's row, to the row's sibling, down its
// single-child chain.
DecorationListItem* neighbourItem(const QWidget* item, int step) {
  const QWidget* w = item;
  for (int up = 0; up < kItem.searchDepth && w->parentWidget(); ++up) {
    QWidget* parent = w->parentWidget();
    std::vector<QWidget*> siblings;
    for (QObject* o : parent->children())
      if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow() && !c->isHidden()) siblings.push_back(c);
    if (siblings.size() > 1) {
      std::stable_sort(siblings.begin(), siblings.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
      const auto at = std::find(siblings.begin(), siblings.end(), w);
      const auto index = std::ptrdiff_t(at - siblings.begin()) + step;
      if (at == siblings.end() || index < 0 || index >= std::ptrdiff_t(siblings.size())) return nullptr;
      QWidget* down = siblings[std::size_t(index)];
      for (int i = 0; down && i < kItem.searchDepth; ++i) {
        if (auto* found = dynamic_cast<DecorationListItem*>(down)) return found;
        down = onlyChild(down);
      }
      return nullptr;
    }
    w = parent;
  }
  return nullptr;
}

}  // namespace

bool separatorHighlighted(bool selected, const WidgetStates& states, bool focusMovedByKey) {
  if (selected || states.pressed) return true;
  return states.focused && focusMovedByKey;
}

double hairlineThickness(double ratio) { return std::max(1.0, std::round(0.75 * ratio)) / ratio; }

std::optional<double> subPixelFraction(double globalBottom, double ratio) {
  const double a = globalBottom * ratio;
  if (!std::isfinite(a)) return std::nullopt;
  return a - std::floor(a + 0.001);
}

QRectF separatorLine(QSizeF size, std::optional<QRectF> marker, bool rightToLeft, double fraction, double ratio,
                     double endInset) {
  const double left = rightToLeft ? endInset : (marker ? marker->left() : 0);
  const double right = rightToLeft ? (marker ? marker->right() : size.width()) : size.width() - endInset;
  const double bottom = size.height() - fraction / ratio;
  const double t = hairlineThickness(ratio);
  return QRectF(QPointF(left, bottom - t), QPointF(right, bottom));
}

SeparatorPixels::Check SeparatorPixels::check(std::optional<double> current) {
  if (!painted || !current) return {};
  if (std::abs(*current - *painted) < 0.01) {
    candidate.reset();
    return {};
  }
  if (candidate && std::abs(*current - *candidate) < 0.01) {
    if (realignRequested) return {};
    realignRequested = true;
    return {.changed = true, .repaint = true};
  }
  candidate = current;
  return {.changed = true};
}

// Draws the line over the card, above the row's children.
class SeparatorOverlay final : public QWidget {
 public:
  explicit SeparatorOverlay(DecorationListItem* item) : QWidget(item), _item(item) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  DecorationListItem* _item;
};

struct DecorationListItem::Private {
  PressSurface* card = nullptr;
  ListRow* row = nullptr;
  SeparatorOverlay* overlay = nullptr;
  ScopeWatcher* watcher = nullptr;
  WidgetStatesController states;
  korvel::Subscription statesListener;
  korvel::Subscription keyFocusListener;
  std::optional<ItemPosition> position;
  std::optional<SortableItemRecord> sortable;
  bool trailingHeld = false;
  bool proxy = false;
  bool emphasised = false;
  bool checked = false;
  bool highlighted = false;
  std::optional<QMarginsF> padding;
  std::optional<double> minVerticalPadding;
  Color separatorColor;
  Color fill;
  SeparatorPixels pixels;
  QRectF painted;
};

DecorationListItem::DecorationListItem(const QString& title, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Private>()) {
  d->card = new PressSurface(this);
  d->card->setStatesController(&d->states);
  d->card->setPressLook(PressLook::ink);
  d->row = new ListRow;
  d->row->setTitleText(title);
  d->row->setMinHeight(kItem.minHeight);
  d->row->setVerticalPadding(kItem.minVerticalPadding);
  d->row->setPadding(kItem.padding);
  d->card->setChild(d->row);
  d->row->setAlignment(ListRowAlignment::center);
  d->overlay = new SeparatorOverlay(this);
  d->overlay->raise();
  const auto refreshHighlight = [this] {
    const bool now = separatorHighlighted(d->emphasised, d->states.value(), FocusMovedByKey::instance().active());
    if (now == d->highlighted) return;
    d->highlighted = now;
    d->overlay->update();
    if (auto* above = neighbourItem(this, -1)) above->d->overlay->update();
  };
  d->statesListener = d->states.addListener(refreshHighlight);
  d->keyFocusListener = FocusMovedByKey::instance().addListener(refreshHighlight);
  d->watcher = new ScopeWatcher(this, [this] {
    const ColorScheme& scheme = Theme::colorSchemeOf(*d->watcher);
    d->position = ItemPositionProvider::of(*d->watcher);
    const auto proxy = ProxyDecoratorProvider::of(*d->watcher);
    d->proxy = d->proxy || (proxy && proxy->isProxy);
    d->separatorColor = scheme.onSurface.withAlpha(int(std::round(255 * kItem.separatorAlpha)));
    d->fill = d->emphasised ? scheme.errorContainer : scheme.surfaceForLevel(nestedSurfaceLevelOf(*d->watcher));
    d->card->setColor(d->fill);
    d->card->setShape(decorationRowRadii(d->position));
    d->sortable = sortableItemOf(*d->watcher);
    holdTrailing();
    d->overlay->update();
  });
  d->watcher->refreshNow();
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

DecorationListItem::~DecorationListItem() {
  d->statesListener = {};
  d->keyFocusListener = {};
}

void DecorationListItem::setSubtitle(QWidget* subtitle) {
  d->row->setSubtitle(subtitle);
  updateGeometry();
}

void DecorationListItem::setSubtitle(const QString& subtitle) {
  setSubtitle(subtitle.isEmpty() ? nullptr : new StyledText(subtitle));
}
void DecorationListItem::setLeading(QWidget* leading) { d->row->setLeading(leading); updateGeometry(); }
void DecorationListItem::setTrailing(QWidget* trailing) {
  d->trailingHeld = false;
  d->row->setTrailing(trailing);
  holdTrailing();
  updateGeometry();
}

void DecorationListItem::holdTrailing() {
  // Inside a sortable list the trailing area trades its controls for the sort handle, and the
  // leading element lets presses through to the drag while sorting.
  if (!d->sortable) return;
  if (QWidget* leading = d->row->leading())
    leading->setAttribute(Qt::WA_TransparentForMouseEvents, d->sortable->sorting);
  if (d->trailingHeld) return;
  d->trailingHeld = true;
  d->row->setTrailing(new SortableTrailing(d->row->takeTrailing()));
}
void DecorationListItem::setChecked(bool checked) {
  d->checked = checked;
  d->card->setSelected(checked);
}
void DecorationListItem::setEmphasised(bool emphasised) {
  d->emphasised = emphasised;
  d->watcher->refreshNow();
  d->states.update(&WidgetStates::selected, emphasised);
}
void DecorationListItem::setOnTap(std::function<void()> onTap) { d->card->setOnPressed(std::move(onTap)); }
void DecorationListItem::setTitleGap(std::optional<double> gap) { d->row->setHorizontalGap(gap); }
void DecorationListItem::setPadding(std::optional<QMarginsF> padding) {
  d->row->setPadding(padding.value_or(kItem.padding));
  updateGeometry();
}
void DecorationListItem::setMinVerticalPadding(std::optional<double> padding) {
  d->row->setVerticalPadding(padding.value_or(kItem.minVerticalPadding));
  updateGeometry();
}
void DecorationListItem::setDragProxy(bool proxy) {
  d->proxy = proxy;
  d->overlay->update();
}

ListRow& DecorationListItem::row() const { return *d->row; }
PressSurface& DecorationListItem::card() const { return *d->card; }
bool DecorationListItem::separatorVisible() const { return decorationRowShowsSeparator(d->position, d->proxy); }
bool DecorationListItem::highlighted() const { return d->highlighted; }
QRectF DecorationListItem::paintedSeparator() const { return d->painted; }

QSize DecorationListItem::sizeHint() const { return d->row->sizeHint(); }
int DecorationListItem::heightForWidth(int width) const { return d->row->heightForWidth(width); }

void DecorationListItem::resizeEvent(QResizeEvent*) {
  d->card->setGeometry(rect());
  d->overlay->setGeometry(rect());
}

void SeparatorOverlay::paintEvent(QPaintEvent*) {
  auto& d = *_item->d;
  d.painted = {};
  d.pixels.realignRequested = false;
  if (!_item->separatorVisible() || d.highlighted) return;
  if (auto* below = neighbourItem(_item, +1); below && below->highlighted()) return;
  const ListRowGeometry& g = d.row->geometryNow();
  const QRectF marker = QRectF(d.row->mapTo(_item, g.title.topLeft().toPoint()), g.title.size());
  const double ratio = devicePixelRatioF();
  const double globalBottom = mapTo(window(), QPoint(0, height())).y();
  const double fraction = subPixelFraction(globalBottom, ratio).value_or(0);
  d.pixels.paintedAt(fraction);
  d.painted = separatorLine(size(), marker, layoutDirection() == Qt::RightToLeft, fraction, ratio, kItem.endInset);
  QPainter painter(this);
  painter.fillRect(d.painted, d.separatorColor.toQColor());
}

SelectedDecorationListItem::SelectedDecorationListItem(const QString& title, std::function<void()> onSelect,
                                                       QWidget* parent)
    : DecorationListItem(title, parent), _onSelect(std::move(onSelect)) {
  setPadding(QMarginsF(16, 0, 0, 0));
  auto* box = new Checkbox;
  box->setOnChanged([this](bool) {
    if (_onSelect) _onSelect();
  });
  _checkbox = box;
  setTrailing(box);
  setOnTap([this] {
    if (_selectionMode) {
      if (_onSelect) _onSelect();
    } else if (_onTap) {
      _onTap();
    }
  });
}

void SelectedDecorationListItem::setSelected(bool selected) {
  setChecked(selected);
  static_cast<Checkbox*>(_checkbox)->setValue(selected);
}
void SelectedDecorationListItem::setSelectionMode(bool selectionMode) { _selectionMode = selectionMode; }
void SelectedDecorationListItem::setOnItemTap(std::function<void()> onTap) { _onTap = std::move(onTap); }

QMarginsF listFooterPadding(double textScale) {
  const double s = std::min(1 + (textScale - 1) * 0.5, 1.0);
  return {16 * s, 8 * s, 16 * s, 0};
}

double listSectionGapHeight(double textScale) { return 24 * std::min(1 + (textScale - 1) * 0.5, 1.0); }

}  // namespace brisel
