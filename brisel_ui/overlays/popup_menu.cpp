#include "brisel_ui/overlays/popup_menu.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "brisel_ui/overlays/popup_menu_private.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/glass/liquid_glass_scope.h"
#include "brisel_ui/controls/press_transform.h"
#include "brisel_ui/core/retranslation.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

namespace {

struct LabelKey {
  QString label;
  QString font;
  bool bold;
  friend bool operator<(const LabelKey& a, const LabelKey& b) {
    return std::tie(a.label, a.font, a.bold) < std::tie(b.label, b.font, b.bold);
  }
};

// Shared by every menu; emptied when it grows past 1023 entries.
std::map<LabelKey, double>& labelWidths() {
  static std::map<LabelKey, double> cache;
  return cache;
}

}  // namespace

PopupMenu::PopupMenu(std::vector<PopupMenuItem> entries, Options options, QWidget* parent, FrameClock* clock)
    : QWidget(parent), _d(std::make_unique<Private>()) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(&detail::popupMenuAccessibleFactory);
    return true;
  }();
  (void)factoryInstalled;
  setFocusPolicy(Qt::StrongFocus);
  // Rows show a hover tint under the pointer.
  setMouseTracking(true);
  _d->q = this;
  _d->options = std::move(options);
  PopupMenuState::Hooks hooks{
      .close = _d->options.close,
      .runPicked = _d->options.runPicked,
      .selectionClick = {},
      .rowBox = [this](int level, int index) -> std::optional<detail::RowBox> {
        const std::optional<QRectF> r = rowRect(level, index);
        if (!r) return std::nullopt;
        return detail::RowBox{r->top(), r->height(), r->width()};
      },
      .unfolding = _d->options.unfolding,
  };
  _d->state = std::make_unique<PopupMenuState>(std::move(entries), _d->options.visibleItems, std::move(hooks),
                                               clock ? *clock : FrameClock::instance());
  // Entries kept by their anchor since before a change of language open in the current one.
  _d->state->relabel(&retranslate);
  _d->watcher = new ScopeWatcher(this, [this] {
    _d->theme = Theme::dataOf(*_d->watcher);
    _d->glass = glassEnabledOf(*_d->watcher);
    _d->label = resolveAppTextStyle(AppTextStyle::subheadline, *_d->theme).toFont();
    _d->footnote = resolveAppTextStyle(AppTextStyle::footnote, *_d->theme).toFont();
    _d->syncSize();
  });
  _d->watcher->refreshNow();
  // Room for the cards' shadows, which reach well beyond them.
  setContentsMargins(kShadowRoom, kShadowRoom, kShadowRoom, kShadowRoom);
  _d->elastic = new ElasticPress(this, {.enabled = true,
                                        .pullOutside = true,
                                        .grow = 16,
                                        .maxPull = std::nullopt,
                                        .boundsOf = [](const QWidget& w) {
                                          return QRectF(w.rect()).marginsRemoved(QMarginsF(w.contentsMargins()));
                                        }});
  _d->elasticChanges = _d->elastic->addListener([this] {
    _d->configureGlass();
    for (PopupMenuCard* card : _d->cardWidgets) card->update();
  });
  _d->stateChanges = _d->state->addListener([this] {
    _d->syncSize();
    _d->announce();
  });
  _d->announce();
  // A long menu starts with its first checked entry in view, 6/13 of the way down.
  if (!_d->state->isCompact()) {
    const auto f = _d->frame();
    const double viewport = f.cards[0].height - 2 * kMenuStyle.cardInset;
    const auto& entries = _d->state->entries();
    const auto checked = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.checked == true; });
    if (checked != entries.end() && f.cards[0].contentHeight > viewport) {
      if (const std::optional<QRectF> row = rowRect(0, int(checked - entries.begin()))) {
        const double top = row->top() - contentsMargins().top() - kMenuStyle.cardInset;
        _d->scroll.resize(1);
        _d->scroll[0] = std::clamp(top - 6.0 / 13 * (viewport - row->height()), 0.0, f.cards[0].contentHeight - viewport);
      }
    }
  }
  // The compact list starts with the checked entry in view.
  if (_d->state->isCompact()) {
    const auto g = detail::compactListGeometry(_d->state->entries(), _d->compactRowHeight(),
                                               [this](const QString& s) { return measureMenuLabelWidth(s, _d->label); });
    _d->scroll.resize(1);
    _d->scroll[0] = g.initialOffset;
  }
}

