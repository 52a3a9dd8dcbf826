#include "korvel_app/screens/settings/look/theme_common.h"

#include <QResizeEvent>

#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/common_button.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "platform/container/container.h"

namespace korvel::screens::detail {

void writeThemeProps(container::ProviderContainer& container, const std::function<void(models::ThemeProps&)>& change) {
  container.read(providers::themeSettingProvider.notifier())->updateState([&change](models::ThemeProps props) {
    change(props);
    return props;
  });
}

void writeAppSettings(container::ProviderContainer& container,
                      const std::function<void(models::AppSettingProps&)>& change) {
  container.read(providers::appSettingProvider.notifier())->updateState([&change](models::AppSettingProps props) {
    change(props);
    return props;
  });
}

ResetButton::ResetButton(std::function<void()> onPressed, QWidget* parent)
    : QWidget(parent), _host(nullptr), _button(new brisel::IconButton(brisel::glyphButtonIcon(glyphs::reset()))) {
  new brisel::TonalButtonTheme(this, false, false, brisel::TonalButtonSize::section);
  _button->setTooltip(l10n::currentAppLocalizations().reset());
  _button->setIconSize(brisel::tonalIconSizeOf(brisel::TonalButtonSize::section));
  _button->setOnPressed(std::move(onPressed));
  auto* elastic = new brisel::ElasticButton(this);
  elastic->setButton(_button);
  _host = elastic;
}

QSize ResetButton::sizeHint() const {
  const int side = int(std::ceil(brisel::tonalExtentOf(brisel::TonalButtonSize::section)));
  return {side, side};
}

void ResetButton::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _host->setGeometry(rect());
}

}  // namespace korvel::screens::detail
