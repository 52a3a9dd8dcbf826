#include "korvel_app/screens/components/emoji_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <cmath>
#include <vector>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/text/text_runs.h"
#include "brisel_ui/theme/theme.h"

namespace korvel::screens {

namespace {

const QString kEllipsis = QStringLiteral("…");

std::unique_ptr<QTextLayout> layoutOf(const QString& text, const brisel::TextStyle& style,
                                      const brisel::EmojiFontData* emoji) {
  auto layout = std::make_unique<QTextLayout>(text, style.toFont());
  QList<QTextLayout::FormatRange> formats;
  int start = 0;
  for (const brisel::TextRun& run : brisel::emojiTextRuns(text, style, emoji)) {
    if (run.style.fontFamily != style.fontFamily) {
      QTextCharFormat format;
      format.setFontFamilies({run.style.fontFamily});
      formats.push_back({.start = start, .length = int(run.text.size()), .format = format});
    }
    start += int(run.text.size());
  }
  layout->setFormats(formats);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  return layout;
}

// Lays `text` out on one line; its natural width.
double layOutOneLine(QTextLayout& layout) {
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (line.isValid()) line.setLineWidth(1e6);
  layout.endLayout();
  return line.isValid() ? line.naturalTextWidth() : 0;
}

}  // namespace

std::unique_ptr<EmojiTextLines> layOutEmojiText(const QString& text, const brisel::TextStyle& style,
                                                const brisel::EmojiFontData* emoji, int maxLinesAsked,
                                                TextOverflow overflow, double width) {
  auto result = std::make_unique<EmojiTextLines>();
  result->width = width;
  const int maxLines = maxLinesAsked > 0 ? maxLinesAsked : std::numeric_limits<int>::max();

  // Where the lines break: word boundaries first, anywhere when a word is wider than the line.
  // A line feed ends its line: the layout breaks only at line separators, which take its place.
  QString breakable = text;
  breakable.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout wrapped(breakable, style.toFont());
  QTextOption option;
  option.setWrapMode(maxLines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
  wrapped.setTextOption(option);
  wrapped.beginLayout();
  std::vector<std::pair<int, int>> ranges;
  while (true) {
    QTextLine line = wrapped.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(maxLines == 1 ? 1e6 : width);
    ranges.emplace_back(line.textStart(), line.textLength());
  }
  wrapped.endLayout();
  if (ranges.empty()) ranges.emplace_back(0, 0);

  const bool tooManyLines = int(ranges.size()) > maxLines;
  const int shown = std::min(int(ranges.size()), maxLines);
  for (int i = 0; i < shown; ++i) {
    const bool last = i == shown - 1;
    // The last shown line holds the rest of the text when lines were left out.
    QString lineText = last && tooManyLines ? text.mid(ranges[i].first) : text.mid(ranges[i].first, ranges[i].second);
    if (!last || maxLines > 1) {
      while (lineText.endsWith(QLatin1Char('\n')) || lineText.endsWith(QChar::LineSeparator)) lineText.chop(1);
    }
    // The space a line breaks at is not part of it: counted in its width, it would push a
    // centred or right-aligned line off its start.
    if (std::size_t(i) + 1 < ranges.size() && !(last && tooManyLines)) {
      while (!lineText.isEmpty() && lineText.back().isSpace()) lineText.chop(1);
    }
    EmojiTextLines::Line shownLine{.text = lineText, .layout = layoutOf(lineText, style, emoji)};
    shownLine.width = layOutOneLine(*shownLine.layout);
    if (last && (tooManyLines || shownLine.width > width + 0.5)) {
      result->cut = true;
      if (overflow == TextOverflow::ellipsis) {
        // The longest start of the line, cut between graphemes, that fits with "…".
        std::vector<int> boundaries;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lineText);
        for (int at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) boundaries.push_back(at);
        int low = 0;
        int high = int(boundaries.size());
        std::unique_ptr<QTextLayout> best = layoutOf(kEllipsis, style, emoji);
        double bestWidth = layOutOneLine(*best);
        QString bestText = kEllipsis;
        while (low < high) {
          const int middle = (low + high + 1) / 2;
          const QString candidate = lineText.left(boundaries[middle - 1]).trimmed() + kEllipsis;
          auto candidateLayout = layoutOf(candidate, style, emoji);
          const double candidateWidth = layOutOneLine(*candidateLayout);
          if (candidateWidth <= width + 0.5) {
            low = middle;
            best = std::move(candidateLayout);
            bestWidth = candidateWidth;
            bestText = candidate;
          } else {
            high = middle - 1;
          }
        }
        shownLine = EmojiTextLines::Line{.text = bestText, .layout = std::move(best), .width = bestWidth};
      }
    }
    result->lines.push_back(std::move(shownLine));
  }
  return result;
}

double emojiLineHeightOf(const brisel::TextStyle& style) {
  if (auto fixed = style.lineHeight()) return *fixed;
  return QFontMetricsF(style.toFont()).height();
}

void paintEmojiText(QPainter& painter, const EmojiTextLines& lines, const brisel::TextStyle& style, const QRectF& box,
                    Qt::Alignment alignment) {
  const double lineHeight = emojiLineHeightOf(style);
  painter.save();
  painter.translate(box.topLeft());
  painter.setRenderHint(QPainter::TextAntialiasing);
  // As a label's own painter draws it, also on a painter set for shapes.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(style.color ? style.color->toQColor() : QColor(Qt::black));
  painter.setClipRect(QRectF(QPointF(), box.size()), Qt::IntersectClip);
  const double total = lineHeight * double(lines.lines.size());
  double y = 0;
  if (alignment & Qt::AlignVCenter) y = (box.height() - total) / 2;
  else if (alignment & Qt::AlignBottom) y = box.height() - total;
  for (const EmojiTextLines::Line& line : lines.lines) {
    const QTextLine textLine = line.layout->lineAt(0);
    double x = 0;
    if (alignment & Qt::AlignHCenter) x = (box.width() - line.width) / 2;
    else if (alignment & Qt::AlignRight) x = box.width() - line.width;
    // The line's own height centred in the style's line height.
    const double top = y + (lineHeight - textLine.height()) / 2;
    line.layout->draw(&painter, QPointF(x, top));
    y += lineHeight;
  }
  painter.restore();
}

EmojiText::EmojiText(QString text, std::optional<brisel::TextStyle> style, int maxLines,
                     std::optional<TextOverflow> overflow, QWidget* parent)
    : QWidget(parent),
      _text(std::move(text)),
      _style(std::move(style)),
      _maxLines(maxLines),
      _overflow(overflow.value_or(TextOverflow::clip)),
      _watcher(new brisel::ScopeWatcher(this, [this] {
        _theme = brisel::Theme::dataOf(*_watcher);
        _textScale = brisel::MeasureScope::textScaleOf(*_watcher);
        const brisel::EmojiFontData* emoji = brisel::EmojiFont::maybeOf(*_watcher);
        _emoji = emoji ? std::optional(*emoji) : std::nullopt;
        const brisel::TextStyle* ambient = brisel::DefaultTextStyle::maybeOf(*_watcher);
        _ambient = ambient ? std::optional(*ambient) : std::nullopt;
        invalidate();
      })) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _watcher->refreshNow();
}

