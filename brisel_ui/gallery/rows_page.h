#pragma once

#include <QWidget>
#include <vector>

namespace brisel {
class BriselReorderableListView;
class CollapsibleGroups;
class TableCells;
class TableColumnResizer;
}  // namespace brisel

namespace brisel::gallery {

class Label;

// Rows of lists: a long sortable list in sort mode, foldable groups (one open), a table whose
// columns resize from the header, and a keyed list with separators.
class RowsPage : public QWidget {
 public:
  explicit RowsPage(QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void setWidths();

  std::vector<Label*> _captions;
  BriselReorderableListView* _sortable;
  QWidget* _keyed;
  std::vector<QString> _profiles;
  CollapsibleGroups* _groups;
  TableColumnResizer* _header;
  std::vector<TableCells*> _rows;
  std::vector<double> _widths{56, 116, 72};
  bool _opened = false;
};

}  // namespace brisel::gallery
