#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace brisel::detail {

// Keeps keyboard focus inside a modal overlay (an alert or a sheet) while it is shown: Tab and
// Shift+Tab cycle through its controls, focus that would land on a widget under it comes back,
// and when it hides or is released focus returns to where it was when it showed. The overlay
// forwards its focusNextPrevChild to `cycle`.
class ModalFocus final : public QObject {
 public:
  explicit ModalFocus(QWidget* modal);
  ~ModalFocus() override;

  // Moves focus to the next (or previous) control inside the overlay, wrapping around; false
  // while the overlay does not hold focus, so the default traversal runs.
  bool cycle(bool next);
  // Showing the overlay holds focus; these hold it again when it reopens while still shown,
  // and give it back when it has closed though it is still shown.
  void hold();
  void release();
  bool holding() const { return _holding; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void focusChanged(QWidget* now);
  // A widget the overlay covers: inside its parent, and not in a sibling stacked above it.
  bool covers(QWidget* widget) const;

  QWidget* _modal;
  QPointer<QWidget> _saved;
  bool _holding = false;
};

}  // namespace brisel::detail
