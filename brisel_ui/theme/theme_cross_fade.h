#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <memory>

#include "brisel_ui/motion/change_notifier.h"
#include "brisel_ui/theme/theme_data.h"

namespace brisel {

class AnimationController;
class Theme;
class WidgetTickerProvider;

// Hands a theme to its subtree and softens a switch of theme: just before the subtree takes the
// new theme it takes one picture of what is shown, then draws it over the new content and fades
// it out. The first theme never fades; nor does a switch under reduced motion, while hidden or
// minimised, or without a picture. A resize during the fade, or a press on it, shows the new
// theme at once; the pictures are dropped when the fade ends.
class ThemeCrossFade : public QWidget {
 public:
  static constexpr std::chrono::milliseconds kDefaultDuration{200};

  explicit ThemeCrossFade(ThemeDataPtr theme, QWidget* parent = nullptr,
                          std::chrono::milliseconds duration = kDefaultDuration);
  ~ThemeCrossFade() override;

  // Theme data compares by identity, as the theme scope does.
  void setTheme(ThemeDataPtr theme);
  const ThemeDataPtr& theme() const;

  // The content, over the whole area. Takes ownership.
  void setChild(QWidget* child);
  QWidget* child() const { return _child; }

  bool isFading() const { return !_snapshot.isNull(); }
  // 0 … 1 through the fade.
  double progress() const;
  const QImage& snapshot() const { return _snapshot; }
  // Stops the fade at `t` and keeps it there, for previews of one frame.
  void holdAt(double t);
  // Switches to `theme` with the fade held at `t`, even under reduced motion: a preview of one
  // frame of the switch.
  void previewSwitch(ThemeDataPtr theme, double t);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Overlay;

  // Without `force`, not under reduced motion.
  void capture(bool force = false);
  void takeCurrentPicture();
  void drop();

  Theme* _scope;
  WidgetTickerProvider* _tickers;
  Overlay* _overlay;
  QPointer<QWidget> _child;
  std::unique_ptr<AnimationController> _controller;
  korvel::Subscription _tick;
  korvel::Subscription _status;
  // The picture of the old theme and the size it was taken at.
  QImage _snapshot;
  QSize _snapshotSize;
  // The picture of the new theme, taken once it has settled.
  QImage _current;
};

// One frame of the fade over `rect` with the old picture at alpha a: new × (1 − a) + old × a.
void paintThemeCrossFadeFrame(QPainter& painter, const QRectF& rect, const QImage& current, const QImage& old,
                              double a);

}  // namespace brisel
