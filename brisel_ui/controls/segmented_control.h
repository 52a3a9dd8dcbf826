#pragma once

// The kit's segmented picker: a pill-shaped track 44 high split into equal segments with a
// label each; a primary-coloured thumb marks the selected one and slides to a new selection.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/subscription.h"

namespace brisel {

class AnimationController;
class PressRegion;
class ScopeWatcher;
class WidgetTickerProvider;

class SegmentedControl : public QWidget {
 public:
  static constexpr double kHeight = 44;

  struct Segment {
    QString value;
    QString label;
  };

  explicit SegmentedControl(QWidget* parent = nullptr);
  ~SegmentedControl() override;

  void setSegments(std::vector<Segment> segments);
  const std::vector<Segment>& segments() const { return _segments; }
  // May match no segment: then no thumb shows and every segment is pressable.
  void setValue(const QString& value);
  const QString& value() const { return _value; }
  void setOnChanged(std::function<void(const QString&)> onChanged) { _onChanged = std::move(onChanged); }

  int selectedIndex() const;
  // The thumb's horizontal alignment now, −1 at the start edge … +1 at the end edge.
  double thumbAlignment() const;
  QRectF thumbRect() const;
  PressRegion* regionAt(int index) const { return _regions.at(index); }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();
  void refreshRegions();

  std::vector<Segment> _segments;
  QString _value;
  std::function<void(const QString&)> _onChanged;
  std::vector<PressRegion*> _regions;
  double _from = 0;
  double _to = 0;
  // Label emphasis per segment, 0 … 1, moving over 200 ms.
  std::vector<double> _emphasisFrom;
  WidgetTickerProvider* _tickers;
  ScopeWatcher* _watcher;
  std::unique_ptr<AnimationController> _slide;
  std::unique_ptr<AnimationController> _labels;
  std::vector<korvel::Subscription> _listeners;
};

}  // namespace brisel
