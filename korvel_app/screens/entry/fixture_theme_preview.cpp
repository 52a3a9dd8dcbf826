// The theme page's live preview: with the floating bar of the defaults, a docked bar and a
// glass bar; caught halfway through a fade and through a slide from the dashboard to the
// proxies page; and a choice group of the three theme modes, the system one split, light
// checked. The preview follows the picture's brightness through the theme mode.

#include <QVBoxLayout>

#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/theme_state.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/look/preview_choices.h"
#include "korvel_app/screens/settings/look/theme_preview.h"

namespace korvel::screens::entry {

bool isThemePreviewPage(EntryPage page) {
  switch (page) {
    case EntryPage::themePreview:
    case EntryPage::themePreviewDocked:
    case EntryPage::themePreviewGlass:
    case EntryPage::themePreviewFade:
    case EntryPage::themePreviewSlide:
    case EntryPage::previewChoices: return true;
    default: return false;
  }
}

void seedThemePreview(ScreensFixture& fixture, EntryPage page) {
  if (!isThemePreviewPage(page)) return;
  container::ProviderContainer& container = fixture.container();
  container.read(providers::appSettingProvider.notifier())->updateState([page](models::AppSettingProps props) {
    props.floatingNavigationBar = page != EntryPage::themePreviewDocked;
    props.tabAnimation = page == EntryPage::themePreviewFade ? models::TabAnimation::fade : models::TabAnimation::slide;
    return props;
  });
  container.read(providers::themeSettingProvider.notifier())->updateState([page](models::ThemeProps props) {
    props.liquidGlass = page == EntryPage::themePreviewGlass ? models::LiquidGlassMode::standard : models::LiquidGlassMode::none;
    return props;
  });
}

namespace {

brisel::ColorScheme previewSchemeOf(container::ProviderContainer& container, providers::Brightness brightness) {
  return container.read(providers::genColorSchemeProvider(providers::ColorSchemeRequest{.brightness = brightness}));
}

QWidget* themeModeChoices(container::ProviderContainer& container) {
  const MiniScreenProps light{.scheme = previewSchemeOf(container, providers::Brightness::light)};
  const MiniScreenProps dark{.scheme = previewSchemeOf(container, providers::Brightness::dark)};
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  std::vector<PreviewChoice<models::ThemeMode>> choices{
      {models::ThemeMode::system, texts.auto_(), MiniSplitScreenProps{light, dark}},
      {models::ThemeMode::light, texts.light(), light},
      {models::ThemeMode::dark, texts.dark(), dark}};
  return new PreviewChoiceGroup<models::ThemeMode>({texts.themeMode(), glyphs::info()}, std::move(choices),
                                                   models::ThemeMode::light, [](const models::ThemeMode&) {});
}

}  // namespace

QWidget* makeThemePreviewEntryPage(container::ProviderContainer& container, EntryPage page, bool dark) {
  container.read(providers::themeSettingProvider.notifier())->updateState([dark](models::ThemeProps props) {
    props.themeMode = dark ? models::ThemeMode::dark : models::ThemeMode::light;
    return props;
  });
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 16, 0, 16);
  if (page == EntryPage::previewChoices) {
    layout->addWidget(themeModeChoices(container));
    layout->addStretch();
    return content;
  }
  auto* preview = new ThemeLivePreview(container);
  layout->addWidget(preview);
  layout->addStretch();
  if (page == EntryPage::themePreviewFade || page == EntryPage::themePreviewSlide) {
    // Halfway from the dashboard to the proxies page, held still for the picture.
    MiniScreenProps props = preview->screen()->props();
    props.selected = 1;
    props.previous = 0;
    props.progress = 0.5;
    preview->screen()->setProps(props);
  }
  return content;
}

}  // namespace korvel::screens::entry
