#include "korvel_app/xboard/shell/sheets/sheet_form.h"

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"

namespace korvel::xboard {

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

}  // namespace korvel::xboard
