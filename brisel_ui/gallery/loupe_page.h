#pragma once

#include <QWidget>

#include "brisel_ui/text/text_loupe.h"

namespace brisel::gallery {

class Label;
class CodeSample;

// The text loupe grown over a few lines of code, as a finger dragging the caret sees it.
class LoupePage : public QWidget {
 public:
  explicit LoupePage(QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void updateInfo();

  Label* _caption;
  CodeSample* _sample;
  MagnifierInfoNotifier _info;
  // After the notifier: it takes the loupe with it first.
  MagnifierController _magnifier;
};

}  // namespace brisel::gallery
