#include "brisel_ui/controls/card.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/controls/card_support.h"

namespace brisel {

namespace {

struct CardStyle {
  double radius = 16;
  double iconSize = 20;
  double minTapTarget = 48;
  // One step of visual density, in logical pixels.
  double densityStep = 4;
};
constexpr CardStyle kCard;

}  // namespace

namespace detail {

QStringList layoutLines(const QString& text, const QFont& font, double width, int maxLines) {
  const QFontMetricsF metrics(font);
  QStringList out;
  // A line feed starts a new line; each paragraph keeps its leading blanks (indentation).
  const QStringList paragraphs = text.split(u'\n');
  for (qsizetype p = 0; p < paragraphs.size() && out.size() < maxLines; ++p) {
    QString rest = paragraphs[p];
    const bool lastParagraph = p + 1 == paragraphs.size();
    if (rest.isEmpty() && !lastParagraph) {
      out << QString();
      continue;
    }
    while (!rest.isEmpty() && out.size() < maxLines) {
      if (out.size() == maxLines - 1 || metrics.horizontalAdvance(rest) <= width) {
        // The last line that shows ends in an ellipsis when more text follows it.
        const bool more = out.size() == maxLines - 1 && !lastParagraph;
        out << (more ? metrics.elidedText(rest + QStringLiteral(" …"), Qt::ElideRight, std::max(0.0, width))
                     : metrics.elidedText(rest, Qt::ElideRight, std::max(0.0, width)));
        break;
      }
      // The longest start that fits, broken at a space when there is one.
      int fit = 1;
      while (fit < rest.size() && metrics.horizontalAdvance(rest.left(fit + 1)) <= width) ++fit;
      const int space = rest.left(fit + 1).lastIndexOf(u' ');
      const int cut = space > 0 ? space : fit;
      out << rest.left(cut);
      rest = rest.mid(cut).trimmed();
    }
  }
  return out;
}

}  // namespace detail

// ---- StyledText ----

StyledText::StyledText(const QString& text, QWidget* parent)
    : QWidget(parent), _text(text), _watcher(new ScopeWatcher(this, [this] {
        _theme = Theme::dataOf(*_watcher);
        const TextStyle* ambient = DefaultTextStyle::maybeOf(*_watcher);
        _ambient = ambient ? std::optional(*ambient) : std::nullopt;
        updateGeometry();
        update();
      })) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  _watcher->refreshNow();
  setAccessibleName(text);
}

void StyledText::setText(const QString& text) {
  _text = text;
  _selectionStart = _selectionEnd = 0;
  setAccessibleName(text);
  updateGeometry();
  update();
}
void StyledText::setAppStyle(std::optional<AppTextStyle> style, bool emphasized) {
  _style = style;
  _emphasized = emphasized;
  updateGeometry();
  update();
}
void StyledText::setColor(std::optional<Color> color) {
  _color = color;
  update();
}
void StyledText::setFontFamily(std::optional<QString> family) {
  _fontFamily = std::move(family);
  updateGeometry();
  update();
}
void StyledText::setMaxLines(int lines) {
  _maxLines = std::max(1, lines);
  updateGeometry();
}
void StyledText::setAlignment(Qt::Alignment alignment) {
  _alignment = alignment;
  update();
}

TextStyle StyledText::shownStyle() const {
  TextStyle style = _ambient ? *_ambient : resolveAppTextStyle(AppTextStyle::body, *_theme);
  if (_style) {
    const std::optional<Color> keep = style.color;
    style = resolveAppTextStyle(*_style, *_theme, _emphasized);
    style.color = keep;
  }
  if (_color) style.color = _color;
  if (_fontFamily) style.fontFamily = *_fontFamily;
  if (!style.color) style.color = _theme->colorScheme().onSurface;
  return style;
}

QStringList StyledText::lines(double width) const { return detail::layoutLines(_text, shownStyle().toFont(), width, _maxLines); }

QSize StyledText::sizeHint() const {
  const QFontMetricsF metrics(shownStyle().toFont());
  return QSize(int(std::ceil(metrics.horizontalAdvance(_text))) + 1, int(std::ceil(metrics.height())));
}
QSize StyledText::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

