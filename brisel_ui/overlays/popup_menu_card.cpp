#include "brisel_ui/overlays/popup_menu.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "brisel_ui/overlays/popup_menu_private.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/theme/box_shadow.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/controls/press_transform.h"

namespace brisel {

namespace {

BoxShadows popupShadows(const ColorScheme& scheme, double elevation) {
  const double opacity = 0.118 * (scheme.isDark() ? 1.5 : 1) * elevation;
  return {BoxShadow{scheme.shadow.withOpacity(std::clamp(opacity, 0.0, 1.0)), QPointF(0, 8), 29, 0}};
}

}  // namespace

// ----- the card -----

PopupMenuCard::PopupMenuCard(PopupMenu::Private& menu, int level)
    : QWidget(menu.q), _menu(menu), _level(level), _pane(this) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PopupMenuCard::paintEvent(QPaintEvent*) {
  const PopupMenu::Private::Frame f = _menu.frame();
  if (_level >= int(f.levels.size())) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  _menu.paintCard(p, f, _level, &_pane);
}

// ----- layout -----

double PopupMenu::Private::rowNaturalWidth(const PopupMenuItem& entry, bool trailing) const {
  double text = measureMenuLabelWidth(entry.label, label);
  if (entry.subtitle) text = std::max(text, std::min(QFontMetricsF(footnote).horizontalAdvance(*entry.subtitle), 200.0));
  return kMenuStyle.rowPadding + (entry.icon ? kMenuStyle.iconSize + kMenuStyle.iconGap : 0) + text +
         (trailing ? kMenuStyle.trailingGap + kMenuStyle.trailingSize + kMenuStyle.trailingPaddingRight : kMenuStyle.rowPadding);
}

double PopupMenu::Private::rowHeight(const PopupMenuItem& entry) const {
  return 2 * kMenuStyle.rowPadding + lineHeight(label) + (entry.subtitle ? lineHeight(footnote) : 0);
}

CardGeom PopupMenu::Private::layoutLevel(int index, const MenuLevel& level, const MenuCardLook& look) const {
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
  if (index == 0) {
    maxHeight = kMenuStyle.visibleRows * compactRowHeight() + 2 * kMenuStyle.cardInset;
    // Within the height its popup can give it: every row when they all fit there, so that a
    // half row never hides the last one of a list that has the room; a longer list keeps to
    // the rows above and to that height, and the rest scrolls.
    if (const int limit = q->maximumHeight(); limit < QWIDGETSIZE_MAX) {
      const QMargins m = q->contentsMargins();
      const double room = std::max(compactRowHeight(), double(limit - m.top() - m.bottom()));
      const double whole = y + 2 * kMenuStyle.cardInset;
      maxHeight = whole <= room ? whole : std::min(maxHeight, room);
    }
  }
  card.height = std::min(y + 2 * kMenuStyle.cardInset, maxHeight);
  for (RowGeom& r : card.rows) r.rect.setWidth(card.width - 2 * kMenuStyle.cardInset);
  return card;
}

PopupMenu::Private::Frame PopupMenu::Private::frame() const {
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

QRectF PopupMenu::Private::cardRect(const Frame& f, int i) const {
  const QMargins m = q->contentsMargins();
  return QRectF(q->width() - m.right() - f.cards[i].width, m.top() + f.levels[i].top, f.cards[i].width,
                f.cards[i].height);
}

std::pair<QRectF, double> PopupMenu::Private::visible(const CardGeom& card, const MenuCardLook& look) {
  const QRectF own(0, 0, card.width, card.height);
  if (!look.clipRows) return {own, kMenuStyle.cardRadius};
  const QRectF row(kMenuStyle.cardInset, look.clipRows->second, card.width - 2 * kMenuStyle.cardInset, look.clipRows->first);
  const double p = look.progress;
  const QRectF r(row.left() + (own.left() - row.left()) * p, row.top() + (own.top() - row.top()) * p,
                 row.width() + (own.width() - row.width()) * p, row.height() + (own.height() - row.height()) * p);
  return {r, std::max(0.0, 16 + 8 * p)};
}

std::optional<MenuRow> PopupMenu::Private::rowAt(QPointF at) {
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

std::optional<QRectF> PopupMenu::Private::pieceRect(const Frame& f, int level, Piece piece, int index) const {
  if (level < 0 || level >= int(f.levels.size())) return std::nullopt;
  const QRectF card = cardRect(f, level);
  for (const RowGeom& r : f.cards[level].rows) {
    if (r.piece == piece && (piece == Piece::header || r.index == index))
      return r.rect.translated(card.left() + kMenuStyle.cardInset, card.top() + kMenuStyle.cardInset - scroll[level]);
  }
  return std::nullopt;
}

void PopupMenu::Private::revealHighlighted() {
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
    for (PopupMenuCard* card : cardWidgets) card->update();
}

void PopupMenu::Private::hover(std::optional<int> index) {
  std::optional<std::pair<std::size_t, int>> now;
  if (index) now = std::pair(state->levels().size(), *index);
  if (now == hovered) return;
  hovered = now;
  for (PopupMenuCard* card : cardWidgets) card->update();
}

void PopupMenu::Private::keepScrollInRange() {
  const Frame f = frame();
  for (std::size_t i = 0; i < scroll.size() && i < f.cards.size(); ++i) {
    const double room = std::max(0.0, f.cards[i].contentHeight + 2 * kMenuStyle.cardInset - f.cards[i].height);
    scroll[i] = std::clamp(scroll[i], 0.0, room);
  }
}

void PopupMenu::Private::syncSize() {
  const std::size_t levels = state->levels().size();
  scroll.resize(levels, 0);
  while (cardWidgets.size() < levels) {
    const int level = int(cardWidgets.size());
    auto* card = new PopupMenuCard(*this, level);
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
  for (PopupMenuCard* card : cardWidgets) card->update();
  q->update();
}

// ----- painting -----

void PopupMenu::Private::paintRow(QPainter& p, const RowGeom& r, const PopupMenuItem& entry, bool header, double turns,
                                   int level, bool top) {
  const ColorScheme& s = scheme();
  const MenuRow row = state->row(level, header ? -1 : r.index);
  const bool enabled = bool(row.action);
  const bool highlighted = top && state->highlighted() == row.index && enabled;
  const bool underPointer = top && enabled && hovered == std::pair(state->levels().size(), row.index);
  std::optional<Color> fill;
  if (highlighted) fill = s.isDark() ? kMenuStyle.highlightDark : kMenuStyle.highlightLight;
  // A hovered row takes the plain hover tint of a press region, a destructive one its own.
  else if (underPointer)
    fill = PressRegion::overlayColorFor(
        PressRegion::kHoverAndPress, entry.destructive ? std::optional(s.error.withOpacity(0.1)) : std::nullopt,
        WidgetStates{.hovered = true}, s.isDark() ? Brightness::dark : Brightness::light);
  if (fill) p.fillPath(roundedSuperellipsePath(r.rect, kMenuStyle.rowRadius), fill->toQColor());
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

QTransform PopupMenu::Private::cardTransform(const Frame& f, int i) const {
  QTransform t = QTransform::fromTranslate(cardRect(f, i).left(), cardRect(f, i).top());
  if (f.looks[i].scale != 1 && i + 1 < int(f.levels.size())) {
    const double pivotY = f.levels[i + 1].step->top - f.levels[i].top;
    t = QTransform::fromTranslate(-f.cards[i].width, -pivotY) * QTransform::fromScale(f.looks[i].scale, f.looks[i].scale) *
        QTransform::fromTranslate(f.cards[i].width, pivotY) * t;
  }
  return t;
}

std::optional<PopupMenu::Private::CardGlass> PopupMenu::Private::cardGlass(const Frame& f, int i) const {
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
  // Titles and subtitles are the faintest text on the card.
  g.options.textColor = s.onSurfaceVariant;
  return g;
}

void PopupMenu::Private::configureGlass() {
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

void PopupMenu::Private::paintCard(QPainter& p, const Frame& f, int i, LiquidGlassPane* pane) {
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

}  // namespace brisel
