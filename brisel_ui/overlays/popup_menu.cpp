#include "brisel_ui/overlays/popup_menu.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QKeyEvent>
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
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/glass/liquid_glass_scope.h"
#include "brisel_ui/controls/press_transform.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"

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
const Style kMenuStyle;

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
  // One per open level, over the whole menu: cards are widgets of their own so that the glass
  // of a submenu's card sees the card below it.
  std::vector<GlassPaintLayer*> cardWidgets;
  bool pressing = false;
  bool platter = false;
  bool glass = false;
  // Stretches the menu toward a press outside it; off while the menu is one platter.
  ElasticPress* elastic = nullptr;
  korvel::Subscription elasticChanges;
  bool carrying = false;
  // Rows handed to assistive technology, by what they show; deleted with the menu.
  std::map<std::pair<Piece, const PopupMenuItem*>, QAccessible::Id> accessibleRows;
  // What assistive technology was last told: the open levels, the highlight and check marks.
  std::size_t announcedLevels = 1;
  std::optional<int> announcedHighlight;
  std::vector<bool> announcedChecks;

  const ColorScheme& scheme() const { return theme->colorScheme(); }
  double lineHeight(const QFont& font) const { return QFontMetricsF(font).height(); }
  double compactRowHeight() const { return 24 + lineHeight(label); }

  double rowNaturalWidth(const PopupMenuItem& entry, bool trailing) const {
    double text = measureMenuLabelWidth(entry.label, label);
    if (entry.subtitle) text = std::max(text, std::min(QFontMetricsF(footnote).horizontalAdvance(*entry.subtitle), 200.0));
    return kMenuStyle.rowPadding + (entry.icon ? kMenuStyle.iconSize + kMenuStyle.iconGap : 0) + text +
           (trailing ? kMenuStyle.trailingGap + kMenuStyle.trailingSize + kMenuStyle.trailingPaddingRight : kMenuStyle.rowPadding);
  }

  double rowHeight(const PopupMenuItem& entry) const {
    return 2 * kMenuStyle.rowPadding + lineHeight(label) + (entry.subtitle ? lineHeight(footnote) : 0);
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
      card.rows.push_back({Piece::divider, -1, QRectF(0, y, 0, kMenuStyle.dividerHeight), {}});
      y += kMenuStyle.dividerHeight;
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
            card.rows.push_back({Piece::divider, -1, QRectF(0, y, 0, kMenuStyle.dividerHeight), {}});
            y += kMenuStyle.dividerHeight;
          }
          if (entry.section->title) {
            const double h = 8 + lineHeight(footnote) + 2;
            card.rows.push_back({Piece::title, i, QRectF(0, y, 0, h), *entry.section->title});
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
    card.width = std::clamp(natural + 2 * kMenuStyle.cardInset, look.minWidth, std::max(look.minWidth, look.maxWidth));
    double maxHeight = 1e9;
    if (index == 0) maxHeight = kMenuStyle.visibleRows * compactRowHeight() + 2 * kMenuStyle.cardInset;
    card.height = std::min(y + 2 * kMenuStyle.cardInset, maxHeight);
    for (RowGeom& r : card.rows) r.rect.setWidth(card.width - 2 * kMenuStyle.cardInset);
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
      f.looks.push_back(state->cardLook(i, platter));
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
    if (!look.clipRows) return {own, kMenuStyle.cardRadius};
    const QRectF row(kMenuStyle.cardInset, look.clipRows->second, card.width - 2 * kMenuStyle.cardInset, look.clipRows->first);
    const double p = look.progress;
    const QRectF r(row.left() + (own.left() - row.left()) * p, row.top() + (own.top() - row.top()) * p,
                   row.width() + (own.width() - row.width()) * p, row.height() + (own.height() - row.height()) * p);
    return {r, std::max(0.0, 16 + 8 * p)};
  }

  QTransform pressMatrix() const { return elastic ? elastic->pressMatrix() : QTransform(); }

  std::optional<MenuRow> rowAt(QPointF at) {
    // A stretched menu is hit where it is drawn: from its visual rectangle onto its laid-out one.
    const QRectF visual = ElasticPress::visualRectOf(q);
    const QRectF laid(q->rect());
    if (visual.width() <= 0 || visual.height() <= 0) return std::nullopt;
    const QPointF pos(laid.left() + (at.x() - visual.left()) * laid.width() / visual.width(),
                      laid.top() + (at.y() - visual.top()) * laid.height() / visual.height());
    const Frame f = frame();
    const int top = int(f.levels.size()) - 1;
    const QRectF card = cardRect(f, top);
    const auto [vis, radius] = visible(f.cards[top], f.looks[top]);
    const QPointF local = pos - card.topLeft();
    if (!vis.contains(local)) return std::nullopt;
    const QPointF content = local - QPointF(kMenuStyle.cardInset, kMenuStyle.cardInset - scroll[top]);
    for (const RowGeom& r : f.cards[top].rows) {
      if (r.rect.contains(content) && (r.piece == Piece::row || r.piece == Piece::header))
        return state->row(top, r.piece == Piece::header ? -1 : r.index);
    }
    return std::nullopt;
  }

  // A row, header or section title of card `level`, in the menu's coordinates.
  std::optional<QRectF> pieceRect(const Frame& f, int level, Piece piece, int index) const {
    if (level < 0 || level >= int(f.levels.size())) return std::nullopt;
    const QRectF card = cardRect(f, level);
    for (const RowGeom& r : f.cards[level].rows) {
      if (r.piece == piece && (piece == Piece::header || r.index == index))
        return r.rect.translated(card.left() + kMenuStyle.cardInset, card.top() + kMenuStyle.cardInset - scroll[level]);
    }
    return std::nullopt;
  }

  // Scrolls the top card so that its highlighted row shows whole.
  void revealHighlighted() {
    const std::optional<int> h = state->highlighted();
    if (!h || !theme) return;
    const Frame f = frame();
    const int top = int(f.levels.size()) - 1;
    const auto row = pieceRect(f, top, *h < 0 ? Piece::header : Piece::row, *h);
    if (!row) return;
    const QRectF card = cardRect(f, top);
    const double from = card.top() + kMenuStyle.cardInset;
    const double to = card.bottom() - kMenuStyle.cardInset;
    const double room = std::max(0.0, f.cards[top].contentHeight + 2 * kMenuStyle.cardInset - f.cards[top].height);
    double& offset = scroll[top];
    const double before = offset;
    if (row->top() < from) offset -= from - row->top();
    else if (row->bottom() > to) offset += row->bottom() - to;
    offset = std::clamp(offset, 0.0, room);
    if (offset != before)
      for (GlassPaintLayer* layer : cardWidgets) layer->update();
  }

  // What assistive technology sees: the top card's header row, section titles and rows; the
  // cards below it are covered.
  struct AccessibleItem {
    Piece piece;
    const PopupMenuItem* entry;
    int index;
  };

  std::vector<AccessibleItem> accessibleItems() const {
    const std::vector<MenuLevel> all = state->levels();
    const MenuLevel& top = all.back();
    std::vector<AccessibleItem> items;
    if (top.parent) items.push_back({Piece::header, top.parent, -1});
    const bool compact = all.size() == 1 && state->isCompact();
    for (int i = 0; i < int(top.entries->size()); ++i) {
      const PopupMenuItem& entry = (*top.entries)[i];
      if (!compact && entry.section && entry.section->title) items.push_back({Piece::title, &entry, i});
      items.push_back({Piece::row, &entry, i});
    }
    return items;
  }

  int accessibleIndexOf(Piece piece, const PopupMenuItem* entry) const {
    const std::vector<AccessibleItem> items = accessibleItems();
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&](const AccessibleItem& i) { return i.piece == piece && i.entry == entry; });
    return found == items.end() ? -1 : int(found - items.begin());
  }

  QAccessibleInterface* accessibleRow(const AccessibleItem& item);

  // Tells assistive technology what changed: a submenu opened or folded, the highlight moved
  // (as focus), a check mark flipped.
  void announce() {
    const std::size_t levels = state->levels().size();
    const std::optional<int> highlight = state->highlighted();
    if (!QAccessible::isActive()) {
      // Nobody listens: no per-frame work beyond remembering where the menu stands.
      announcedLevels = levels;
      announcedHighlight = highlight;
      announcedChecks.clear();
      return;
    }
    std::vector<bool> checks;
    const std::vector<AccessibleItem> items = accessibleItems();
    for (const AccessibleItem& item : items) checks.push_back(item.piece == Piece::row && state->isShownChecked(*item.entry));
    const bool reordered = levels != announcedLevels;
    const bool moved = reordered || highlight != announcedHighlight;
    const std::vector<bool> checksBefore = std::exchange(announcedChecks, checks);
    announcedLevels = levels;
    announcedHighlight = highlight;
    if (reordered) {
      QAccessibleEvent event(q, QAccessible::ObjectReorder);
      QAccessible::updateAccessibility(&event);
    } else if (checksBefore.size() == checks.size()) {
      for (int i = 0; i < int(checks.size()); ++i) {
        if (checks[i] == checksBefore[i]) continue;
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(q, changed);
        event.setChild(i);
        QAccessible::updateAccessibility(&event);
      }
    }
    if (!moved || !highlight) return;
    const auto found = std::find_if(items.begin(), items.end(), [&](const AccessibleItem& i) {
      return *highlight < 0 ? i.piece == Piece::header : (i.piece == Piece::row && i.index == *highlight);
    });
    if (found == items.end()) return;
    QAccessibleEvent event(q, QAccessible::Focus);
    event.setChild(int(found - items.begin()));
    QAccessible::updateAccessibility(&event);
  }

  void syncSize() {
    const std::size_t levels = state->levels().size();
    scroll.resize(levels, 0);
    while (cardWidgets.size() < levels) {
      const int level = int(cardWidgets.size());
      auto* card = new GlassPaintLayer(q, [this, level](QPainter& p, LiquidGlassPane& pane) {
        const Frame f = frame();
        if (level < int(f.levels.size())) paintCard(p, f, level, &pane);
      });
      card->setGeometry(q->rect());
      card->show();
      cardWidgets.push_back(card);
    }
    while (cardWidgets.size() > levels) {
      delete cardWidgets.back();
      cardWidgets.pop_back();
    }
    const QSize hint = q->sizeHint();
    if (hint != q->size()) q->resize(hint);
    configureGlass();
    for (GlassPaintLayer* card : cardWidgets) card->update();
    q->update();
  }

  void paintRow(QPainter& p, const RowGeom& r, const PopupMenuItem& entry, bool header, double turns, int level,
                bool top) {
    const ColorScheme& s = scheme();
    const MenuRow row = state->row(level, header ? -1 : r.index);
    const bool enabled = bool(row.action);
    const bool highlighted = top && state->highlighted() == row.index && enabled;
    if (highlighted) {
      p.fillPath(roundedSuperellipsePath(r.rect, kMenuStyle.rowRadius),
                 (s.isDark() ? kMenuStyle.highlightDark : kMenuStyle.highlightLight).toQColor());
    }
    Color color = entry.destructive ? s.error : s.onSurface;
    if (!enabled) color = color.withOpacity(kMenuStyle.disabledOpacity);
    const bool trailing = hasTrailing(entry) || header;
    double x = r.rect.left() + kMenuStyle.rowPadding;
    const double right = r.rect.right() - (trailing ? kMenuStyle.trailingPaddingRight : kMenuStyle.rowPadding);
    if (entry.icon) {
      paintGlyphAt(p, *entry.icon, QPointF(x + kMenuStyle.iconSize / 2, r.rect.center().y()), color, kMenuStyle.iconSize, 0);
      x += kMenuStyle.iconSize + kMenuStyle.iconGap;
    }
    const double textRight = trailing ? right - kMenuStyle.trailingSize - kMenuStyle.trailingGap : right;
    const QFontMetricsF lm(label);
    double y = r.rect.top() + kMenuStyle.rowPadding;
    p.setFont(label);
    p.setPen(color.toQColor());
    p.drawText(QRectF(x, y, textRight - x, lm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               lm.elidedText(entry.label, Qt::ElideRight, textRight - x));
    if (entry.subtitle) {
      y += lm.height();
      const QFontMetricsF fm(footnote);
      Color sub = s.onSurfaceVariant;
      if (!enabled) sub = sub.withOpacity(kMenuStyle.disabledOpacity);
      p.setFont(footnote);
      p.setPen(sub.toQColor());
      p.drawText(QRectF(x, y, textRight - x, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                 fm.elidedText(*entry.subtitle, Qt::ElideRight, textRight - x));
    }
    const QPointF trailingCentre(right - kMenuStyle.trailingSize / 2, r.rect.center().y());
    if (!entry.children.empty()) {
      p.save();
      p.translate(trailingCentre);
      p.rotate(360 * turns);
      paintGlyphAt(p, *glyphs::chevron(), QPointF(), color, kMenuStyle.trailingSize, 0);
      p.restore();
    } else if (state->isShownChecked(entry) && entry.checked.has_value()) {
      paintGlyphAt(p, *glyphs::check(), trailingCentre, color, kMenuStyle.trailingSize, 0);
    }
  }

  // From card `i`'s own coordinates to the menu's: its place, and its shrink about the row
  // that opened the level above it.
  QTransform cardTransform(const Frame& f, int i) const {
    QTransform t = QTransform::fromTranslate(cardRect(f, i).left(), cardRect(f, i).top());
    if (f.looks[i].scale != 1 && i + 1 < int(f.levels.size())) {
      const double pivotY = f.levels[i + 1].step->top - f.levels[i].top;
      t = QTransform::fromTranslate(-f.cards[i].width, -pivotY) * QTransform::fromScale(f.looks[i].scale, f.looks[i].scale) *
          QTransform::fromTranslate(f.cards[i].width, pivotY) * t;
    }
    return t;
  }

  struct CardGlass {
    QRectF rect;
    double radius = 0;
    LiquidGlassStyle style;
    LiquidGlassRim rim;
    LiquidGlassPaneOptions options;
  };

  // The glass pane of card `i`, in the menu's coordinates, where its capture is taken; none
  // without glass, while the popup draws the menu as one platter, or when the card is not shown.
  std::optional<CardGlass> cardGlass(const Frame& f, int i) const {
    const MenuCardLook& look = f.looks[i];
    const auto [vis, radius] = visible(f.cards[i], look);
    if (!glass || platter || vis.isEmpty() || look.opacity <= 0) return std::nullopt;
    const ColorScheme& s = scheme();
    const QTransform toMenu = cardTransform(f, i) * pressMatrix();
    const PopupMorphGlass popupGlass = PopupMorphGlass::of(s, LiquidGlassQuality::ultra);
    CardGlass g;
    g.rect = toMenu.mapRect(vis);
    g.radius = radius * toMenu.m11();
    g.style = popupGlass.popup.scaled(look.glassStrength);
    g.rim = popupGlass.rim.scaled(look.glassStrength);
    g.options.hold = toMenu.mapRect(QRectF(0, 0, f.cards[i].width, f.cards[i].height));
    g.options.rim = g.rim;
    g.options.shadows = popupShadows(s, look.elevation);
    return g;
  }

  // Tells the card panes what they will draw, so their captures are planned before they paint.
  void configureGlass() {
    if (!theme) return;
    const Frame f = frame();
    for (int level = 0; level < int(cardWidgets.size()) && level < int(f.levels.size()); ++level) {
      LiquidGlassPane& pane = cardWidgets[level]->pane();
      if (const auto g = cardGlass(f, level))
        pane.configure(g->rect, LiquidGlassCorners::circular(g->radius), g->style, g->options);
      else
        pane.clear();
    }
  }

  void paintCard(QPainter& p, const Frame& f, int i, LiquidGlassPane* pane) {
    const ColorScheme& s = scheme();
    const int n = int(f.levels.size());
    const bool top = i == n - 1;
    const MenuLevel& level = f.levels[i];
    const MenuCardLook& look = f.looks[i];
    const CardGeom& card = f.cards[i];
    const auto [vis, radius] = visible(card, look);
    if (vis.isEmpty() || look.opacity <= 0) {
      if (pane) pane->clear();
      return;
    }
    if (glass && pane) {
      if (const auto g = cardGlass(f, i)) {
        p.save();
        p.resetTransform();
        pane->paint(p, g->rect, LiquidGlassCorners::circular(g->radius), g->style, g->options);
        g->rim.paintOutline(p, g->rect, g->radius);
        p.restore();
      } else {
        // The popup draws the one glass shape of the whole menu.
        pane->clear();
      }
    }

    p.save();
    p.setTransform(cardTransform(f, i) * pressMatrix(), true);
    p.setOpacity(look.opacity);
    const QPainterPath outline = roundedSuperellipsePath(vis, radius);
    if (!glass) {
      paintPopupShadows(p, vis, radius, popupShadows(s, look.elevation));
      p.fillPath(outline, s.surfaceForLevel(s.isDark() ? SurfaceLevel::block : SurfaceLevel::card).toQColor());
    }
    p.setClipPath(outline);
    p.translate(kMenuStyle.cardInset, kMenuStyle.cardInset - scroll[i]);
    // The row whose submenu is open above this card; −1 on the top card.
    const int openHere = top ? -1 : f.levels[i + 1].step->index;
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
          if (r.index == openHere) break;  // the submenu's header stands in for it
          const double saved = p.opacity();
          if (top && level.parent) p.setOpacity(saved * state->itemsOpacity());
          paintRow(p, r, (*level.entries)[r.index], false, 0, i, top);
          p.setOpacity(saved);
          break;
        }
      }
    }
    p.translate(-kMenuStyle.cardInset, -(kMenuStyle.cardInset - scroll[i]));
    if (look.veilOpacity > 0) p.fillPath(outline, s.surface.withOpacity(std::min(look.veilOpacity, kMenuStyle.maxVeil)).toQColor());
    p.restore();
  }
};

