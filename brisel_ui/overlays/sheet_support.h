#pragma once

// What the kit's sheets share behind their widgets: the barrier's colour along the route, the
// labels assistive tools read, and the dismissal through the page's handler.

#include <functional>
#include <memory>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/overlays/sheet_scopes.h"

class QWidget;

namespace brisel {
class ScopeWatcher;
class UiLocalizations;
}  // namespace brisel

namespace brisel::detail {

// The barrier's colour at route value `value`: the ease curve from alpha 0 to `color`.
Color barrierAt(Color color, double value);
// The kit texts above `watcher`, English outside the application root.
const UiLocalizations& sheetTextsOf(ScopeWatcher& watcher);
// The barrier reads as "Close"; the panel as "Dialog", except on macOS.
void labelSheet(QWidget* barrier, QWidget* panel, const UiLocalizations& texts);
// The page's dismiss handler when it set one, else `close`.
void runDismissal(const std::shared_ptr<SheetDismissNotifier>& slot, const std::function<void()>& close);
// Where a sheet opened from `from` stands: the outermost widget around it that hosts a theme
// (the kit root), so that the sheet reads the root's scopes, its theme among them; the window
// when there is none. A window may hold the root among widgets of its own.
QWidget* sheetHostFor(QWidget* from);
// Keeps `sheet` over the whole of `window`, from now on.
void fillWindow(QWidget* sheet, QWidget* window);
// Shows `sheet` on top of its window and gives focus to `content` when it takes it, else to
// the sheet: Back then goes to the content first (a nested paged sheet walks its pages).
void presentSheet(QWidget* sheet, QWidget* content);

}  // namespace brisel::detail
