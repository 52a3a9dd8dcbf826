#pragma once

// The form pieces the three account sheets build alike.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/xboard/services/xboard_service.h"

namespace brisel {
class IconButton;
class TextField;
}  // namespace brisel

namespace korvel::xboard {

class AuthStateNotifier;

// A text field of a sheet's form, labelled.
brisel::TextField* xbSheetField(const QString& label);
// A secret field: its text never reaches the input method's history, an accessible value or
// the selection clipboard.
brisel::TextField* xbSheetPasswordField(const QString& label);
// The eye at the end of a password field; `flip` shows or hides the text.
brisel::IconButton* xbPasswordEye(brisel::TextField* field, std::function<void()> flip);
// The room between two rows of the form.
QWidget* xbFormGap(int height = 12);

// A sign-in of one attempt: the login with the attempt as its check and its binding as the last
// step. The service is held until the panel answers, also after the sheet gave up waiting.
QCoro::Task<XbResult<std::string>> signInForAttempt(std::shared_ptr<XboardService> service,
                                                    std::shared_ptr<AuthStateNotifier> notifier, int attempt,
                                                    std::string email, std::string password);

}  // namespace korvel::xboard
