#pragma once

#include <QWidget>
#include <vector>

namespace brisel::gallery {

class FocusCell;
class Label;

// Three groups of tiles, each its own focus scope, on one page: arrow keys move inside a
// group and, at its edge, on to the nearest tile of the page in that direction. The tiles of
// the second group stand lower than those of the first, so a move right lands on the nearest
// row, while up and down never leave their column.
class FocusPage : public QWidget {
 public:
  explicit FocusPage(QWidget* parent = nullptr);

  // The tiles of group `group` (0 … 2), in reading order.
  const std::vector<FocusCell*>& cells(int group) const { return _groups.at(std::size_t(group)).cells; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Group {
    QWidget* panel;
    Label* title;
    std::vector<FocusCell*> cells;
    int columns;
    QPoint origin;
  };

  Label* _title;
  Label* _hint;
  Label* _pressed;
  std::vector<Group> _groups;
};

}  // namespace brisel::gallery