PopupMenu::~PopupMenu() {
  for (const auto& [key, id] : _d->accessibleRows) QAccessible::deleteAccessibleInterface(id);
}

detail::PopupMenuState& PopupMenu::state() { return *_d->state; }

void PopupMenu::setEntries(std::vector<PopupMenuItem> entries) {
  _d->scroll.clear();
  _d->state->setEntries(std::move(entries));
  updateGeometry();
}

void PopupMenu::relabel(const std::function<bool(QString&)>& relabel) {
  if (!_d->state->relabel(relabel)) return;
  updateGeometry();
  update();
}

bool PopupMenu::handleBack() { return _d->state->handleBack(); }

void PopupMenu::openSubmenu(int index) {
  const MenuRow row = _d->state->row(0, index);
  if (row.action && row.dwell) row.action();
}

void PopupMenu::slideCarried(QPointF global) {
  const QPointF local = mapFromGlobal(global);
  // Once the menu stands open, the press that opened it stretches it toward the pointer.
  if (!_d->platter) {
    if (!_d->carrying) {
      _d->carrying = true;
      _d->elastic->pressAt(local);
    } else {
      _d->elastic->dragTo(local);
    }
  }
  _d->state->slidePress(_d->rowAt(local));
}

void PopupMenu::releaseCarried(QPointF global) {
  _d->carrying = false;
  _d->elastic->release();
  _d->state->endPress(_d->rowAt(mapFromGlobal(global)));
}

void PopupMenu::cancelCarried() {
  _d->carrying = false;
  _d->elastic->release();
  _d->state->cancelPress();
}

ElasticPress& PopupMenu::elasticPress() { return *_d->elastic; }

QSize PopupMenu::sizeHint() const {
  if (!_d->theme) return {};
  const auto f = _d->frame();
  const QMargins m = contentsMargins();
  return QSize(int(std::ceil(f.width)) + m.left() + m.right(), int(std::ceil(f.height)) + m.top() + m.bottom());
}

std::optional<QRectF> PopupMenu::rowRect(int level, int index) const {
  if (!_d->theme) return std::nullopt;
  return _d->pieceRect(_d->frame(), level, index < 0 ? Piece::header : Piece::row, index);
}

void PopupMenu::paintEvent(QPaintEvent*) {}

void PopupMenu::resizeEvent(QResizeEvent*) {
  // A card that grew (its popup gave it the room for every row) has less to scroll.
  _d->keepScrollInRange();
  for (PopupMenuCard* card : _d->cardWidgets) card->setGeometry(rect());
  _d->configureGlass();
}

void PopupMenu::setPlatter(bool platter) {
  if (_d->platter == platter) return;
  _d->platter = platter;
  _d->elastic->setEnabled(!platter);
  _d->syncSize();
}

bool PopupMenu::platter() const { return _d->platter; }

std::optional<QRectF> PopupMenu::topCardRect() const {
  if (!_d->theme) return std::nullopt;
  const auto f = _d->frame();
  const int top = int(f.levels.size()) - 1;
  if (top < 1) return std::nullopt;
  return _d->visible(f.cards[top], f.looks[top]).first.translated(_d->cardRect(f, top).topLeft());
}

void PopupMenu::mousePressEvent(QMouseEvent* event) {
  // One primary-button press at a time.
  if (event->buttons() != Qt::LeftButton || _d->pressing) return;
  const std::optional<MenuRow> row = _d->rowAt(event->position());
  if (!row) {
    // A press on the dimmed card below folds the submenu.
    if (_d->state->levels().size() > 1) _d->state->pop();
    return;
  }
  _d->pressing = _d->state->startPress(row);
}

void PopupMenu::mouseMoveEvent(QMouseEvent* event) {
  if (_d->pressing) return _d->state->slidePress(_d->rowAt(event->position()));
  // Hovering only tints the row; the highlight is the press's and the keyboard's.
  const std::optional<MenuRow> row = event->buttons() == Qt::NoButton ? _d->rowAt(event->position()) : std::nullopt;
  _d->hover(row && row->action ? std::optional(row->index) : std::nullopt);
}

void PopupMenu::leaveEvent(QEvent*) { _d->hover(std::nullopt); }

void PopupMenu::mouseReleaseEvent(QMouseEvent* event) {
  if (!_d->pressing || event->button() != Qt::LeftButton) return;
  _d->pressing = false;
  _d->state->endPress(_d->rowAt(event->position()));
}

