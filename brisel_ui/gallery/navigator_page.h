#pragma once

// The navigator: pages pushed as cards and opened out of list rows, each frame drawn from
// pictures of the pages.

#include <QWidget>
#include <vector>

namespace brisel {
class Navigator;
}

namespace brisel::gallery {

// Live navigators held part-way: a card push at t = 0, 0.5 and 1; a pop, a drag back and a
// fade; a container transform from a list row at t = 0, 0.5 and 1. A click lets a frame go;
// then rows open, the round button pushes, and pages drag back.
class NavigatorPage : public QWidget {
 public:
  explicit NavigatorPage(QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void holdFrames();

  std::vector<Navigator*> _navigators;
  std::vector<QWidget*> _captions;
  bool _held = false;
};

}  // namespace brisel::gallery
