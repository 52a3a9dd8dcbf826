#pragma once

// Segmented buttons of the dashboard: connected segments in a row that paints the segment
// pressed last above its neighbours.

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "brisel_ui/colour/color.h"
#include "platform/base/subscription.h"

namespace brisel {
class AnimationController;
class ElasticPress;
class PressSurface;
class ScopeWatcher;
class WidgetTickerProvider;
}  // namespace brisel

namespace korvel::screens {

namespace detail {

// A row of children 3 apart sharing the width; the raised child is painted after the others.
// A press on a child raises it until another child is pressed.
class RaisedRow final : public QWidget {
 public:
  static constexpr double kSpacing = 3;

  explicit RaisedRow(std::vector<QWidget*> children, Qt::Alignment crossAlignment = Qt::AlignVCenter,
                     QWidget* parent = nullptr);
  QWidget* raisedChild() const { return _raised; }
  const std::vector<QWidget*>& rowChildren() const { return _children; }
  // The children in the order they are painted.
  std::vector<QWidget*> paintOrder() const;

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void childEvent(QChildEvent* event) override;

 private:
  void _pressedAt(QPoint local);
  void _watchPresses(QObject* object);

  std::vector<QWidget*> _children;
  Qt::Alignment _cross;
  QWidget* _raised = nullptr;
};

}  // namespace detail

struct DashboardSegmentStyle {
  int durationMs = 240;
  double height = 40;
};
inline constexpr DashboardSegmentStyle kDashboardSegmentStyle{};

// One segment: its start and end corners take the outer radius at the ends of the group, the
// inner one between; selection moves every corner toward the outer radius and the fill toward
// the primary colour. It swells on press, shows the focus ring of its shape, and stands for
// assistive technology as one choice of a mutually exclusive group (its content left out).
class DashboardConnectedButton final : public QWidget {
 public:
  struct Props {
    bool selected = false;
    bool first = false;
    bool last = false;
    double outerRadius = 16;
    double innerRadius = 6;
    std::optional<brisel::Color> unselectedFill;
    std::function<void()> onPressed;
    QString semanticLabel;
    // Builds the content once for the foreground colour of the segment's state.
    std::function<QWidget*(brisel::Color foreground)> content;
  };

  explicit DashboardConnectedButton(Props props, QWidget* parent = nullptr);
  ~DashboardConnectedButton() override;
  void setSelected(bool selected);
  bool isSelected() const { return _props.selected; }
  void setRadii(double outerRadius, double innerRadius);
  const QString& semanticLabel() const { return _props.semanticLabel; }
  // Another label, for a change of language: the content is made again, so that its texts are
  // asked anew too.
  void setSemanticLabel(const QString& label);
  // The selection value, 0 resting … 1 selected.
  double selection() const;
  // The corners as shown now, start corners on the left in left-to-right text.
  struct Corners {
    double topLeft, topRight, bottomRight, bottomLeft;
  };
  Corners corners() const;
  brisel::PressSurface* surface() const { return _surface; }
  brisel::ElasticPress* elasticPress() const { return _elastic; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void _refresh();
  void _apply();
  void _buildContent();

  Props _props;
  brisel::PressSurface* _surface;
  brisel::ElasticPress* _elastic;
  QWidget* _content = nullptr;
  brisel::ScopeWatcher* _watcher;
  brisel::WidgetTickerProvider* _tickers;
  std::unique_ptr<brisel::AnimationController> _t;
  korvel::Subscription _tListener;
  brisel::Color _primary;
  brisel::Color _onPrimary;
  brisel::Color _secondary;
  brisel::Color _block;
  brisel::Color _contentForeground;
};

// The segments side by side in a raised row; a group for assistive technology.
class DashboardConnectedGroup final : public QWidget {
 public:
  explicit DashboardConnectedGroup(std::vector<DashboardConnectedButton*> segments,
                                   Qt::Alignment crossAlignment = Qt::AlignVCenter, QWidget* parent = nullptr);
  detail::RaisedRow* row() const { return _row; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  detail::RaisedRow* _row;
};

}  // namespace korvel::screens
