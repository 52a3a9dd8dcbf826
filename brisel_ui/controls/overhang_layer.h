#pragma once

#include <QPainter>
#include <QWidget>
#include <functional>

namespace brisel {

// What a control draws past its own box (the slider's value bubble, the switch's swollen
// thumb): a widget of the window laid over the control that lets the pointer through, since a
// widget cannot paint outside itself.
class OverhangLayer final : public QWidget {
 public:
  explicit OverhangLayer(QWidget* window) : QWidget(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
  }
  std::function<void(QPainter&)> paintIn;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!paintIn) return;
    QPainter painter(this);
    paintIn(painter);
  }
};

}  // namespace brisel
