#pragma once

// A switcher that keeps the outgoing view alive while a new one transitions in. Each view
// has a primary animation (its way in) and a secondary one (its way out when the next view
// comes); a view is dropped when its way out completes or its way in is undone. While views
// move, the switcher paints pictures of them through its transition painter, back to front.

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "brisel_ui/core/snapshot.h"
#include "platform/base/subscription.h"

namespace brisel {

class AnimationController;
class WidgetTickerProvider;

class PageTransitionSwitcher final : public QWidget {
 public:
  using Duration = std::chrono::microseconds;
  // Draws one view's picture at its place for the two animation values.
  using TransitionPainter =
      std::function<void(QPainter& painter, const QPixmap& picture, const QRectF& area, double primary, double secondary)>;

  // The first child (taken over; may be null) shows at once, without a transition.
  PageTransitionSwitcher(Duration duration, TransitionPainter painter, QWidget* child = nullptr,
                         const QString& key = {}, QWidget* parent = nullptr);
  ~PageTransitionSwitcher() override;

  // Shows `child` (taken over). A child of the same kind under the same key as the current one
  // takes its place without a transition; any other starts one.
  void setChild(QWidget* child, const QString& key = {});
  void setTransitionPainter(TransitionPainter painter);
  // For the switches that follow.
  void setDuration(Duration duration) { _duration = duration; }
  // Moving views are drawn afresh every frame rather than once, so that what animates inside
  // them keeps moving (for small boxes: a picture per frame).
  void setLivePictures(bool live) { _livePictures = live; }
  // The way in and the way out of a live view, or null.
  AnimationController* primaryOf(const QWidget* child) const;
  AnimationController* secondaryOf(const QWidget* child) const;

  // Views alive, the current one last.
  int activeCount() const { return int(_entries.size()); }
  QWidget* currentChild() const;
  bool isTransitioning() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct ChildEntry;
  void addEntry(QWidget* child, const QString& key, bool animate);
  void removeEntry(ChildEntry* entry);
  // Lays the views out and shows the live one or hides the moving ones. Their pictures are
  // taken on the next turn: taking one delivers the window's pending resizes, which must not
  // reach widgets still being built or resized around this call.
  void sync();
  void retakePictures();

  Duration _duration;
  TransitionPainter _painter;
  WidgetTickerProvider* _tickers;
  std::vector<std::unique_ptr<ChildEntry>> _entries;
  ChildEntry* _current = nullptr;
  int _childNumber = 0;
  bool _livePictures = false;
  // Taking a picture lays the switcher out, which resizes it: that resize waits for the sync
  // under way.
  bool _syncing = false;
  DeferredSnapshot _retake;
};

// The fade-through: the old view fades out over the first 35 % of its way out; the new one
// fades in over the rest of its way in while it grows from 92 %.
void paintFadeThrough(QPainter& painter, const QPixmap& picture, const QRectF& area, double primary, double secondary);

}  // namespace brisel
