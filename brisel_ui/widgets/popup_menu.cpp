#include "brisel_ui/widgets/popup_menu.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/theme/box_shadow.h"
#include "brisel_ui/widgets/anchored_popup.h"
#include "brisel_ui/widgets/scope.h"
#include "brisel_ui/widgets/theme.h"

namespace brisel {

namespace {

using detail::MenuCardLook;
using detail::MenuLevel;
using detail::MenuRow;
using detail::PopupMenuState;

struct Style {
  double cardInset = 8;
  double rowPadding = 12;
  double trailingPaddingRight = 8;
  double iconSize = 20;
  double iconGap = 12;
  double trailingSize = 16;
  double trailingGap = 8;
  double rowRadius = 16;
  double cardRadius = 24;
  double dividerHeight = 17;
  double visibleRows = 7.5;
  double disabledOpacity = 0.3;
  double maxVeil = 0.4;
  Color highlightDark = Color(0x40CCCCCC);
  Color highlightLight = Color(0x66BCBCBC);
};
const Style kStyle;

enum class Piece { row, header, divider, title };

struct RowGeom {
  Piece piece = Piece::row;
  int index = 0;
  QRectF rect;  // in the card's own coordinates
  QString title;
};

struct CardGeom {
  double width = 0;
  double height = 0;
  double contentHeight = 0;
  std::vector<RowGeom> rows;
};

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

BoxShadows popupShadows(const ColorScheme& scheme, double elevation) {
  const double opacity = 0.118 * (scheme.isDark() ? 1.5 : 1) * elevation;
  return {BoxShadow{scheme.shadow.withOpacity(std::clamp(opacity, 0.0, 1.0)), QPointF(0, 8), 29, 0}};
}

}  // namespace

struct PopupMenu::Private {
  PopupMenu* q;
  Options options;
  std::unique_ptr<PopupMenuState> state;
  ScopeWatcher* watcher = nullptr;
  ThemeDataPtr theme;
  QFont label;
  QFont footnote;
  korvel::Subscription stateChanges;
  std::vector<double> scroll;  // per level
  bool pressing = false;

  const ColorScheme& scheme() const { return theme->colorScheme(); }
  double lineHeight(const QFont& font) const { return QFontMetricsF(font).height(); }
  double compactRowHeight() const { return 24 + lineHeight(label); }

  double rowNaturalWidth(const PopupMenuItem& entry, bool trailing) const {
    double text = measureMenuLabelWidth(entry.label, label);
    if (entry.subtitle) text = std::max(text, std::min(QFontMetricsF(footnote).horizontalAdvance(*entry.subtitle), 200.0));
    return kStyle.rowPadding + (entry.icon ? kStyle.iconSize + kStyle.iconGap : 0) + text +
           (trailing ? kStyle.trailingGap + kStyle.trailingSize + kStyle.trailingPaddingRight : kStyle.rowPadding);
  }

  double rowHeight(const PopupMenuItem& entry) const {
    return 2 * kStyle.rowPadding + lineHeight(label) + (entry.subtitle ? lineHeight(footnote) : 0);
  }

  static bool hasTrailing(const PopupMenuItem& e) { return !e.children.empty() || e.checked.has_value(); }

  CardGeom layoutLevel(int index, const MenuLevel& level, const MenuCardLook& look) const {
    CardGeom card;
    double y = 0;
    double natural = 0;
    const bool compact = index == 0 && state->isCompact();
    if (level.parent) {
      const double h = rowHeight(*level.parent);
      card.rows.push_back({Piece::header, PopupMenuState::kHeaderRow, QRectF(0, y, 0, h), {}});
      natural = std::max(natural, rowNaturalWidth(*level.parent, true));
      y += h;
      card.rows.push_back({Piece::divider, -1, QRectF(0, y, 0, kStyle.dividerHeight), {}});
      y += kStyle.dividerHeight;
    }
    if (compact) {
      const double h = compactRowHeight();
      const auto g = detail::compactListGeometry(*level.entries, h,
                                                 [this](const QString& s) { return measureMenuLabelWidth(s, label); });
      for (int i = 0; i < int(level.entries->size()); ++i) {
        card.rows.push_back({Piece::row, i, QRectF(0, i * h, 0, h), {}});
        // Rows keep room for a check mark, so picking another entry does not cut its label.
        natural = std::max(natural, rowNaturalWidth((*level.entries)[i], hasTrailing((*level.entries)[i])));
      }
      natural = std::max(natural, g.width);
      y = double(level.entries->size()) * h;
    } else {
      for (int i = 0; i < int(level.entries->size()); ++i) {
        const PopupMenuItem& entry = (*level.entries)[i];
        if (entry.section) {
          if (i > 0) {
            card.rows.push_back({Piece::divider, -1, QRectF(0, y, 0, kStyle.dividerHeight), {}});
            y += kStyle.dividerHeight;
          }
          if (entry.section->title) {
            const double h = 8 + lineHeight(footnote) + 2;
            card.rows.push_back({Piece::title, -1, QRectF(0, y, 0, h), *entry.section->title});
            y += h;
          }
        }
        const double h = rowHeight(entry);
        card.rows.push_back({Piece::row, i, QRectF(0, y, 0, h), {}});
        natural = std::max(natural, rowNaturalWidth(entry, hasTrailing(entry)));
        y += h;
      }
    }
    card.contentHeight = y;
    card.width = std::clamp(natural + 2 * kStyle.cardInset, look.minWidth, std::max(look.minWidth, look.maxWidth));
    double maxHeight = 1e9;
    if (index == 0) maxHeight = kStyle.visibleRows * compactRowHeight() + 2 * kStyle.cardInset;
    card.height = std::min(y + 2 * kStyle.cardInset, maxHeight);
    for (RowGeom& r : card.rows) r.rect.setWidth(card.width - 2 * kStyle.cardInset);
    return card;
  }

