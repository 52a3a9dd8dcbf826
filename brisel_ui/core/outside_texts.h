#pragma once

// The kit texts of widgets outside every kit root (sheets and dialogs shown over the window
// that holds the root): those of the root that gave them last, while it lives; English
// otherwise.

#include <QWidget>

#include "brisel_ui/core/localizations.h"

namespace brisel {

void setTextsOutsideRoots(const QWidget* root, UiLocalizationsPtr texts);
// A root going: its texts no longer answer outside it.
void forgetTextsOutsideRoots(const QWidget* root);
const UiLocalizations& textsOutsideRoots();

}  // namespace brisel
