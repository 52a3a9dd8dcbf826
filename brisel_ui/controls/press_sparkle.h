#pragma once

// Press sparkles: a short-lived ring of light that spreads from the pressed point over a
// press surface while the whole effect fades in and out. Press surfaces add them only on
// Android-themed platforms; the card surface paints them clipped to its shape.

#include <QPointF>
#include <QRectF>
#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "brisel_ui/motion/change_notifier.h"
#include "brisel_ui/colour/color.h"

class QPainter;

namespace brisel {

class AnimationController;
class TickerProvider;

// The live sparkles of one press surface; listeners repaint it.
class PressSparkles final : public ChangeNotifier {
 public:
  static constexpr std::chrono::milliseconds kDuration{617};

  PressSparkles();
  ~PressSparkles() override;

  // Adds one sparkle at `position` (local to the surface box), or at the centre when none.
  void add(std::optional<QPointF> position, TickerProvider& tickers);
  bool isEmpty() const { return _sparkles.empty(); }
  std::size_t size() const { return _sparkles.size(); }
  // Ends every sparkle at once and tells the listeners once.
  void clear();
  // Paints every sparkle over `rect` in `color`; the caller has clipped to the shape.
  void paint(QPainter& painter, const QRectF& rect, Color color) const;

  // The opacity and radius sequences of a sparkle's life, t in 0 … 1.
  static double sparkleAlpha(double t);
  static double alpha(double t);
  static double radiusScale(double t);

  struct Uniforms {
    double centerX = 0, centerY = 0, maxRadius = 0, radiusScale = 0, alpha = 0, sparkleAlpha = 0, phase = 0;
  };
  // What one sparkle draws with at t over a box of `size`, pressed at `position` (none: centre).
  static Uniforms uniformsAt(double t, QSizeF size, std::optional<QPointF> position, double turbulenceSeed);

 private:
  struct Sparkle;
  void remove(Sparkle* sparkle);

  std::mt19937 _random;
  std::vector<std::unique_ptr<Sparkle>> _sparkles;
};

}  // namespace brisel