int StyledText::heightForWidth(int width) const {
  const QFontMetricsF metrics(shownStyle().toFont());
  return int(std::ceil(metrics.height() * std::max<qsizetype>(1, lines(width).size())));
}

std::vector<QRectF> StyledText::lineBoxes(const QStringList& shown, const QFontMetricsF& metrics) const {
  std::vector<QRectF> boxes;
  const double total = metrics.height() * shown.size();
  double y = _alignment & Qt::AlignTop ? 0 : (height() - total) / 2;
  for (const QString& line : shown) {
    const double w = metrics.horizontalAdvance(line);
    const double x = _alignment & Qt::AlignHCenter ? (width() - w) / 2 : _alignment & Qt::AlignRight ? width() - w : 0;
    boxes.emplace_back(x, y, w, metrics.height());
    y += metrics.height();
  }
  return boxes;
}

QFont StyledText::selectableFont() const { return shownStyle().toFont(); }

std::vector<SelectableLine> StyledText::selectableLines() const {
  const QStringList shown = lines(width());
  return selectableLinesOf(_text, shown, lineBoxes(shown, QFontMetricsF(selectableFont())));
}

void StyledText::setSelectedRange(int start, int end) {
  if (start == _selectionStart && end == _selectionEnd) return;
  _selectionStart = start;
  _selectionEnd = end;
  update();
}

void StyledText::paintEvent(QPaintEvent*) {
  const TextStyle style = shownStyle();
  QPainter painter(this);
  painter.setFont(style.toFont());
  const QFontMetricsF metrics(painter.font());
  const QStringList shown = lines(width());
  const std::vector<QRectF> boxes = lineBoxes(shown, metrics);
  if (_selectionEnd > _selectionStart)
    paintSelectedRange(painter, selectableLinesOf(_text, shown, boxes), painter.font(), _selectionStart, _selectionEnd,
                       textSelectionColor(_theme->colorScheme()));
  painter.setPen(style.color->toQColor());
  for (qsizetype i = 0; i < shown.size(); ++i)
    painter.drawText(QPointF(boxes[std::size_t(i)].x(), boxes[std::size_t(i)].y() + metrics.ascent()), shown[i]);
}

// ---- Card ----

namespace {
// Disabled content keeps 2.5:1 against every card fill, in both brightnesses.
constexpr double kDisabledContentOpacity = 0.55;
}  // namespace

CardColors cardColors(const ColorScheme& scheme, Color levelColor, const CardFlags& f) {
  CardColors c;
  const bool highlighted = f.selected && f.highlightSelected;
  c.fill = f.destructive ? scheme.errorContainer : highlighted ? scheme.primary : levelColor;
  if (!f.hasTap && !f.inert) {
    // Faded from the colour that reads on this fill, so a disabled selected or destructive card
    // stays legible (onSurface faded over the primary fill all but vanished).
    const Color on = f.destructive ? scheme.onErrorContainer : highlighted ? scheme.onPrimary : scheme.onSurface;
    c.text = c.icon = on.withOpacity(kDisabledContentOpacity);
  } else if (f.destructive) {
    c.text = c.icon = scheme.onErrorContainer;
  } else if (highlighted) {
    c.text = c.icon = scheme.onPrimary;
  } else {
    c.text = scheme.onSurfaceVariant;
    c.icon = scheme.primary;
  }
  if (highlighted) c.overlay = scheme.onPrimary;
  if (f.destructive) c.focusRing = scheme.error;
  return c;
}

Card::Card(QWidget* parent) : PressSurface(parent) {
  _surfaceScope = new SurfaceScope(this, SurfaceLevel::block);
  _textScope = new DefaultTextStyle(this, TextStyle{});
  _iconScope = new IconTheme(this, IconThemeData{});
  setPressLook(PressLook::ink);
  setSide(std::nullopt);
  setTracksHover(false);
  setHoverHighlight(true);
  setClipChild(false);
  // Content such as a row fills the card.
  setTightChild(true);
  refreshFromScopes();
}