namespace detail {

// One row, submenu header or section title of the menu's top card. It finds itself again by
// what it shows, so it stays right while rows scroll and goes invalid once its card is gone.
class AccessibleMenuRow final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  AccessibleMenuRow(PopupMenu* menu, Piece piece, const PopupMenuItem* entry)
      : _menu(menu), _piece(piece), _entry(entry) {}

  bool isValid() const override { return item().has_value(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return _menu ? _menu->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return _menu ? QAccessible::queryAccessibleInterface(_menu) : nullptr; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  void setText(QAccessible::Text, const QString&) override {}

  QAccessible::Role role() const override { return _piece == Piece::title ? QAccessible::Heading : QAccessible::MenuItem; }

  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    if (t == QAccessible::Name) return _piece == Piece::title ? _entry->section->title.value_or(QString()) : _entry->label;
    if (t == QAccessible::Description && _piece != Piece::title) return _entry->subtitle.value_or(QString());
    return {};
  }

  QRect rect() const override {
    const auto at = item();
    if (!at || !_menu->_d->theme) return {};
    const auto& d = *_menu->_d;
    const auto f = d.frame();
    const auto r = d.pieceRect(f, int(f.levels.size()) - 1, _piece, at->index);
    if (!r) return {};
    return QRect(_menu->mapToGlobal(r->topLeft().toPoint()), r->size().toSize());
  }

  QAccessible::State state() const override {
    QAccessible::State s;
    const auto at = item();
    if (!at) {
      s.invalid = true;
      return s;
    }
    auto& d = *_menu->_d;
    const auto f = d.frame();
    const int top = int(f.levels.size()) - 1;
    if (const auto r = d.pieceRect(f, top, _piece, at->index)) {
      const QRectF card = d.cardRect(f, top).adjusted(0, kMenuStyle.cardInset, 0, -kMenuStyle.cardInset);
      s.offscreen = !card.intersects(*r);
    }
    if (_piece == Piece::title) return s;
    const bool enabled = bool(d.state->row(top, at->index).action);
    const int highlightIndex = _piece == Piece::header ? PopupMenuState::kHeaderRow : at->index;
    s.disabled = !enabled;
    s.focusable = enabled;
    s.selectable = enabled;
    s.focused = s.selected = enabled && d.state->highlighted() == highlightIndex;
    if (_entry->checked && _piece == Piece::row) {
      s.checkable = true;
      s.checked = d.state->isShownChecked(*_entry);
    }
    if (!_entry->children.empty()) {
      s.hasPopup = true;
      s.expandable = true;
      s.expanded = _piece == Piece::header;
      s.collapsed = _piece == Piece::row;
    }
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface && _piece != Piece::title) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  QStringList actionNames() const override {
    if (_piece == Piece::title || state().disabled || !isValid()) return {};
    return {pressAction()};
  }

  void doAction(const QString& name) override {
    if (name != pressAction() || !actionNames().contains(name)) return;
    const QPointer<PopupMenu> menu = _menu;
    const int index = _piece == Piece::header ? -1 : item()->index;
    menu->_d->state->activate(index);
    if (menu) menu->_d->revealHighlighted();
  }

  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  std::optional<PopupMenu::Private::AccessibleItem> item() const {
    if (!_menu) return std::nullopt;
    for (const auto& i : _menu->_d->accessibleItems())
      if (i.piece == _piece && i.entry == _entry) return i;
    return std::nullopt;
  }

  QPointer<PopupMenu> _menu;
  Piece _piece;
  const PopupMenuItem* _entry;
};

// The menu, whose children are the painted rows of its top card rather than its widgets.
class AccessiblePopupMenu final : public QAccessibleWidget {
 public:
  explicit AccessiblePopupMenu(PopupMenu* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}

