#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "brisel_ui/motion/change_notifier.h"
#include "brisel_ui/motion/spring_simulation.h"
#include "brisel_ui/theme/theme_data.h"
#include "platform/base/subscription_group.h"

namespace brisel {
class ScopeWatcher;
class Spring;
class WidgetTickerProvider;
}  // namespace brisel

namespace brisel::gallery {

class Chip;
class Label;

// A card moved by two springs, one per axis: a click in the stage sends it there, "Next
// corner" round the stage's corners, with the spring picked in the row of chips. While it
// moves the card stretches along its path by the rubber band of its speed.
class SpringsPage : public QWidget {
 public:
  explicit SpringsPage(QWidget* parent = nullptr);
  ~SpringsPage() override;

  // The card's centre, in page coordinates.
  QPointF cardCenter() const;
  // Moves the card with the selected spring.
  void sendCardTo(QPointF target);
  void selectSpring(std::size_t index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  struct NamedSpring {
    QString name;
    const SpringDescription* description;
  };

  QRectF stage() const;
  void layoutChildren();
  void showSelection();

  std::vector<NamedSpring> _springs;
  std::size_t _selected = 0;
  int _corner = 0;
  bool _moved = false;
  ThemeDataPtr _theme;
  ScopeWatcher* _watcher;
  WidgetTickerProvider* _tickers;
  std::unique_ptr<Spring> _x;
  std::unique_ptr<Spring> _y;
  korvel::SubscriptionGroup _moves;
  std::vector<Chip*> _chips;
  Chip* _next = nullptr;
  Label* _title = nullptr;
  Label* _numbers = nullptr;
};

}  // namespace brisel::gallery
