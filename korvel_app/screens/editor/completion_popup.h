#pragma once

#include <optional>

#include <QMarginsF>
#include <QWidget>

#include "brisel_ui/controls/surface.h"
#include "codeloom/code_area.h"
#include "codeloom/styling.h"


namespace brisel {
class ScopeWatcher;
}

namespace korvel::screens {

// The completion suggestions of a code editor as a small floating list by the caret: one row
// per suggestion (label, and a muted detail when there is room), the highlighted row filled,
// a click on a row accepts it. Keys stay with the editor view.
class EditorCompletionPopup final : public brisel::Surface {
 public:
  EditorCompletionPopup(codeloom::CodeLoomSuggestionDetails details, codeloom::TextStyle textStyle,
                        QWidget* parent = nullptr);
  ~EditorCompletionPopup() override;

  // The editor view's completion layer: `current` (when it is a popup) or a new popup, given
  // `details` and placed at their caret rectangle inside `layer` with the caret-popup layout,
  // `insets` kept free.
  static QWidget* place(QWidget* layer, const codeloom::CodeLoomSuggestionDetails& details, QWidget* current,
                        const codeloom::TextStyle& textStyle, QMarginsF insets);

  void setDetails(codeloom::CodeLoomSuggestionDetails details);
  const codeloom::CodeLoomSuggestionDetails& details() const { return _details; }
  void setTextStyle(codeloom::TextStyle textStyle);

  // Sizes (logical pixels).
  double rowHeight() const;
  double detailFontSize() const;
  double labelWidth(const QString& label) const;
  // The widest row's content plus the row and list margins.
  double naturalWidth() const;
  // The list's size (its shape, without the shadow around it) when it may take at most `room`.
  QSizeF sizeFor(QSizeF room) const;
  // The label area of a row when the popup is `width` wide.
  static double labelArea(double width);
  // Whether a row shows its detail when the label area is `area` wide.
  bool showsDetail(const codeloom::CodeLoomSuggestion& suggestion, double area) const;

  double scrollOffset() const;
  // The widget that paints the rows (and takes their clicks).
  QWidget* rowsWidget() const;
  // The rectangle of a row in rowsWidget(), scrolled.
  QRectF rowRect(int index) const;

 private:
  class Rows;
  QFont labelFont() const;
  QFont detailFont() const;
  // Room around the shape for its shadow.
  static QMarginsF shadowRoom();
  void _refresh();
  void _scheduleReveal();
  void _revealSelected();

  codeloom::CodeLoomSuggestionDetails _details;
  codeloom::TextStyle _textStyle;
  Rows* _rows;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace korvel::screens