EmojiText::~EmojiText() = default;

void EmojiText::setText(const QString& text) {
  if (_text == text) return;
  _text = text;
  invalidate();
}

void EmojiText::setStyle(std::optional<brisel::TextStyle> style) {
  if (_style == style) return;
  _style = std::move(style);
  invalidate();
}

void EmojiText::setMaxLines(int maxLines) {
  if (_maxLines == maxLines) return;
  _maxLines = maxLines;
  invalidate();
}

void EmojiText::setTextScaled(bool scaled) {
  if (_textScaled == scaled) return;
  _textScaled = scaled;
  invalidate();
}

void EmojiText::setAlignment(Qt::Alignment alignment) {
  _alignment = alignment;
  update();
}

brisel::TextStyle EmojiText::effectiveStyle() const {
  // The ambient style of the surface it lies on applies underneath: its colour when the style
  // has none, the whole of it without a style.
  brisel::TextStyle style = _style    ? *_style
                            : _ambient ? *_ambient
                                       : brisel::resolveAppTextStyle(brisel::AppTextStyle::body, *_theme);
  if (_textScaled) style.fontSize *= _textScale;
  if (!style.color) style.color = _ambient && _ambient->color ? *_ambient->color : _theme->colorScheme().onSurface;
  return style;
}

void EmojiText::invalidate() {
  _layout.reset();
  _naturalWidth.reset();
  updateGeometry();
  update();
}

const EmojiTextLines& EmojiText::layoutFor(double width) const {
  if (_layout && _layout->width == width) return *_layout;
  _layout = layOutEmojiText(_text, effectiveStyle(), _emoji ? &*_emoji : nullptr, _maxLines, _overflow, width);
  return *_layout;
}

QStringList EmojiText::shownLines() const {
  QStringList lines;
  for (const EmojiTextLines::Line& line : layoutFor(width()).lines) lines << line.text;
  return lines;
}

bool EmojiText::isCut() const { return layoutFor(width()).cut; }

QSize EmojiText::sizeHint() const {
  const brisel::TextStyle style = effectiveStyle();
  // Layouts ask for the hint often; the text is laid out once per change.
  if (!_naturalWidth) _naturalWidth = layOutOneLine(*layoutOf(_text, style, _emoji ? &*_emoji : nullptr));
  return QSize(int(std::ceil(*_naturalWidth)), int(std::ceil(emojiLineHeightOf(style))));
}

QSize EmojiText::minimumSizeHint() const { return QSize(0, int(std::ceil(emojiLineHeightOf(effectiveStyle())))); }

int EmojiText::heightForWidth(int width) const {
  const std::size_t lines = layoutFor(width).lines.size();
  return int(std::ceil(emojiLineHeightOf(effectiveStyle()) * double(std::max<std::size_t>(lines, 1))));
}

void EmojiText::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  update();
}

void EmojiText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintEmojiText(painter, layoutFor(width()), effectiveStyle(), rect(), _alignment);
}

ErrorText::ErrorText(const QString& text, int maxLines, QWidget* parent)
    : EmojiText(text, std::nullopt, maxLines, TextOverflow::ellipsis, parent),
      _themeWatcher(new brisel::ScopeWatcher(this, [this] {
        const brisel::ThemeData& theme = brisel::Theme::of(*_themeWatcher);
        brisel::TextStyle style = brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, theme);
        style.color = theme.colorScheme().error;
        setStyle(style);
      })) {
  _themeWatcher->refreshNow();
}

}  // namespace korvel::screens
