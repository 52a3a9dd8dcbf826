#pragma once

#include <optional>

namespace brisel {

// The text measurer of one text scale: the application root makes one per factor and hands
// it down through `MeasureScope`, so that sizes measured for one factor never serve another.
class Measure {
 public:
  explicit Measure(double textScaleFactor) : _textScaleFactor(textScaleFactor) {}
  double textScaleFactor() const { return _textScaleFactor; }
  // A font size as drawn at this scale.
  double scaled(double fontSize) const { return fontSize * _textScaleFactor; }

 private:
  double _textScaleFactor;
};

// The text scale in force: the user's factor, else the platform's, within [minimum, maximum].
// A minimum above the maximum is a programming error: it fails in tests and the minimum wins
// in release.
double effectiveTextScale(std::optional<double> userFactor, double platformFactor, double minimum, double maximum);

}  // namespace brisel
