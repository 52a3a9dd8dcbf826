#pragma once

// The form pieces the three account sheets build alike.

#include <QString>
#include <QWidget>
#include <functional>

namespace brisel {
class IconButton;
class TextField;
}  // namespace brisel

namespace korvel::xboard {

// A text field of a sheet's form, labelled.
brisel::TextField* xbSheetField(const QString& label);
// A secret field: its text never reaches the input method's history, an accessible value or
// the selection clipboard.
brisel::TextField* xbSheetPasswordField(const QString& label);
// The eye at the end of a password field; `flip` shows or hides the text.
brisel::IconButton* xbPasswordEye(brisel::TextField* field, std::function<void()> flip);
// The room between two rows of the form.
QWidget* xbFormGap(int height = 12);

}  // namespace korvel::xboard
