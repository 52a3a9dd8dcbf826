#pragma once

// Opening a page from a page that may itself sit in a paged sheet.

#include <QWidget>
#include <functional>

namespace korvel::screens {

// Pushes the page that `page` makes: as a sheet page (sliding in on the sheet's own navigator)
// when `from` sits among the pages of a paged sheet, else as an ordinary page on the nearest
// navigator. Nothing without a navigator.
void pushSheetPage(QWidget* from, const std::function<QWidget*()>& page);

}  // namespace korvel::screens
