#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/theme/theme_data.h"

namespace brisel {

class ScopeWatcher;

struct TableColumn {
  QString id;
  QString label;
  std::optional<double> width;
  double flex = 1;
  bool alignEnd = false;
  // The user may drag the boundary at the column's end.
  bool resizable = true;
};

// Where cell i's content goes in a row: exactly `widths[i]` wide, inset by `cellPadding`
// at both ends; mirrored right to left.
std::vector<QRectF> tableCellRects(const std::vector<double>& widths, double height, double cellPadding,
                                   bool rightToLeft, double rowWidth);

// The text of a table cell: one line in a kit text style, in the on-surface colour (the
// on-surface-variant one when `muted`). Text wider than the cell ends with an ellipsis ("…")
// rather than being cut mid-glyph.
class TableCellText : public QWidget {
 public:
  TableCellText(QString text, AppTextStyle style, bool muted, QWidget* parent = nullptr);
  void setText(const QString& text);
  const QString& text() const { return _text; }
  void setMuted(bool muted);
  // The text as drawn at the cell's width now.
  QString shownText() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _text;
  AppTextStyle _style;
  bool _muted;
  ScopeWatcher* _watcher;
  ThemeDataPtr _theme;
  // Measuring shapes the text: rows place their cells far more often than texts change.
  mutable std::optional<QSize> _hint;
};

// The resize handles over a header: one 12-px strip centred on each boundary between two
// columns (none after the last), mirrored right to left.
std::vector<QRectF> resizeHandleRects(const std::vector<double>& widths, double height, bool rightToLeft,
                                      double rowWidth);

// One row of fixed-width cells. Cell widgets are owned; content is centred vertically and
// aligned to the end for end-aligned columns.
class TableCells : public QWidget {
 public:
  TableCells(std::vector<TableColumn> columns, std::vector<QWidget*> cells, QWidget* parent = nullptr);
  void setWidths(std::vector<double> widths);
  void setRowHeight(double height);
  void setCellPadding(double padding);
  const std::vector<QWidget*>& cells() const { return _cells; }
  // Places one cell again after its content changed size.
  void placeCell(std::size_t index);
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void place();
  void placeIn(std::size_t index, const std::optional<QRectF>& box, bool rightToLeft);
  std::vector<TableColumn> _columns;
  std::vector<QWidget*> _cells;
  std::vector<double> _widths;
  double _height = 36;
  double _cellPadding = 8;
};

// A header row with a drag handle on each column boundary. `onResize` gets the column left of
// the boundary in reading order and a change positive towards the end edge; `onResizeEnd`
// follows every drag, cancelled or not; a double click resets.
class TableColumnResizer : public QWidget {
 public:
  struct Callbacks {
    std::function<void(int column, double delta)> onResize;
    std::function<void()> onResizeEnd;
    std::function<void()> onReset;
  };
  // Takes ownership of `header`.
  TableColumnResizer(QWidget* header, Callbacks callbacks, QWidget* parent = nullptr);
  ~TableColumnResizer() override;

  void setWidths(std::vector<double> widths);
  // The handles, in boundary order.
  std::vector<QWidget*> handles() const;
  // Whether handle i shows its pill.
  bool indicatorShown(int handle) const;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void place();
  QWidget* _header;
  Callbacks _callbacks;
  std::vector<double> _widths;
  std::vector<QWidget*> _handles;
};

}  // namespace brisel
