#include "korvel_app/screens/components/group_monogram.h"

#include <QPainter>
#include <QTextBoundaryFinder>

#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/common_target_icon.h"
#include "korvel_app/screens/components/emoji_text.h"

namespace korvel::screens {

namespace detail {

QString monogramLetterOf(const QString& name) {
  // The first letter or number; the toolkit's own tables, as a pattern search would load the
  // pattern library's.
  for (const char32_t c : name.toUcs4())
    if (QChar::isLetterOrNumber(c)) return QString::fromUcs4(&c, 1).toUpper();
  if (name.isEmpty()) return {};
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
  const qsizetype end = graphemes.toNextBoundary();
  return end > 0 ? name.left(end) : name;
}

}  // namespace detail

GroupMonogram::GroupMonogram(QString name, QWidget* parent)
    : QWidget(parent), _text(new EmojiText({}, std::nullopt, 1, std::nullopt, this)), _watcher(new brisel::ScopeWatcher(this, [this] { refresh(); })) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _text->setTextScaled(false);
  _text->setAlignment(Qt::AlignCenter);
  setName(name);
  _watcher->refreshNow();
}

void GroupMonogram::setName(const QString& name) {
  _name = name;
  const QString letter = detail::monogramLetterOf(name);
  if (letter == _letter && !_text->text().isEmpty()) return;
  _letter = letter;
  _text->setText(_letter);
  _text->setVisible(!_letter.isEmpty());
  update();
}

void GroupMonogram::setIconSize(std::optional<double> size) {
  _ownSize = size;
  refresh();
}

void GroupMonogram::setColor(std::optional<brisel::Color> color) {
  _ownColor = color;
  refresh();
}

void GroupMonogram::refresh() {
  const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
  const brisel::IconThemeData* icons = brisel::IconTheme::maybeOf(*_watcher);
  _side = _ownSize.value_or(icons && icons->size ? *icons->size : 24.0);
  _color = _ownColor.value_or(icons && icons->color ? *icons->color : brisel::Theme::iconColorOf(*_watcher));
  _surface = theme.colorScheme().surface;
  _onSurfaceVariant = theme.colorScheme().onSurfaceVariant;
  const double fontSize = 0.62 * _side;
  brisel::TextStyle style = brisel::textStyleForSize(theme, 600, fontSize, fontSize);
  style.color = _color;
  _text->setStyle(style);
  updateGeometry();
  resizeEvent(nullptr);
  update();
}

QSize GroupMonogram::sizeHint() const { return QSize(int(std::ceil(_side)), int(std::ceil(_side))); }

void GroupMonogram::resizeEvent(QResizeEvent*) {
  const QRectF square(QPointF((width() - _side) / 2, (height() - _side) / 2), QSizeF(_side, _side));
  _text->setGeometry(square.toAlignedRect());
}

void GroupMonogram::paintEvent(QPaintEvent*) {
  if (!_letter.isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF square(QPointF((width() - _side) / 2, (height() - _side) / 2), QSizeF(_side, _side));
  detail::paintImagePlaceholder(painter, square, _surface, _onSurfaceVariant);
}

}  // namespace korvel::screens
