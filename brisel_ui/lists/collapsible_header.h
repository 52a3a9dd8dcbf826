#pragma once

#include <QWidget>
#include <functional>
#include <memory>

namespace brisel {

// Where a row of an opening group is, as its entry animation runs: rows come out from under
// the header, the middle ones of the span first.
struct UnfoldEntry {
  // Vertical offset in row heights (negative: above its place).
  double rowOffset;
  double opacity;
};
UnfoldEntry unfoldEntryAt(double animation, int index, double span);

// How many rows of a group of `count` an opening animates in a window `windowHeight` tall, and
// the span they are spread over, for headers `headerExtent` tall.
struct UnfoldRows {
  int rows;
  double span;
};
UnfoldRows unfoldRowsFor(int count, double windowHeight, double headerExtent);

// The header of a foldable group: its title with the row count, optional leading and
// trailing pieces, and a chevron that points down when open and right when folded. A tap,
// Space or Enter runs `onTap`; without it the header is inert and takes no focus.
class CollapsibleHeader : public QWidget {
 public:
  explicit CollapsibleHeader(QWidget* parent = nullptr);
  ~CollapsibleHeader() override;

  void setTitle(const QString& title);
  void setCount(int count);
  // Owned; placed before the title and after it.
  void setLeading(QWidget* leading);
  void setTrailing(QWidget* trailing);
  // 0 folded … 1 open; the owner animates it.
  void setExpansion(double expansion);
  void setOnTap(std::function<void()> onTap);

  bool isEnabledHeader() const;
  // The chevron's turn in turns: −0.25 folded, 0 open.
  double chevronTurns() const;
  bool focusHighlight() const;
  QString shownTitle() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  friend class AccessibleCollapsibleHeader;
  struct Private;
  std::unique_ptr<Private> d;
};

}  // namespace brisel
