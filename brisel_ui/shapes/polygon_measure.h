#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "brisel_ui/shapes/features.h"

namespace brisel {

class RoundedPolygon;

// How a cubic's length is measured, and where along it a given length is reached.
class Measurer {
 public:
  virtual ~Measurer() = default;
  virtual double lengthOf(const Cubic& cubic) const = 0;
  // The curve parameter t at which `length` is reached.
  virtual double progressAtLength(const Cubic& cubic, double length) const = 0;
};

// Approximates a cubic by the three chords through t = 1/3 and 2/3. Stateless; share
// `instance()`.
class LengthMeasurer final : public Measurer {
 public:
  double lengthOf(const Cubic& cubic) const override;
  double progressAtLength(const Cubic& cubic, double length) const override;
  static const LengthMeasurer& instance();
};

// One piece of a measured outline, covering [start, end] of its outline progress.
class MeasuredCubic {
 public:
  MeasuredCubic(const Measurer& measurer, Cubic cubic, double startOutlineProgress, double endOutlineProgress);

  const Cubic& cubic() const { return _cubic; }
  double measuredSize() const { return _measuredSize; }
  double startOutlineProgress() const { return _start; }
  double endOutlineProgress() const { return _end; }

  // The piece cut at an outline progress (clamped into the piece's range).
  std::pair<MeasuredCubic, MeasuredCubic> cutAt(double progress) const;
  // The same piece with its end moved; std::invalid_argument when it would end before it starts.
  MeasuredCubic withEnd(double endOutlineProgress) const;

 private:
  const Measurer* _measurer;
  Cubic _cubic;
  double _measuredSize;
  double _start;
  double _end;
};

// Where a feature sits on a measured outline, in [0, 1).
struct ProgressableFeature {
  double progress;
  FeaturePtr feature;
};

// An outline measured so that every point has a progress in [0, 1) from its start, with
// the progress of each corner.
class MeasuredPolygon {
 public:
  // `outlineProgress` holds one more entry than `cubics`; pieces shorter than the distance
  // tolerance are left out.
  MeasuredPolygon(const Measurer& measurer, std::vector<ProgressableFeature> features,
                  const std::vector<Cubic>& cubics, const std::vector<double>& outlineProgress);

  static MeasuredPolygon measure(const Measurer& measurer, const RoundedPolygon& polygon);

  const std::vector<ProgressableFeature>& features() const { return _features; }
  const MeasuredCubic& operator[](std::size_t index) const { return _cubics[index]; }
  std::size_t size() const { return _cubics.size(); }
  // The piece at `index`, or nothing past the end.
  std::optional<MeasuredCubic> pieceAt(std::size_t index) const;

  // The same outline with progress 0 moved to the old progress x.
  MeasuredPolygon shiftedTo(double progress) const;

 private:
  const Measurer* _measurer;
  std::vector<ProgressableFeature> _features;
  std::vector<MeasuredCubic> _cubics;
};

}  // namespace brisel
