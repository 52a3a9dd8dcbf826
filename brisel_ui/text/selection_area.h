#pragma once

// A region whose read-only texts can be selected together: a drag selects from the text under
// the press to the text under the pointer, in reading order, across as many texts as it
// passes; the kit's selection menu copies the selection or selects everything, and so do the
// platform's copy and select-all keys. A press that a control inside takes stays the
// control's. Texts take part by implementing `Selectable`.

#include <QFont>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/colour/color.h"

class QPainter;

namespace brisel {

class AnchoredPopup;
class ColorScheme;
class TextSelectionMenu;

// The fill behind selected text, for fields and read-only text alike.
Color textSelectionColor(const ColorScheme& scheme);

// One line of a selectable text as drawn: the characters it shows, the offset of its first one
// in the whole text (an elided line's "…" stands for everything after it), and its box.
struct SelectableLine {
  QString shown;
  int start = 0;
  QRectF box;
};

// The lines of `text` drawn as `shown` (wrapped in order, the last perhaps elided with "…") in
// `boxes`, with where each starts in the text.
std::vector<SelectableLine> selectableLinesOf(const QString& text, const QStringList& shown,
                                              const std::vector<QRectF>& boxes);
// Where in `lines` a point falls, as an offset into the text of `length` characters: above the
// first line is 0, below the last is `length`, beside a line its start or end.
int selectableOffsetAt(const std::vector<SelectableLine>& lines, const QFont& font, QPointF point, int length);
// Fills the boxes of the characters from `start` to `end` behind the text.
void paintSelectedRange(QPainter& painter, const std::vector<SelectableLine>& lines, const QFont& font, int start,
                        int end, Color fill);

class Selectable {
 public:
  virtual ~Selectable() = default;
  virtual QString selectableText() const = 0;
  virtual std::vector<SelectableLine> selectableLines() const = 0;
  virtual QFont selectableFont() const = 0;
  // The part of the text shown selected; start equal to end selects nothing.
  virtual void setSelectedRange(int start, int end) = 0;
};

// A place in an area's texts: which text in reading order, and the offset in it.
struct SelectionPoint {
  int text = 0;
  int offset = 0;
};

class SelectionArea : public QWidget {
 public:
  explicit SelectionArea(QWidget* child = nullptr, QWidget* parent = nullptr);
  ~SelectionArea() override;

  // Takes ownership.
  void setChild(QWidget* child);
  QWidget* child() const { return _child; }

  // The selected parts of the texts in reading order, one text per line.
  QString selectedText() const;
  bool hasSelection() const;
  void selectAll();
  // From one place to the other, in either order.
  void select(SelectionPoint anchor, SelectionPoint focus);
  void clearSelection();
  // The selection menu open now, if any.
  AnchoredPopup* menu() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  using Point = SelectionPoint;
  struct Entry {
    QWidget* widget;
    Selectable* selectable;
  };
  std::vector<Entry> texts() const;
  std::optional<Point> pointAt(const std::vector<Entry>& texts, QPointF areaPoint) const;
  void apply();
  void copy() const;

  QPointer<QWidget> _child;
  std::vector<Entry> _texts;
  std::optional<Point> _anchor;
  std::optional<Point> _focus;
  bool _dragging = false;
  std::unique_ptr<TextSelectionMenu> _menu;
};

}  // namespace brisel