  struct Frame {
    std::vector<MenuLevel> levels;
    std::vector<MenuCardLook> looks;
    std::vector<CardGeom> cards;
    double width = 0;
    double height = 0;
  };

  Frame frame() const {
    Frame f;
    f.levels = state->levels();
    for (int i = 0; i < int(f.levels.size()); ++i) {
      f.looks.push_back(state->cardLook(i, false));
      f.cards.push_back(layoutLevel(i, f.levels[i], f.looks.back()));
      // The final width, so the popup does not resize every frame as a submenu widens.
      const MenuCardLook still = [&] {
        MenuCardLook l = f.looks.back();
        l.minWidth = f.levels[i].minWidth;
        l.maxWidth = f.levels[i].maxWidth;
        return l;
      }();
      f.width = std::max(f.width, layoutLevel(i, f.levels[i], still).width);
      f.height = std::max(f.height, f.levels[i].top + f.cards.back().height);
    }
    return f;
  }

  QRectF cardRect(const Frame& f, int i) const {
    const QMargins m = q->contentsMargins();
    return QRectF(q->width() - m.right() - f.cards[i].width, m.top() + f.levels[i].top, f.cards[i].width,
                  f.cards[i].height);
  }

  // The part of card `i` that is drawn, in its own coordinates.
  static std::pair<QRectF, double> visible(const CardGeom& card, const MenuCardLook& look) {
    const QRectF own(0, 0, card.width, card.height);
    if (!look.clipRows) return {own, kStyle.cardRadius};
    const QRectF row(kStyle.cardInset, look.clipRows->second, card.width - 2 * kStyle.cardInset, look.clipRows->first);
    const double p = look.progress;
    const QRectF r(row.left() + (own.left() - row.left()) * p, row.top() + (own.top() - row.top()) * p,
                   row.width() + (own.width() - row.width()) * p, row.height() + (own.height() - row.height()) * p);
    return {r, std::max(0.0, 16 + 8 * p)};
  }

  std::optional<MenuRow> rowAt(QPointF pos) {
    const Frame f = frame();
    const int top = int(f.levels.size()) - 1;
    const QRectF card = cardRect(f, top);
    const auto [vis, radius] = visible(f.cards[top], f.looks[top]);
    const QPointF local = pos - card.topLeft();
    if (!vis.contains(local)) return std::nullopt;
    const QPointF content = local - QPointF(kStyle.cardInset, kStyle.cardInset - scroll[top]);
    for (const RowGeom& r : f.cards[top].rows) {
      if (r.rect.contains(content) && (r.piece == Piece::row || r.piece == Piece::header))
        return state->row(top, r.piece == Piece::header ? -1 : r.index);
    }
    return std::nullopt;
  }

  void syncSize() {
    scroll.resize(state->levels().size(), 0);
    const QSize hint = q->sizeHint();
    if (hint != q->size()) q->resize(hint);
    q->update();
  }

