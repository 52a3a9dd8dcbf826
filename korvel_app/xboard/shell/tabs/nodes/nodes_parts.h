#pragma once

// The nodes tab's own pieces: the refresh button, the scrollable prompt with its gradient
// button, and the title row above the narrow layout and the prompts.

#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <functional>

#include "brisel_ui/icons/glyph.h"
#include "korvel_app/xboard/widgets/xb_components.h"

namespace korvel::xboard {
class XbSpinner;
}

namespace korvel::xboard::detail {

// A text button with a leading icon: the spinner while a refresh runs, the seconds left,
// dimmed, during the cool-down.
class NodesRefreshAction : public XbPainted {
 public:
  explicit NodesRefreshAction(std::function<void()> onPressed, QWidget* parent = nullptr);
  void setState(bool refreshing, int cooldown);
  bool refreshing() const { return _refreshing; }
  QString label() const;
  // Where the middle of the label's ink lies, from the top: the header lines it up with its title.
  double inkCentre() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QFont font() const;

  std::function<void()> _onPressed;
  XbSpinner* _spinner;
  bool _refreshing = false;
  bool _pressed = false;
  int _cooldown = 0;
};

// A scrollable, centred column: the icon in a rounded badge, the title, the muted message and
// the gradient button (with its icon, or the drawn "enter" arrow).
class NodePrompt : public QWidget {
 public:
  struct Props {
    brisel::GlyphPtr icon;
    QString title;
    QString message;
    QString buttonLabel;
    brisel::GlyphPtr buttonIcon;
    std::function<void()> onPressed;
  };
  explicit NodePrompt(Props props, QWidget* parent = nullptr);
  QWidget* button() const { return _button; }
  QScrollArea* scrollArea() const { return _scroll; }

 private:
  QWidget* _button;
  QScrollArea* _scroll;
};

// The title row of the narrow layout and the prompts: "选择线路", the refresh action at the end,
// its label on the title's centre line.
QWidget* nodesHeader(NodesRefreshAction* refreshAction);

}  // namespace korvel::xboard::detail
