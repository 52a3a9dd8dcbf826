#pragma once

// How panel content is opened: the sheet opener (a dialog on wide windows, a bottom sheet on
// narrow ones), the panel's dialog host, and the panel page route with its double-push record.

#include <QMargins>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "brisel_ui/colour/color.h"
#include "platform/async/clock.h"

namespace brisel {
class AlertRoute;
class Navigator;
class SnapSheetRoute;
}  // namespace brisel

namespace korvel::xboard {

// How far the on-screen keyboard covers the bottom of a window `window` in size: the height of
// the keyboard rectangle (window coordinates) within it; 0 without a keyboard.
double xbKeyboardLift(QSizeF window, QRectF keyboard);

// Follows the input method's keyboard rectangle for the window of `owner` and tells `changed`
// the lift whenever it changes. Desktop platforms without an on-screen keyboard report none.
class XbKeyboardWatch : public QObject {
 public:
  XbKeyboardWatch(QWidget* owner, std::function<void(double lift)> changed);
  double lift() const { return _lift; }
  // The keyboard rectangle as the input method reports it, in window coordinates.
  void keyboardChanged(QRectF keyboard);

 private:
  QWidget* _owner;
  std::function<void(double)> _changed;
  double _lift = 0;
};

// Windows from this width on open panel sheets as dialogs.
inline constexpr double kXbSheetDialogFrom = 600;

enum class XbSheetKind { dialog, bottomSheet };
// The kind showXbSheet opens in a window `width` wide.
XbSheetKind xbSheetKindFor(double width);

// Shows what `builder` makes, under the panel theme of the brand colour, modally over the
// window of `context`: from 600 wide a dialog (at most 380 wide and 86 % of the height,
// dismissed by a barrier tap), else a bottom sheet (at most 9/16 of the height, dismissed by
// the barrier or a drag). Completes with the value it was closed with (closeXbSheet), or an
// invalid value when dismissed.
QCoro::Task<QVariant> showXbSheet(QWidget* context, const std::function<QWidget*()>& builder);

// The frame of a panel dialog: its corner radius and what it keeps from the window's edges.
struct XbDialogFrame {
  double radius = 20;
  // None: 40 from the sides, at most 86 % of the height.
  std::optional<QMargins> insets;
  // Asked before a barrier tap or Escape dismisses the dialog; false keeps it. None: always.
  std::function<bool()> mayDismiss;
};

// Shows a panel dialog over the outermost navigator around `context` (else its window): what `builder` makes inside the panel theme
// of `brand`, at most 380 wide. With `barrierDismissible`, a barrier tap or Escape dismisses it.
QCoro::Task<QVariant> showXbDialog(QWidget* context, const std::function<QWidget*()>& builder, brisel::Color brand,
                                   bool barrierDismissible = true, XbDialogFrame frame = {});

// Closes the panel sheet or dialog that holds `inside` with `value`; false when none holds it.
bool closeXbSheet(QWidget* inside, QVariant value = {});

// Whether `inside` stands in a panel sheet or dialog that is open, not closing, and the newest
// one open in its window: the sheet's route is the current one.
bool xbSheetIsCurrent(const QWidget* inside);
// The content of the sheet or dialog holding `inside` changed its height: the frame fits it
// again, also before the frame is first shown.
void xbSheetContentChanged(QWidget* inside);
// Whether `inside` stands in a panel sheet or dialog at all.
bool xbSheetHolds(const QWidget* inside);
// Whether `inside` stands in a panel sheet or dialog that is open and not closing, covered by a
// newer one or not.
bool xbSheetIsOpen(const QWidget* inside);

// The open sheet or dialog of the current window, for tests: the kind and its content frame.
struct XbOpenSheet {
  XbSheetKind kind;
  QWidget* frame = nullptr;
  // Where the dialog's card stands in the frame, and its corner radius.
  QRectF card;
  double radius = 0;
};
std::optional<XbOpenSheet> xbOpenSheetIn(QWidget* window);

// The panel page route's motion at route value `t` (0 … 1): the page's opacity and its
// downward offset as a fraction of its height. Fades over 0.3 … 1 eased out (eased in when
// reversing) while it slides up from 0.018 with an ease-out cubic; none under reduced motion.
struct XbPageMotion {
  double opacity = 1;
  double offset = 0;
};
XbPageMotion xbPageMotion(double t, bool reversing, bool reducedMotion);
inline constexpr std::chrono::milliseconds kXbPageForward{280};
inline constexpr std::chrono::milliseconds kXbPageReverse{200};

// The record of the last accepted push per navigator: a push within 500 ms of it is dropped.
// Entries go with their navigator.
class XbPushRecord {
 public:
  static constexpr std::chrono::milliseconds kWindow{500};
  explicit XbPushRecord(const async::Clock& clock = async::Clock::system());

  // Whether a push on `navigator` goes through now; an accepted non-replacing push is recorded.
  // A replacing push always goes through and is never recorded.
  bool admit(QObject* navigator, bool replace);
  bool holds(QObject* navigator) const;
  int size() const;

  static XbPushRecord& shared();

 private:
  struct Private;
  std::shared_ptr<Private> _d;
};

// Pushes `page` on the navigator nearest `context` inside the panel theme of `brand`, unless the
// push record drops it. Completes once the page is popped, with an invalid value, or at once
// when the push was dropped.
QCoro::Task<QVariant> pushXbPage(QWidget* context, QWidget* page, brisel::Color brand, bool replace = false,
                                 XbPushRecord& record = XbPushRecord::shared());

}  // namespace korvel::xboard
