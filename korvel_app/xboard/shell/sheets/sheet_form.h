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
class XbSheetScaffold;

// An account sheet around its scaffold: as tall as the whole form at a width, so that the
// frame shows it whole where the window allows; a shorter window scrolls it by wheel or drag.
class XbAuthSheetBody : public QWidget {
 public:
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }
  XbSheetScaffold* scaffold() const { return _scaffold; }

 protected:
  explicit XbAuthSheetBody(QWidget* parent) : QWidget(parent) {}
  void setScaffold(XbSheetScaffold* scaffold);
  // After a banner, hint or message line came or went: the frame fits the form again.
  void fitFrame();
  void resizeEvent(QResizeEvent* event) override;

  XbSheetScaffold* _scaffold = nullptr;
};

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
