#pragma once

#include <QWidget>

namespace brisel {
class SelectionArea;
}

namespace brisel::gallery {

class Label;

// A selection area over a small list of figures, with a selection running from one text into
// the next.
class SelectionPage : public QWidget {
 public:
  explicit SelectionPage(QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  Label* _caption;
  SelectionArea* _area;
};

}  // namespace brisel::gallery
