#pragma once

// Two small layout pieces of the settings pages: a rounded panel one surface level in from
// where it sits, and a gap of a fixed height.

#include <QMarginsF>
#include <QWidget>

namespace brisel {
class ScopeWatcher;
class SurfaceScope;
}  // namespace brisel

namespace korvel::screens {

// A rounded-superellipse panel in the surface colour one level in, its child inside `padding`
// and in a surface scope of that level, so that what the child draws on it nests further.
class NestedPanel final : public QWidget {
 public:
  NestedPanel(QWidget* child, double radius, QMarginsF padding, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _child;
  double _radius;
  QMarginsF _padding;
  brisel::SurfaceScope* _level;
  brisel::ScopeWatcher* _watcher;
};

// An empty box of a fixed height: the gaps between a page's pieces.
class FixedGap final : public QWidget {
 public:
  explicit FixedGap(int height, QWidget* parent = nullptr) : QWidget(parent), _height(height) {}
  QSize sizeHint() const override { return {0, _height}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override { return _height; }

 private:
  int _height;
};

}  // namespace korvel::screens
