#pragma once

#include <QMarginsF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "brisel_ui/widgets/card_surface.h"
#include "platform/records/enums.h"

namespace brisel {

KORVEL_ENUM(ListRowAlignment, center, top)

// One slot of a row as the layout sees it: its size under constraints and, for text, the
// distance of its baseline from its top.
struct ListRowSlot {
  std::function<QSizeF(const BoxConstraints&)> size;
  std::function<std::optional<double>(const BoxConstraints&)> baseline;
  // Intrinsic widths at a height, for the row's own intrinsic width.
  std::function<double(double height)> minIntrinsicWidth;
  std::function<double(double height)> maxIntrinsicWidth;
  std::function<double(double width)> minIntrinsicHeight;
};

struct ListRowParams {
  QMarginsF padding;
  double densityHorizontal = 0;
  double densityVertical = 0;
  bool rightToLeft = false;
  double titleGap = 16;
  double minVerticalPadding = 0;
  double minHeight = 0;
  ListRowAlignment alignment = ListRowAlignment::center;
};

// Where the slots of a row go, in the row's coordinates (padding included).
struct ListRowGeometry {
  QSizeF size;
  QRectF content;
  std::optional<QRectF> leading;
  QRectF title;
  std::optional<QRectF> subtitle;
  std::optional<QRectF> trailing;
  // From the row's top; none when the title has no baseline.
  std::optional<double> baseline;
};

// The four-slot row: the title (and subtitle) on fixed baselines when they fit the minimum
// height, stacked compactly when they do not; leading and trailing at the ends, centred or
// at the top; mirrored right to left.
ListRowGeometry layoutListRow(const BoxConstraints& constraints, const ListRowParams& params,
                              const std::optional<ListRowSlot>& leading, const ListRowSlot& title,
                              const std::optional<ListRowSlot>& subtitle, const std::optional<ListRowSlot>& trailing);
double listRowIntrinsicWidth(double height, bool maximum, const ListRowParams& params,
                             const std::optional<ListRowSlot>& leading, const ListRowSlot& title,
                             const std::optional<ListRowSlot>& subtitle, const std::optional<ListRowSlot>& trailing);
double listRowIntrinsicHeight(double width, const ListRowParams& params, const ListRowSlot& title,
                              const std::optional<ListRowSlot>& subtitle);

// The kit's settings-style row: a title in the body style, an optional subtitle, and leading
// and trailing widgets. The row itself answers the pointer only inside its padded content.
class ListRow : public QWidget {
 public:
  explicit ListRow(QWidget* parent = nullptr);
  ~ListRow() override;

  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  // Owned; null removes.
  void setLeading(QWidget* leading);
  void setTrailing(QWidget* trailing);
  QWidget* leading() const;
  QWidget* trailing() const;
  // Gives the trailing widget up without deleting it.
  QWidget* takeTrailing();
  void setPadding(const QMarginsF& padding);
  void setTitleGap(std::optional<double> gap);
  void setMinVerticalPadding(double padding);
  void setMinHeight(double height);
  void setAlignment(ListRowAlignment alignment);

  const ListRowGeometry& geometryNow() const;
  // Inside the content rectangle: left and top edges in, right and bottom out.
  bool hitsRow(QPointF position) const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Private;
  std::unique_ptr<Private> d;
};

}  // namespace brisel
