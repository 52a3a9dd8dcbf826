#pragma once

// The look settings' items in the kit root over a real container: placing them in a column
// of the page, and writing and reading the two settings records they edit.

#include <QVBoxLayout>
#include <functional>

#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "platform/container/container.h"

namespace korvel::screens {

// Made before the kit root and gone after it, as the items' watchers need. The settings live
// as long as the test: nothing stored is dropped while no widget reads it.
struct LookSettingsHolder {
  container::ProviderContainer container;
  Subscription keepTheme = container.listen(providers::themeSettingProvider, [](const auto&...) {});
  Subscription keepApp = container.listen(providers::appSettingProvider, [](const auto&...) {});
};

class LookSettingsTest : public LookSettingsHolder, public KitPageTest {
 protected:
  void SetUp() override {
    KitPageTest::SetUp();
    new QVBoxLayout(page);
  }
  void writeTheme(const std::function<void(models::ThemeProps&)>& change) {
    container.read(providers::themeSettingProvider.notifier())->updateState([&change](models::ThemeProps props) {
      change(props);
      return props;
    });
  }
  void writeApp(const std::function<void(models::AppSettingProps&)>& change) {
    container.read(providers::appSettingProvider.notifier())->updateState([&change](models::AppSettingProps props) {
      change(props);
      return props;
    });
  }
  models::ThemeProps theme() { return container.read(providers::themeSettingProvider); }
  models::AppSettingProps app() { return container.read(providers::appSettingProvider); }
  // Adds the widget below the ones placed before.
  template <class W>
  W* place(W* widget) {
    page->layout()->addWidget(widget);
    settle();
    return widget;
  }
};

}  // namespace korvel::screens