void PopupMenu::wheelEvent(QWheelEvent* event) {
  const auto f = _d->frame();
  const int top = int(f.levels.size()) - 1;
  const double room = std::max(0.0, f.cards[top].contentHeight + 2 * kMenuStyle.cardInset - f.cards[top].height);
  _d->scroll.resize(f.levels.size(), 0);
  _d->scroll[top] = std::clamp(_d->scroll[top] - event->angleDelta().y() / 2.0, 0.0, room);
  update();
}

void PopupMenu::keyPressEvent(QKeyEvent* event) {
  using Step = PopupMenuState::Step;
  PopupMenuState& s = *_d->state;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int unfoldKey = rtl ? Qt::Key_Left : Qt::Key_Right;
  const int foldKey = rtl ? Qt::Key_Right : Qt::Key_Left;
  const int key = event->key();
  const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  bool handled = true;
  if (!plain) {
    handled = false;
  } else if (key == Qt::Key_Down || (key == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier))) {
    s.moveHighlight(Step::next);
  } else if (key == Qt::Key_Up || key == Qt::Key_Backtab || key == Qt::Key_Tab) {
    s.moveHighlight(Step::previous);
  } else if (key == Qt::Key_Home || key == Qt::Key_PageUp) {
    s.moveHighlight(Step::first);
  } else if (key == Qt::Key_End || key == Qt::Key_PageDown) {
    s.moveHighlight(Step::last);
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Select) {
    const QPointer<PopupMenu> self = this;
    handled = s.activateHighlighted();
    if (!self) return;
  } else if (key == unfoldKey) {
    handled = s.openHighlighted();
  } else if (key == foldKey) {
    handled = s.foldTop();
  } else {
    handled = false;
  }
  if (!handled) {
    // Escape and the rest go on to the popup.
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
  _d->revealHighlighted();
}

// Tab moves the highlight, never the focus out of the menu.
bool PopupMenu::focusNextPrevChild(bool) { return false; }

double measureMenuLabelWidth(const QString& label, const QFont& font, bool boldText) {
  auto& cache = labelWidths();
  if (cache.size() > 1023) cache.clear();
  LabelKey key{label, font.key(), boldText};
  if (const auto found = cache.find(key); found != cache.end()) return found->second;
  QFont measured = font;
  if (boldText) measured.setWeight(QFont::Bold);
  const QFontMetricsF metrics(measured);
  // The longest line, unwrapped.
  double width = 0;
  for (const QString& line : label.split(QLatin1Char('\n'))) width = std::max(width, metrics.horizontalAdvance(line));
  cache.emplace(std::move(key), width);
  return width;
}

AnchoredPopup* showPopupMenu(QWidget* host, std::function<std::optional<QRect>()> sourceRect,
                             std::vector<PopupMenuItem> entries, PopupPlacement placement, PopupMenuLook look,
                             FrameClock* clock) {
  // The menu closes its popup when a row is picked; the popup outlives neither.
  auto popupSlot = std::make_shared<QPointer<AnchoredPopup>>();
  auto* menu = new PopupMenu(std::move(entries),
                             {.visibleItems = look.visibleItems,
                              .close = [popupSlot] {
                                if (*popupSlot) (*popupSlot)->dismiss();
                              },
                              .runPicked =
                                  [popupSlot](std::function<void()> action) {
                                    if (*popupSlot) (*popupSlot)->runPicked(std::move(action));
                                    else if (action) action();
                                  },
                              .unfolding =
                                  [popupSlot] {
                                    if (*popupSlot) (*popupSlot)->menuUnfolded();
                                  }},
                             nullptr, clock);
  auto* popup = new AnchoredPopup(host, std::move(sourceRect), menu,
                                  {.placement = placement,
                                   .avoid = look.avoid,
                                   .bareSource = look.bareSource,
                                   .sourceColor = look.sourceColor,
                                   .morphing = look.morphing,
                                   .modal = look.modal,
                                   .platterChanged = [menu](bool platter) { menu->setPlatter(platter); },
                                   .topCard = [menu] { return menu->topCardRect(); },
                                   .back = [menu] { return menu->handleBack(); },
                                   .dismissed = std::move(look.dismissed),
                                   .carried = {.slide = [menu](QPointF at) { menu->slideCarried(at); },
                                               .release = [menu](QPointF at) { menu->releaseCarried(at); },
                                               .cancel = [menu] { menu->cancelCarried(); }},
                                   .barrierLabel = look.barrierLabel},
                                  clock);
  *popupSlot = popup;
  popup->open();
  return popup;
}

}  // namespace brisel