  int childCount() const override { return int(d().accessibleItems().size()); }

  QAccessibleInterface* child(int index) const override {
    const auto items = d().accessibleItems();
    if (index < 0 || index >= int(items.size())) return nullptr;
    return d().accessibleRow(items[index]);
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child || child->parent() != this) return -1;
    const auto items = d().accessibleItems();
    for (int i = 0; i < int(items.size()); ++i)
      if (d().accessibleRow(items[i]) == child) return i;
    return -1;
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i) {
      QAccessibleInterface* row = child(i);
      if (row && !row->state().offscreen && row->rect().contains(x, y)) return row;
    }
    return nullptr;
  }

  QAccessibleInterface* focusChild() const override {
    if (const std::optional<int> h = d().state->highlighted()) {
      for (const auto& item : d().accessibleItems()) {
        const bool match = *h < 0 ? item.piece == Piece::header : (item.piece == Piece::row && item.index == *h);
        if (match) return d().accessibleRow(item);
      }
    }
    return QAccessibleWidget::focusChild();
  }

 private:
  PopupMenu::Private& d() const { return *static_cast<PopupMenu*>(widget())->_d; }
};

}  // namespace detail

QAccessibleInterface* PopupMenu::Private::accessibleRow(const AccessibleItem& item) {
  const auto key = std::pair(item.piece, item.entry);
  if (const auto found = accessibleRows.find(key); found != accessibleRows.end())
    return QAccessible::accessibleInterface(found->second);
  auto* row = new detail::AccessibleMenuRow(q, item.piece, item.entry);
  const QAccessible::Id id = QAccessible::registerAccessibleInterface(row);
  accessibleRows.emplace(key, id);
  return row;
}

namespace {

QAccessibleInterface* popupMenuAccessibleFactory(const QString&, QObject* object) {
  if (auto* menu = dynamic_cast<PopupMenu*>(object)) return new detail::AccessiblePopupMenu(menu);
  return nullptr;
}

}  // namespace

PopupMenu::PopupMenu(std::vector<PopupMenuItem> entries, Options options, QWidget* parent, FrameClock* clock)
    : QWidget(parent), _d(std::make_unique<Private>()) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(&popupMenuAccessibleFactory);
    return true;
  }();
  (void)factoryInstalled;
  setFocusPolicy(Qt::StrongFocus);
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
    for (GlassPaintLayer* card : _d->cardWidgets) card->update();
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
  for (GlassPaintLayer* card : _d->cardWidgets) card->setGeometry(rect());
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
                                               .cancel = [menu] { menu->cancelCarried(); }}},
                                  clock);
  *popupSlot = popup;
  popup->open();
  return popup;
}

}  // namespace brisel