  void paintRow(QPainter& p, const RowGeom& r, const PopupMenuItem& entry, bool header, double turns, int level,
                bool top) {
    const ColorScheme& s = scheme();
    const MenuRow row = state->row(level, header ? -1 : r.index);
    const bool enabled = bool(row.action);
    const bool highlighted = top && state->highlighted() == row.index && enabled;
    if (highlighted) {
      p.fillPath(roundedSuperellipsePath(r.rect, kStyle.rowRadius),
                 (s.isDark() ? kStyle.highlightDark : kStyle.highlightLight).toQColor());
    }
    Color color = entry.destructive ? s.error : s.onSurface;
    if (!enabled) color = color.withOpacity(kStyle.disabledOpacity);
    const bool trailing = hasTrailing(entry) || header;
    double x = r.rect.left() + kStyle.rowPadding;
    const double right = r.rect.right() - (trailing ? kStyle.trailingPaddingRight : kStyle.rowPadding);
    if (entry.icon) {
      paintGlyphAt(p, *entry.icon, QPointF(x + kStyle.iconSize / 2, r.rect.center().y()), color, kStyle.iconSize, 0);
      x += kStyle.iconSize + kStyle.iconGap;
    }
    const double textRight = trailing ? right - kStyle.trailingSize - kStyle.trailingGap : right;
    const QFontMetricsF lm(label);
    double y = r.rect.top() + kStyle.rowPadding;
    p.setFont(label);
    p.setPen(color.toQColor());
    p.drawText(QRectF(x, y, textRight - x, lm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               lm.elidedText(entry.label, Qt::ElideRight, textRight - x));
    if (entry.subtitle) {
      y += lm.height();
      const QFontMetricsF fm(footnote);
      Color sub = s.onSurfaceVariant;
      if (!enabled) sub = sub.withOpacity(kStyle.disabledOpacity);
      p.setFont(footnote);
      p.setPen(sub.toQColor());
      p.drawText(QRectF(x, y, textRight - x, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                 fm.elidedText(*entry.subtitle, Qt::ElideRight, textRight - x));
    }
    const QPointF trailingCentre(right - kStyle.trailingSize / 2, r.rect.center().y());
    if (!entry.children.empty()) {
      p.save();
      p.translate(trailingCentre);
      p.rotate(360 * turns);
      paintGlyphAt(p, *glyphs::chevron(), QPointF(), color, kStyle.trailingSize, 0);
      p.restore();
    } else if (state->isShownChecked(entry) && entry.checked.has_value()) {
      paintGlyphAt(p, *glyphs::check(), trailingCentre, color, kStyle.trailingSize, 0);
    }
  }

  void paintCard(QPainter& p, const Frame& f, int i) {
    const ColorScheme& s = scheme();
    const int n = int(f.levels.size());
    const bool top = i == n - 1;
    const MenuLevel& level = f.levels[i];
    const MenuCardLook& look = f.looks[i];
    const CardGeom& card = f.cards[i];
    const QRectF rect = cardRect(f, i);
    const auto [vis, radius] = visible(card, look);
    if (vis.isEmpty() || look.opacity <= 0) return;

    p.save();
    p.translate(rect.topLeft());
    if (look.scale != 1 && i + 1 < n) {
      const double pivotY = f.levels[i + 1].step->top - level.top;
      p.translate(card.width, pivotY);
      p.scale(look.scale, look.scale);
      p.translate(-card.width, -pivotY);
    }
    p.setOpacity(look.opacity);
    paintPopupShadows(p, vis, radius, popupShadows(s, look.elevation));
    const QPainterPath outline = roundedSuperellipsePath(vis, radius);
    p.fillPath(outline, s.surfaceForLevel(s.isDark() ? SurfaceLevel::block : SurfaceLevel::card).toQColor());
    p.setClipPath(outline);
    p.translate(kStyle.cardInset, kStyle.cardInset - scroll[i]);
    const std::optional<int> openHere = top ? std::nullopt : std::optional(f.levels[i + 1].step->index);
    for (const RowGeom& r : card.rows) {
      switch (r.piece) {
        case Piece::divider:
          p.fillRect(QRectF(r.rect.left() + 12, r.rect.center().y() - 0.5, r.rect.width() - 24, 1),
                     s.outlineVariant.toQColor());
          break;
        case Piece::title: {
          p.setFont(footnote);
          p.setPen(s.onSurfaceVariant.toQColor());
          const QRectF text = r.rect.adjusted(12, 8, -12, -2);
          p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(footnote).elidedText(r.title, Qt::ElideRight, text.width()));
          break;
        }
        case Piece::header:
          paintRow(p, r, *level.parent, true, top ? state->arrowTurns() : 0.25, i, top);
          break;
        case Piece::row: {
          if (openHere == r.index) break;  // the submenu's header stands in for it
          const double saved = p.opacity();
          if (top && level.parent) p.setOpacity(saved * state->itemsOpacity());
          paintRow(p, r, (*level.entries)[r.index], false, 0, i, top);
          p.setOpacity(saved);
          break;
        }
      }
    }
    p.translate(-kStyle.cardInset, -(kStyle.cardInset - scroll[i]));
    if (look.veilOpacity > 0) p.fillPath(outline, s.surface.withOpacity(std::min(look.veilOpacity, kStyle.maxVeil)).toQColor());
    p.restore();
  }
};

PopupMenu::PopupMenu(std::vector<PopupMenuItem> entries, Options options, QWidget* parent, FrameClock* clock)
    : QWidget(parent), _d(std::make_unique<Private>()) {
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
      .unfolding = {},
  };
  _d->state = std::make_unique<PopupMenuState>(std::move(entries), _d->options.visibleItems, std::move(hooks),
                                               clock ? *clock : FrameClock::instance());
  _d->watcher = new ScopeWatcher(this, [this] {
    _d->theme = Theme::dataOf(*_d->watcher);
    _d->label = resolveAppTextStyle(AppTextStyle::subheadline, *_d->theme).toFont();
    _d->footnote = resolveAppTextStyle(AppTextStyle::footnote, *_d->theme).toFont();
    _d->syncSize();
  });
  _d->watcher->refreshNow();
  // Room for the cards' shadows, which reach well beyond them.
  setContentsMargins(kShadowRoom, kShadowRoom, kShadowRoom, kShadowRoom);
  _d->stateChanges = _d->state->addListener([this] { _d->syncSize(); });
  // A long menu starts with its first checked entry in view, 6/13 of the way down.
  if (!_d->state->isCompact()) {
    const auto f = _d->frame();
    const double viewport = f.cards[0].height - 2 * kStyle.cardInset;
    const auto& entries = _d->state->entries();
    const auto checked = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.checked == true; });
    if (checked != entries.end() && f.cards[0].contentHeight > viewport) {
      if (const std::optional<QRectF> row = rowRect(0, int(checked - entries.begin()))) {
        const double top = row->top() - contentsMargins().top() - kStyle.cardInset;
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

PopupMenu::~PopupMenu() = default;

detail::PopupMenuState& PopupMenu::state() { return *_d->state; }

bool PopupMenu::handleBack() { return _d->state->handleBack(); }

void PopupMenu::openSubmenu(int index) {
  const MenuRow row = _d->state->row(0, index);
  if (row.action && row.dwell) row.action();
}

void PopupMenu::slideCarried(QPointF global) { _d->state->slidePress(_d->rowAt(mapFromGlobal(global))); }

void PopupMenu::releaseCarried(QPointF global) { _d->state->endPress(_d->rowAt(mapFromGlobal(global))); }

void PopupMenu::cancelCarried() { _d->state->cancelPress(); }

QSize PopupMenu::sizeHint() const {
  if (!_d->theme) return {};
  const auto f = _d->frame();
  const QMargins m = contentsMargins();
  return QSize(int(std::ceil(f.width)) + m.left() + m.right(), int(std::ceil(f.height)) + m.top() + m.bottom());
}

std::optional<QRectF> PopupMenu::rowRect(int level, int index) const {
  if (!_d->theme) return std::nullopt;
  const auto f = _d->frame();
  if (level < 0 || level >= int(f.levels.size())) return std::nullopt;
  const QRectF card = _d->cardRect(f, level);
  for (const RowGeom& r : f.cards[level].rows) {
    const bool match = index < 0 ? r.piece == Piece::header : (r.piece == Piece::row && r.index == index);
    if (match)
      return r.rect.translated(card.left() + kStyle.cardInset, card.top() + kStyle.cardInset - _d->scroll[level]);
  }
  return std::nullopt;
}

void PopupMenu::paintEvent(QPaintEvent*) {
  if (!_d->theme) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto f = _d->frame();
  _d->scroll.resize(f.levels.size(), 0);
  for (int i = 0; i < int(f.levels.size()); ++i) _d->paintCard(p, f, i);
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
  if (_d->pressing) _d->state->slidePress(_d->rowAt(event->position()));
}

void PopupMenu::mouseReleaseEvent(QMouseEvent* event) {
  if (!_d->pressing || event->button() != Qt::LeftButton) return;
  _d->pressing = false;
  _d->state->endPress(_d->rowAt(event->position()));
}

void PopupMenu::wheelEvent(QWheelEvent* event) {
  const auto f = _d->frame();
  const int top = int(f.levels.size()) - 1;
  const double room = std::max(0.0, f.cards[top].contentHeight + 2 * kStyle.cardInset - f.cards[top].height);
  _d->scroll.resize(f.levels.size(), 0);
  _d->scroll[top] = std::clamp(_d->scroll[top] - event->angleDelta().y() / 2.0, 0.0, room);
  update();
}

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
                              .runPicked = {}},
                             nullptr, clock);
  auto* popup = new AnchoredPopup(host, std::move(sourceRect), menu,
                                  {.placement = placement,
                                   .avoid = look.avoid,
                                   .bareSource = look.bareSource,
                                   .sourceColor = look.sourceColor,
                                   .back = [menu] { return menu->handleBack(); },
                                   .carried = {.slide = [menu](QPointF at) { menu->slideCarried(at); },
                                               .release = [menu](QPointF at) { menu->releaseCarried(at); },
                                               .cancel = [menu] { menu->cancelCarried(); }}},
                                  clock);
  *popupSlot = popup;
  popup->open();
  return popup;
}

}  // namespace brisel
