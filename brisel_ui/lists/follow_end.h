#pragma once

// Live lists (logs, DNS queries, requests) grow at their end while the user watches: a list
// that follows its end stays pinned to it when content arrives, but only while its owner
// asks for that and the list was at its end before it grew. While the user scrubs the
// floating scrollbar, a small pill next to the thumb says where they are.

#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/theme/text_style.h"

class QScrollBar;

namespace brisel {

class ScopeWatcher;

// Where a scroll position stands.
struct ScrollMetrics {
  double pixels = 0;
  double maxScrollExtent = 0;
};

// A position is at its end when its pixels are at least the maximum extent less this.
inline constexpr double kScrollEndTolerance = 1e-10;

class FollowEndScrollPhysics {
 public:
  using ShouldFollow = std::function<bool()>;
  // What the physics below decides for new dimensions; none keeps the new pixels.
  using ParentAdjustment = std::function<double(const ScrollMetrics& old, const ScrollMetrics& fresh)>;

  explicit FollowEndScrollPhysics(ShouldFollow shouldFollow, ParentAdjustment parent = {})
      : _shouldFollow(std::move(shouldFollow)), _parent(std::move(parent)) {}

  // The same follow callback over another parent.
  FollowEndScrollPhysics applyTo(ParentAdjustment ancestor) const { return FollowEndScrollPhysics(_shouldFollow, std::move(ancestor)); }

  // The position after the content or the viewport changed size.
  double adjustPositionForNewDimensions(const ScrollMetrics& old, const ScrollMetrics& fresh) const;

 private:
  ShouldFollow _shouldFollow;
  ParentAdjustment _parent;
};

// Keeps a scroll bar (and the list it drives) at its end as its range grows, by the physics
// above. A child of the scroll bar.
class FollowEnd final : public QObject {
 public:
  FollowEnd(QScrollBar* bar, FollowEndScrollPhysics::ShouldFollow shouldFollow);

 private:
  QScrollBar* _bar;
  FollowEndScrollPhysics _physics;
  ScrollMetrics _last;
};

// The pill shown next to the thumb while scrubbing: the label, and the scrub rate followed
// by "×" when the thumb moves the content slower than the pointer (a rate below 1). Named
// "scrollbarHintPill"; the rate text "scrollbarScrubRate". The widget keeps room around the
// pill for its shadow: place it by pillRect().
class ScrollbarHintPill final : public QWidget {
 public:
  explicit ScrollbarHintPill(QString label, std::optional<double> rate = std::nullopt, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  const QString& label() const { return _label; }
  void setRate(std::optional<double> rate);
  // The whole pill, its text included, is drawn at this opacity (it fades in and out).
  void setOpacity(double opacity);
  // "0.25×", or empty when no rate shows.
  QString rateText() const;
  // Where the pill lies inside the widget.
  QRectF pillRect() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  QString _label;
  std::optional<double> _rate;
  double _opacity = 1;
  QFont _font;
  Color _background;
  Color _shadow;
  Color _text;
  QWidget* _rateText;
  ScopeWatcher* _watcher;
};

}  // namespace brisel
