#pragma once

// What the pages of the look settings share: the reset button of their section headers, and
// the two settings every miniature of the application is drawn with.

#include <QWidget>
#include <functional>

#include "korvel_app/models/config.h"
#include "korvel_app/providers/config.h"

namespace brisel {
class IconButton;
}

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens::detail {

// Whether the settings ask for liquid glass at all.
inline auto liquidGlassProvider() {
  return providers::themeSettingProvider.select(
      [](const models::ThemeProps& props) { return props.liquidGlass != models::LiquidGlassMode::none; });
}
// Whether the bottom bar floats.
inline auto floatingBarProvider() {
  return providers::appSettingProvider.select(
      [](const models::AppSettingProps& props) { return props.floatingNavigationBar; });
}

// Stores the settings changed by `change` (in place on a copy); the notifier stores only a
// record that differs.
void writeThemeProps(container::ProviderContainer& container, const std::function<void(models::ThemeProps&)>& change);
void writeAppSettings(container::ProviderContainer& container,
                      const std::function<void(models::AppSettingProps&)>& change);

// A compact reset button for a section header: a tonal icon button that swells on press, with
// the tooltip "Reset". Pressing it runs the action; the button itself changes nothing.
class ResetButton final : public QWidget {
 public:
  explicit ResetButton(std::function<void()> onPressed, QWidget* parent = nullptr);

  brisel::IconButton* button() const { return _button; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _host;
  brisel::IconButton* _button;
};

}  // namespace korvel::screens::detail
