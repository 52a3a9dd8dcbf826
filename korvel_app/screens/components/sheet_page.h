#pragma once

// Opening a page from a page that may itself sit in a paged sheet.

#include <QVariant>
#include <QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

#include "brisel_ui/routes/navigator.h"

namespace korvel::screens {

// Pushes the page that `page` makes: as a sheet page (sliding in on the sheet's own navigator)
// when `from` sits among the pages of a paged sheet, else as an ordinary page on the nearest
// navigator. Nothing without a navigator.
void pushSheetPage(QWidget* from, const std::function<QWidget*()>& page);

// The same for a page made with its close: ends with what the page closed with once it is gone,
// invalid when it was left without a result or there was nowhere to show it. Outside a paged
// sheet it opens as openItemPage opens a full page.
QCoro::Task<QVariant> openSheetPage(QWidget* from, brisel::PagedSheetRoute::ClosablePageBuilder page);

}  // namespace korvel::screens
