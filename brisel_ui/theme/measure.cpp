#include "brisel_ui/theme/measure.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QSizeF>
#include <QString>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cmath>

#include "brisel_ui/theme/theme_data.h"
#include "platform/base/soft_assert.h"

namespace brisel {

struct Measure::Caches {
  QHash<QString, QSizeF> sizes;
  std::array<std::optional<double>, 13> lines;
};

namespace {

QString sizeKey(const QString& text, const TextStyle& style, std::optional<int> maxLines, Qt::LayoutDirection direction) {
  return QStringLiteral("%1\x1f%2\x1f%3\x1f%4\x1f%5\x1f%6\x1f%7\x1f%8\x1f%9")
      .arg(text, style.fontFamily, style.fontFamilyFallback.join(QLatin1Char(',')))
      .arg(style.fontSize)
      .arg(style.height.value_or(-1))
      .arg(style.fontWeight)
      .arg(style.letterSpacing)
      .arg(maxLines.value_or(-1))
      .arg(int(direction));
}

}  // namespace

double cachedTextAdvance(const QFont& font, const QString& text) {
  // Bounded: emptied when full, as the measurer's own cache is.
  static QHash<QString, double> advances;
  constexpr qsizetype kLimit = 2048;
  const QString key = font.key() + QLatin1Char('\x1f') + text;
  if (auto it = advances.constFind(key); it != advances.cend()) return *it;
  if (advances.size() >= kLimit) advances.clear();
  const double advance = QFontMetricsF(font).horizontalAdvance(text);
  advances.insert(key, advance);
  return advance;
}

Measure::Measure(double textScaleFactor) : _textScaleFactor(textScaleFactor), _caches(std::make_unique<Caches>()) {}

Measure::~Measure() = default;

std::size_t Measure::cachedSizeCount() const { return std::size_t(_caches->sizes.size()); }

QSizeF Measure::sizeOf(const QString& text, const TextStyle& style, std::optional<int> maxLines,
                       Qt::LayoutDirection direction) const {
  const QString key = sizeKey(text, style, maxLines, direction);
  if (auto it = _caches->sizes.constFind(key); it != _caches->sizes.cend()) return *it;
  if (std::size_t(_caches->sizes.size()) >= kSizeCacheLimit) _caches->sizes.clear();

  QFont font = style.toFont();
  font.setPixelSize(std::max(1, int(std::lround(scaled(style.fontSize)))));
  if (style.letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
  const QFontMetricsF metrics(font);
  const double lineHeight = style.lineHeight() ? scaled(*style.lineHeight()) : metrics.height();
  const QStringList paragraphs = text.split(QLatin1Char('\n'));
  const int lines = maxLines ? std::min<int>(*maxLines, int(paragraphs.size())) : int(paragraphs.size());
  double width = 0;
  QTextOption option;
  option.setTextDirection(direction);
  option.setWrapMode(QTextOption::NoWrap);
  for (int i = 0; i < lines; ++i) {
    QTextLayout layout(paragraphs[i], font);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
      line.setLineWidth(1e7);
      width = std::max(width, line.naturalTextWidth());
    }
    layout.endLayout();
  }
  const QSizeF size(std::ceil(width), lineHeight * std::max(lines, 1));
  _caches->sizes.insert(key, size);
  return size;
}

double Measure::lineHeight(AppTextStyle style, const ThemeData& theme) const {
  std::optional<double>& slot = _caches->lines[std::size_t(style)];
  if (!slot) slot = sizeOf(QStringLiteral("X"), resolveAppTextStyle(style, theme)).height();
  return *slot;
}

double profileCardHeight(const Measure& measure, const ThemeData& theme) {
  return measure.lineHeight(AppTextStyle::headline, theme) + 4 + measure.lineHeight(AppTextStyle::footnote, theme) + 20;
}

double twoLineRowHeight(const Measure& measure, const ThemeData& theme) {
  return std::max(56.0, measure.bodyLineHeight(theme) + measure.subheadlineLineHeight(theme) + 20);
}

double effectiveTextScale(std::optional<double> userFactor, double platformFactor, double minimum, double maximum) {
  if (!KORVEL_SOFT_ASSERT(minimum <= maximum)) maximum = minimum;
  return std::clamp(userFactor.value_or(platformFactor), minimum, maximum);
}

}  // namespace brisel
