#include "korvel_app/xboard/shell/sheets/sheet_form.h"

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/text/text_field.h"
#include <QScrollArea>

#include "korvel_app/xboard/services/auth_state_notifier.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"

namespace korvel::xboard {

void XbAuthSheetBody::setScaffold(XbSheetScaffold* scaffold) {
  _scaffold = scaffold;
  _scaffold->setParent(this);
  // Without the platform's bar across the sheet's rounded edge.
  if (auto* area = _scaffold->findChild<QScrollArea*>()) area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int XbAuthSheetBody::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  return _scaffold->heightForWidth(width - m.left() - m.right()) + m.top() + m.bottom();
}

QSize XbAuthSheetBody::sizeHint() const { return {380, heightForWidth(380)}; }

void XbAuthSheetBody::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(contentsRect()); }

void XbAuthSheetBody::fitFrame() {
  updateGeometry();
  xbSheetContentChanged(this);
}

brisel::TextField* xbSheetField(const QString& label) {
  auto* field = new brisel::TextField;
  field->setDecoration(brisel::InputDecoration{.hintText = label, .hasSuffixIcon = false});
  return field;
}

brisel::TextField* xbSheetPasswordField(const QString& label) {
  brisel::TextField* field = xbSheetField(label);
  field->setSensitive(true);
  field->setObscureText(true);
  return field;
}

brisel::IconButton* xbPasswordEye(brisel::TextField* field, std::function<void()> flip) {
  auto* eye = new brisel::IconButton(brisel::glyphButtonIcon(glyphs::eyeOff()));
  eye->setToolTip(QStringLiteral("显示或隐藏密码"));
  eye->setOnPressed(std::move(flip));
  field->setSuffixIcon(eye);
  brisel::InputDecoration decoration = field->decoration().value_or(brisel::InputDecoration{});
  decoration.hasSuffixIcon = true;
  field->setDecoration(decoration);
  return eye;
}

QWidget* xbFormGap(int height) {
  auto* gap = new QWidget;
  gap->setFixedHeight(height);
  return gap;
}

namespace {

QCoro::Task<bool> establishFor(std::weak_ptr<AuthStateNotifier> weak, int attempt, std::string token) {
  const std::shared_ptr<AuthStateNotifier> live = weak.lock();
  if (!live) co_return false;
  auto establishing = live->establish(attempt, std::move(token));
  co_return co_await std::move(establishing);
}

}  // namespace

QCoro::Task<XbResult<std::string>> signInForAttempt(std::shared_ptr<XboardService> service,
                                                    std::shared_ptr<AuthStateNotifier> notifier, int attempt,
                                                    std::string email, std::string password) {
  const std::weak_ptr<AuthStateNotifier> weak = notifier;
  notifier.reset();
  IsActive isActive = [weak, attempt] {
    const std::shared_ptr<AuthStateNotifier> live = weak.lock();
    return live && live->isAttemptCurrent(attempt);
  };
  EstablishStep establish = [weak, attempt](std::string token) { return establishFor(weak, attempt, std::move(token)); };
  auto signingIn = service->authenticate(std::move(email), std::move(password), std::move(isActive), std::move(establish));
  co_return co_await std::move(signingIn);
}

}  // namespace korvel::xboard
