#pragma once

// The kit's tooltip: a small rounded bubble with the message, above or below its target, and
// labels that offer their full text in it only while they are cut.

#include <QMarginsF>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/text/selection_area.h"
#include "brisel_ui/theme/text_style.h"
#include "platform/records/enums.h"

namespace brisel {

class ScopeWatcher;
enum class Brightness;

struct TooltipBoxLook {
  Color fill;
  Color text;
  double fontSize = 12;
  double minHeight = 24;
  QMarginsF padding{8, 4, 8, 4};
  double radius = 4;
};
// Near-white with black text on a dark scheme, dark grey with white text on a light one.
TooltipBoxLook tooltipBoxLook(Brightness brightness);

// Where the bubble goes in an overlay: 24 from the target point, below when preferred and it
// fits there, else above when it fits; centred on the target, kept 10 inside the sides.
QPointF tooltipPosition(QSizeF overlay, QSizeF bubble, QPointF target, bool preferBelow);

// Shows `message` in the kit's bubble when the platform asks `target` for its tooltip (the
// pointer rests on it). An empty message shows nothing. Unless excluded, the message is also
// the target's tooltip for assistive technology. Owned by the target.
class Tooltip : public QObject {
 public:
  static Tooltip* attach(QWidget* target, QString message, bool preferBelow = false, bool excludeFromSemantics = false);
  ~Tooltip() override;
  void setMessage(const QString& message);
  const QString& message() const { return _message; }
  // The bubble shown now, if any.
  QWidget* bubble() const { return _bubble; }
  void show();
  void hide();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Tooltip(QWidget* target, QString message, bool preferBelow, bool excludeFromSemantics);
  QWidget* _target;
  QString _message;
  bool _preferBelow;
  bool _excludeFromSemantics;
  QPointer<QWidget> _bubble;
};

// Text cut with an ellipsis when it does not fit; while it is cut, its full text is its
// tooltip. A change of cut shows from the next turn of the event loop, whatever number of
// paints reported it meanwhile.
class TooltipLabel : public QWidget, public Selectable {
 public:
  TooltipLabel(QString text, AppTextStyle style, int maxLines = 1, QWidget* parent = nullptr);
  void setText(const QString& text);
  const QString& text() const { return _text; }
  bool isCut() const { return _cut; }
  QSize sizeHint() const override;
  // As many lines as the text needs at `width`, at most its line limit.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

  // Inside a selection area.
  QString selectableText() const override { return _text; }
  std::vector<SelectableLine> selectableLines() const override;
  QFont selectableFont() const override { return _resolved.toFont(); }
  void setSelectedRange(int start, int end) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void handleCut(bool cut);
  // The lines as drawn at `width`, at most the line limit, the last one elided.
  std::vector<SelectableLine> linesAt(double width) const;

  QString _text;
  int _selectionStart = 0;
  int _selectionEnd = 0;
  Color _selectionFill;
  AppTextStyle _style;
  int _maxLines;
  TextStyle _resolved;
  Color _color;
  bool _cut = false;
  bool _lastReported = false;
  std::optional<bool> _pendingCut;
  Tooltip* _tooltip;
  ScopeWatcher* _watcher;
};

}  // namespace brisel
