#pragma once

#include <QWidget>
#include <vector>

#include "brisel_ui/theme/theme_data.h"
#include "platform/base/subscription.h"

namespace brisel {
class ActivityIndicator;
class LinearProgressIndicator;
class LoadingBar;
class NullStatusSwitcher;
class ScopeWatcher;
}  // namespace brisel

namespace brisel::gallery {

class Chip;
class Label;

// Every waiting sign: arcs of three sizes, the relay, the loading bar (with a switch), the
// linear progress bar determinate and sweeping, and skeleton rows.
class LoadingPage : public QWidget {
 public:
  explicit LoadingPage(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutChildren();

  ThemeDataPtr _theme;
  ScopeWatcher* _watcher;
  std::vector<ActivityIndicator*> _arcs;
  ActivityIndicator* _relay;
  LoadingBar* _bar;
  Chip* _barSwitch;
  LinearProgressIndicator* _determinate;
  LinearProgressIndicator* _sweeping;
  std::vector<QWidget*> _skeletons;
  std::vector<Label*> _labels;
};

// The empty illustrations, one per kind shown, and a null-status switcher that moves to its
// next state every two seconds (loading, empty, no results, content).
class EmptyPage : public QWidget {
 public:
  static constexpr int kSwitchEveryMs = 2000;

  explicit EmptyPage(QWidget* parent = nullptr);
  ~EmptyPage() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutChildren();
  void step();

  ThemeDataPtr _theme;
  ScopeWatcher* _watcher;
  std::vector<QWidget*> _illustrations;
  std::vector<Label*> _labels;
  NullStatusSwitcher* _switcher;
  int _step = 0;
  korvel::Subscription _timer;
};

}  // namespace brisel::gallery