void Card::setOnTap(std::function<void()> onTap) {
  _onTap = std::move(onTap);
  _flags.hasTap = bool(_onTap);
  setOnPressed(_onTap);
  apply();
}
void Card::setInert(bool inert) {
  _flags.inert = inert;
  PressSurface::setInert(inert);
  apply();
}
void Card::setSelected(bool selected) {
  _flags.selected = selected;
  PressSurface::setSelected(selected);
  apply();
}
void Card::setHighlightSelected(bool highlight) {
  _flags.highlightSelected = highlight;
  apply();
}
void Card::setDestructive(bool destructive) {
  _flags.destructive = destructive;
  apply();
}
void Card::setArrowRightEnters(bool enters) {
  _arrowRightEnters = enters;
  if (enters) setOnKeyEvent([this](QKeyEvent* event) { return enterActionOnRight(event); });
  else setOnKeyEvent(nullptr);
}
void Card::setCardPadding(std::optional<QMarginsF> padding) {
  _padding = padding;
  apply();
}
void Card::setRadius(std::optional<double> radius) {
  _radius = radius;
  apply();
}
void Card::setCardShape(std::optional<CornerRadii> shape) {
  _shape = shape;
  apply();
}

void Card::refreshFromScopes() {
  _level = nestedSurfaceLevelOf(scopeWatcher());
  _childLevel = nestedSurfaceLevel(_level);
  apply();
}

void Card::apply() {
  const ColorScheme& scheme = colorScheme();
  _colors = cardColors(scheme, scheme.surfaceForLevel(_level), _flags);
  setColor(_colors.fill);
  setShape(_shape.value_or(CornerRadii::circular(_radius.value_or(kCard.radius))));
  setFocusRingColor(_colors.focusRing);
  setOverlayColor(_colors.overlay);
  setForegroundColor(_colors.text);
  setPadding(_padding.value_or(QMarginsF()));
  const ThemeData& theme = Theme::of(scopeWatcher());
  if (theme.tapTargetSize() == TapTargetSize::padded) {
    const VisualDensity& density = theme.visualDensity();
    setMinSize(QSizeF(kCard.minTapTarget + density.horizontal * kCard.densityStep,
                      kCard.minTapTarget + density.vertical * kCard.densityStep));
  } else {
    setMinSize(QSizeF(0, 0));
  }
  TextStyle text = resolveAppTextStyle(AppTextStyle::subheadline, theme, true);
  text.color = _colors.text;
  setTextStyle(text);
  _surfaceScope->setValue(_childLevel);
  _textScope->setValue(text);
  // The ambient icon theme with the card's colour and size.
  IconThemeData icons = IconTheme::valueOr(scopeWatcher(), {});
  icons.color = _colors.icon;
  icons.size = kCard.iconSize;
  _iconScope->setValue(icons);
}

bool Card::enterActionOnRight(QKeyEvent* event) {
  if (event->type() != QEvent::KeyPress || event->isAutoRepeat() || event->key() != Qt::Key_Right) return false;
  QWidget* primary = QApplication::focusWidget();
  if (!primary) return false;
  // Descendants with each one's own descendants first: the deepest control that Tab skips.
  const std::function<QWidget*(QWidget*)> find = [&](QWidget* node) -> QWidget* {
    for (QObject* o : node->children()) {
      auto* w = qobject_cast<QWidget*>(o);
      if (!w || w->isWindow()) continue;
      if (QWidget* inner = find(w)) return inner;
      const bool canFocus = w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
      const bool inTraversal = (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
      if (canFocus && !inTraversal) return w;
    }
    return nullptr;
  };
  if (QWidget* target = find(primary)) {
    target->setFocus(Qt::OtherFocusReason);
    return true;
  }
  if ((primary->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) return false;
  for (QWidget* p = primary; p; p = p->parentWidget())
    if (typeid(*p) == typeid(IconButton)) return false;
  QWidget* before = QApplication::focusWidget();
  QWidget* next = primary->nextInFocusChain();
  while (next && next != primary && !((next->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && next->isVisible() &&
                                      next->isEnabled() && next->window() == primary->window()))
    next = next->nextInFocusChain();
  if (!next || next == primary) return false;
  next->setFocus(Qt::TabFocusReason);
  return QApplication::focusWidget() != before;
}

}  // namespace brisel
