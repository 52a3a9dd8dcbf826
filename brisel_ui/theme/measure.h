#pragma once

#include <Qt>
#include <cstddef>
#include <memory>
#include <optional>

#include "brisel_ui/theme/text_style.h"

class QFont;
class QSizeF;
class QString;

namespace brisel {

class ThemeData;

// The text measurer of one text scale: the application root makes one per factor and hands
// it down through `MeasureScope`, so that sizes measured for one factor never serve another.
class Measure {
 public:
  // Sizes kept at most; the next new text empties the cache first.
  static constexpr std::size_t kSizeCacheLimit = 512;

  explicit Measure(double textScaleFactor);
  ~Measure();
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;

  double textScaleFactor() const { return _textScaleFactor; }
  // A font size as drawn at this scale.
  double scaled(double fontSize) const { return fontSize * _textScaleFactor; }

  // The laid-out size of a text at this scale with unbounded width, cached.
  QSizeF sizeOf(const QString& text, const TextStyle& style, std::optional<int> maxLines = {},
                Qt::LayoutDirection direction = Qt::LeftToRight) const;
  // One line of a named style: the height of "X", cached per style.
  double lineHeight(AppTextStyle style, const ThemeData& theme) const;
  double bodyLineHeight(const ThemeData& theme) const { return lineHeight(AppTextStyle::body, theme); }
  double subheadlineLineHeight(const ThemeData& theme) const { return lineHeight(AppTextStyle::subheadline, theme); }
  std::size_t cachedSizeCount() const;

 private:
  struct Caches;
  double _textScaleFactor;
  std::unique_ptr<Caches> _caches;
};

// The height of a profile card in the profile grid.
double profileCardHeight(const Measure& measure, const ThemeData& theme);
// The height of a row with a body line over a subheadline line: both lines and 20, at least 56.
double twoLineRowHeight(const Measure& measure, const ThemeData& theme);

// The advance of one line of `text` in `font`, remembered for the process: shaping a label
// again (colour emoji above all, whose glyphs are decoded images) costs far more than a look-up.
// For the widgets of the one event loop.
double cachedTextAdvance(const QFont& font, const QString& text);

// The text scale in force: the user's factor, else the platform's, within [minimum, maximum].
// A minimum above the maximum is a programming error: it fails in tests and the minimum wins
// in release.
double effectiveTextScale(std::optional<double> userFactor, double platformFactor, double minimum, double maximum);

}  // namespace brisel
