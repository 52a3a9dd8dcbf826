#include "brisel_ui/controls/press_sparkle.h"

#include <QCoreApplication>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/motion.h"

namespace brisel {

struct PressSparkles::Sparkle {
  std::optional<QPointF> position;
  double turbulenceSeed = 0;
  std::unique_ptr<AnimationController> controller;
  korvel::Subscription tick;
  korvel::Subscription status;
};

PressSparkles::PressSparkles() : _random(std::random_device{}()) {}

PressSparkles::~PressSparkles() { _sparkles.clear(); }

void PressSparkles::add(std::optional<QPointF> position, TickerProvider& tickers) {
  auto sparkle = std::make_unique<Sparkle>();
  sparkle->position = position;
  sparkle->turbulenceSeed = std::uniform_real_distribution<double>(0, 1)(_random) * 1000;
  sparkle->controller = std::make_unique<AnimationController>(
      tickers, motionDurationOf(std::chrono::duration_cast<AnimationController::Duration>(kDuration)));
  sparkle->tick = sparkle->controller->addListener([this] { notifyListeners(); });
  Sparkle* raw = sparkle.get();
  sparkle->status = sparkle->controller->addStatusListener([this, raw](AnimationStatus status) {
    if (status == AnimationStatus::completed) remove(raw);
  });
  _sparkles.push_back(std::move(sparkle));
  raw->controller->forward();
}

void PressSparkles::remove(Sparkle* sparkle) {
  const auto it = std::find_if(_sparkles.begin(), _sparkles.end(), [&](const auto& s) { return s.get() == sparkle; });
  if (it == _sparkles.end()) return;
  // Called from the sparkle's own status listener: let that call return before it goes.
  std::unique_ptr<Sparkle> gone = std::move(*it);
  _sparkles.erase(it);
  gone->tick.cancel();
  gone->status.cancel();
  gone->controller->stop();
  notifyListeners();
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [g = std::shared_ptr<Sparkle>(std::move(gone))] {}, Qt::QueuedConnection);
}

void PressSparkles::clear() {
  if (_sparkles.empty()) return;
  for (auto& s : _sparkles) {
    s->tick.cancel();
    s->status.cancel();
  }
  _sparkles.clear();
  notifyListeners();
}

double PressSparkles::sparkleAlpha(double t) {
  t = std::clamp(t, 0.0, 1.0);
  if (t < 13.0 / 90) return t / (13.0 / 90);
  if (t < 40.0 / 90) return 1;
  return 1 - (t - 40.0 / 90) / (50.0 / 90);
}

double PressSparkles::alpha(double t) {
  t = std::clamp(t, 0.0, 1.0);
  if (t < 0.13) return t / 0.13;
  if (t < 0.40) return 1;
  return 1 - (t - 0.40) / 0.60;
}

double PressSparkles::radiusScale(double t) {
  t = std::clamp(t, 0.0, 1.0);
  if (t < 0.75) return curves::kLegacy.transform(t / 0.75);
  return 1;
}

PressSparkles::Uniforms PressSparkles::uniformsAt(double t, QSizeF size, std::optional<QPointF> position,
                                                   double turbulenceSeed) {
  Uniforms u;
  u.radiusScale = radiusScale(t);
  u.alpha = alpha(t);
  u.sparkleAlpha = sparkleAlpha(t);
  QPointF centre(size.width() / 2, size.height() / 2);
  if (position) {
    const double k = std::min(2 * u.radiusScale, 1.0);
    centre = *position + (centre - *position) * k;
  }
  u.centerX = centre.x();
  u.centerY = centre.y();
  u.maxRadius = std::hypot(size.width(), size.height()) / 2 * 2.3;
  u.phase = turbulenceSeed + u.radiusScale;
  return u;
}

void PressSparkles::paint(QPainter& painter, const QRectF& rect, Color color) const {
  if (rect.width() <= 0 || rect.height() <= 0) return;
  painter.save();
  painter.translate(rect.topLeft());
  painter.setPen(Qt::NoPen);
  for (const auto& s : _sparkles) {
    const Uniforms u = uniformsAt(s->controller->value(), rect.size(), s->position, s->turbulenceSeed);
    const double radius = u.maxRadius * u.radiusScale;
    if (radius <= 0) continue;
    // A soft disc whose rim is brightest: the ring of the effect, drawn without shaders.
    QColor c = color.toQColor();
    const double a = c.alphaF();
    QRadialGradient gradient(QPointF(u.centerX, u.centerY), radius);
    c.setAlphaF(a * u.alpha * 0.5);
    gradient.setColorAt(0, c);
    c.setAlphaF(a * u.alpha);
    gradient.setColorAt(0.9, c);
    c.setAlphaF(0);
    gradient.setColorAt(1, c);
    painter.setBrush(gradient);
    painter.drawEllipse(QPointF(u.centerX, u.centerY), radius, radius);
    // Specks along the rim, placed by the turbulence phase.
    QColor speck = color.toQColor();
    speck.setAlphaF(std::min(1.0, a * 4 * u.sparkleAlpha));
    painter.setBrush(speck);
    for (int i = 0; i < 12; ++i) {
      const double angle = u.phase * M_PI / 128 + i * 2 * M_PI / 12 + std::sin(u.phase + i) * 0.3;
      const QPointF at(u.centerX + std::cos(angle) * radius * 0.92, u.centerY + std::sin(angle) * radius * 0.92);
      painter.drawEllipse(at, 1.2, 1.2);
    }
  }
  painter.restore();
}

}  // namespace brisel
