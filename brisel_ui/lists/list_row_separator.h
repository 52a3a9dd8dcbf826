#pragma once

#include <QRectF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>


namespace brisel {

struct WidgetStates;
class ListRow;
class PressSurface;

// Whether a row's separator steps aside: the row is selected, pressed, or focused by keyboard.
bool separatorHighlighted(bool selected, const WidgetStates& states, bool focusMovedByKey);

// The hairline's thickness in logical pixels: at least one physical pixel, 0.75 × the ratio
// rounded otherwise.
double hairlineThickness(double devicePixelRatio);

// How far the bottom of a separator at `globalBottom` lies past a whole device pixel, in
// device pixels; none when the position is no finite number.
std::optional<double> subPixelFraction(double globalBottom, double devicePixelRatio);

// The line under a row `size` large: from the title's start (the `marker` box, in the row's
// coordinates) to `endInset` before the trailing edge, mirrored right to left, lifted by the
// sub-pixel `fraction` so that it lands on whole device pixels.
QRectF separatorLine(QSizeF size, std::optional<QRectF> marker, bool rightToLeft, double fraction,
                     double devicePixelRatio, double endInset = 14);

// One separator's part in the frame-time pixel check: after a scroll stops at a fractional
// offset the line is repainted once the position has held for two checks.
struct SeparatorPixels {
  std::optional<double> painted;
  std::optional<double> candidate;
  bool realignRequested = false;

  // The paint happened at `fraction`.
  void paintedAt(double fraction) {
    painted = fraction;
    realignRequested = false;
  }
  struct Check {
    bool changed = false;
    bool repaint = false;
  };
  // The check at the end of a frame, seeing the separator at `current`.
  Check check(std::optional<double> current);
};

// A grouped list's card-shaped row: rounded at the ends of its group, with a hairline under
// it that starts at the title and hides next to a pressed, keyboard-focused or selected row.
// Its place in the group comes from the nearest `ItemPositionProvider`.
class DecorationListItem : public QWidget {
 public:
  explicit DecorationListItem(const QString& title, QWidget* parent = nullptr);
  ~DecorationListItem() override;

  void setSubtitle(const QString& subtitle);
  // Owned; null removes it.
  void setSubtitle(QWidget* subtitle);
  // Owned.
  void setLeading(QWidget* leading);
  void setTrailing(QWidget* trailing);
  void setChecked(bool checked);
  void setEmphasised(bool emphasised);
  void setOnTap(std::function<void()> onTap);
  void setTitleGap(std::optional<double> gap);
  void setPadding(std::optional<QMarginsF> padding);
  void setMinVerticalPadding(std::optional<double> padding);
  // A copy lifted by a drag: no separator.
  void setDragProxy(bool proxy);

  ListRow& row() const;
  PressSurface& card() const;
  bool separatorVisible() const;
  // Whether this row hides its own separator and the one above it.
  bool highlighted() const;
  // The line as painted last, in the item's coordinates; empty when none was drawn.
  QRectF paintedSeparator() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class SeparatorOverlay;
  void holdTrailing();
  struct Private;
  std::unique_ptr<Private> d;
};

// A decorated item with a check box, for lists whose items can be selected: in selection mode a
// tap selects, outside it a tap runs `onTap`; the check box always selects.
class SelectedDecorationListItem final : public DecorationListItem {
 public:
  SelectedDecorationListItem(const QString& title, std::function<void()> onSelect, QWidget* parent = nullptr);

  void setSelected(bool selected);
  void setSelectionMode(bool selectionMode);
  void setOnItemTap(std::function<void()> onTap);
  QWidget* checkbox() const { return _checkbox; }

 private:
  std::function<void()> _onSelect;
  std::function<void()> _onTap;
  bool _selectionMode = false;
  QWidget* _checkbox;
};

// The note under a list section: footnote text in the muted colour, padded 16, 8, 16, 0 times
// the damped text scale (never above 1).
QMarginsF listFooterPadding(double textScale);
// The gap that opens a list section without a title.
double listSectionGapHeight(double textScale);

}  // namespace brisel
