#pragma once

// Press transform and elastic press: a pressed control swells slightly and stretches toward a
// pointer that drags away, then springs back on release. The widget that carries an
// `ElasticPress` is drawn, children included, through `pressMatrix()` by its press layer; a
// pointer inside the swollen outline still reaches it.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QTransform>
#include <functional>
#include <memory>
#include <optional>

#include "brisel_ui/motion/change_notifier.h"

class QWidget;

namespace brisel {

// How far the pointer may move, in logical pixels, before a press stops being a tap.
inline constexpr double kTapSlop = 18;

class Spring;
class WidgetTickerProvider;

struct PressTransformValues {
  // How far the box swells, 0 … 1 (beyond while a spring overshoots).
  double amount = 0;
  // The press lift, read by others; it does not change the drawing.
  double lift = 0;
  // The pull toward a dragging pointer, in pixels.
  QPointF offset;
  // How much the longest side grows at amount 1.
  double grow = 16;
};

// Scales about the centre of `bounds` (by at most 25 %, more along an axis the pull
// stretches) and then moves by the offset.
QTransform pressMatrix(const QRectF& bounds, const PressTransformValues& values);

// Where a pointer at `p` hits a box of `size` drawn through the press matrix: itself inside
// the box; the nearest point of the box when it lies only inside the swollen outline; none
// outside both.
std::optional<QPointF> pressHitPoint(QPointF p, QSizeF size, const QRectF& bounds, const PressTransformValues& values);

// The elastic press of one kit widget (its host): presses, drags and hover counts drive four
// springs; listeners repaint the host and whoever follows its lift.
class ElasticPress final : public QObject, public ChangeNotifier {
 public:
  struct Options {
    bool enabled = true;
    // The pull follows only the part of the drag outside the bounds.
    bool pullOutside = false;
    double grow = 16;
    // The limit of the pull; 0.21875 × the shorter side of the bounds when none.
    std::optional<double> maxPull;
    // The rectangle the effect is computed on, in host coordinates; the whole host when none.
    std::function<QRectF(const QWidget&)> boundsOf;
    // Mouse presses on the host or anywhere inside it drive the press; off where the host
    // forwards them itself.
    bool tracksPointer = true;
    // Where in the host a press counts (a dialog filling its overlay counts its card only);
    // everywhere when none.
    std::function<bool(QPointF)> pressesAt;
  };

  ElasticPress(QWidget* host, Options options);
  ~ElasticPress() override;

  // The press of the host itself, or null.
  static ElasticPress* attachedTo(const QWidget* widget);
  // The nearest elastic press of an ancestor (the widget itself included), or null.
  static ElasticPress* maybeOf(const QWidget* widget);
  // The rectangle `widget` shows on screen, in its own unpressed coordinates; with `within`,
  // as it shows inside that ancestor (presses from it upward left out).
  static QRectF visualRectOf(const QWidget* widget, const QWidget* within = nullptr);
  // Calls `f` on every change of each press of `widget` and its ancestors (a pane drawn with a
  // pressed control repaints with it); unsubscribing removes it from all of them.
  static korvel::Subscription listenAbove(const QWidget* widget, std::function<void()> f);

  void setEnabled(bool enabled);
  const Options& options() const { return _options; }

  PressTransformValues values() const;
  QRectF bounds() const;
  QTransform pressMatrix() const;
  bool isPressed() const { return _pressed; }

  void pressAt(QPointF local);
  void dragTo(QPointF local);
  void release();
  // A mouse entering (true) or leaving (false) through a hover wrapper.
  void hover(bool entered);
  int hoverCount() const { return _hoverCount; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void settle();
  void watch(QWidget* widget);

  QWidget* _host;
  Options _options;
  WidgetTickerProvider* _tickers;
  std::unique_ptr<Spring> _lift;
  std::unique_ptr<Spring> _hover;
  std::unique_ptr<Spring> _pullX;
  std::unique_ptr<Spring> _pullY;
  korvel::Subscription _liftListener;
  korvel::Subscription _motion[3];
  bool _pressed = false;
  int _hoverCount = 0;
  QPointF _origin;
  bool _releasing = false;
};

}  // namespace brisel
