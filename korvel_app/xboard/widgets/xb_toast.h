#pragma once

// The panel's centre toast: a short message card centred above the window's bottom, in one of
// five tones, that lets every click through to the page below. One slot for the process: a new
// toast replaces the one on screen.

#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/icons/glyph.h"

class QPainter;

namespace brisel {
class ThemeData;
}
#include "korvel_app/models/enums.h"

namespace korvel::xboard {

struct XbTokens;
using models::XbToastTone;

// The tone's accent, and the colour of its text and icon, for a token set.
brisel::Color xbToastAccent(XbToastTone tone, const XbTokens& tokens);
brisel::Color xbToastTextColor(XbToastTone tone, const XbTokens& tokens, bool dark);

class XbCenterToast {
 public:
  using Dismiss = std::function<void()>;
  static constexpr std::chrono::milliseconds kFade{220};

  struct Options {
    std::chrono::milliseconds duration{3000};
    // None: the rounded info outline.
    brisel::GlyphPtr icon;
    bool screenCentered = false;
    std::optional<QString> title;
    XbToastTone tone = XbToastTone::warning;
  };

  // Shows `message` over the window of `context`, replacing the toast on screen, and returns
  // its dismiss function; nothing, and nothing shown, without a shown window.
  static Dismiss show(QWidget* context, const QString& message, Options options);
  static Dismiss show(QWidget* context, const QString& message) { return show(context, message, Options{}); }
  static Dismiss showShort(QWidget* context, const QString& message);
  // Only while `context` stands in front (xbViewIsInFront): shown, its route the current one.
  static Dismiss showResult(QWidget* context, const QString& message, bool success);
  static Dismiss showSuccess(QWidget* context, const QString& message) { return showResult(context, message, true); }
  static Dismiss showError(QWidget* context, const QString& message) { return showResult(context, message, false); }

  // The toast widget on screen now, or null; for tests and for the screens entry.
  static QWidget* current();
};

// A short toast over `context` while it still stands: a page's step that ends after the page has
// gone shows nothing.
void showShortToastIfMounted(const QPointer<QWidget>& context, const QString& message);

// Where a toast card of `size` stands in `area` (the window): above the window's bottom, clear of
// the bottom bar, so that it covers no amount or text in the middle of a page; below an open
// dialog's card `dialog` when it would cover it, else above that card.
QRectF xbToastCardRect(const QRectF& area, QSizeF size, std::optional<QRectF> dialog = std::nullopt);

// Paints a toast card into `area` (the window) at fade value `value`, as the shown toast does,
// clear of the open dialog's card `dialog`.
void paintXbToast(QPainter& painter, const QRect& area, const QString& message, const XbCenterToast::Options& options,
                  const brisel::ThemeData& theme, const XbTokens& tokens, bool dark, double value = 1,
                  bool appearing = true, std::optional<QRectF> dialog = std::nullopt);

}  // namespace korvel::xboard
