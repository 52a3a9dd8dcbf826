// The look settings: the theme page as it opens, scrolled to its choice items and to its lower
// items, with the bar docked (liquid glass on, which the docked thumbnail still leaves out); the
// text scale item at a custom 115 %; the font family page over families every test machine has,
// loaded and still loading; the language row with its options open.

#include <QApplication>
#include <QScrollBar>
#include <algorithm>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "korvel_app/common/system_fonts.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/look/font_family_view.h"
#include "korvel_app/screens/settings/look/font_label.h"
#include "korvel_app/screens/settings/look/locale_item.h"
#include "korvel_app/screens/settings/look/text_scale_item.h"
#include "korvel_app/screens/settings/look/theme_view.h"
#include "platform/async/completer.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::entry {

namespace {

// The families the set-up installs on every machine the tests run on.
std::vector<std::string> themeEntryFamilies() {
  return {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif", "JetBrains Mono", "WenQuanYi Micro Hei"};
}

// The font page reads the families when it is made: the fixture's reader stands in for that
// one reading only.
FontFamilyView* makeThemeFontFamilyView(container::ProviderContainer& container, bool loading) {
  common::FontFamiliesReader& reader = common::systemFontFamiliesReader();
  const common::FontFamiliesReader saved = reader;
  reader = [loading]() -> QCoro::Task<std::vector<std::string>> {
    // Never answered while the process runs.
    static async::Completer<std::vector<std::string>> never;
    if (loading) co_return co_await never;
    co_return themeEntryFamilies();
  };
  auto* view = new FontFamilyView(container);
  reader = saved;
  return view;
}

// Scrolls the page so that its `index`th child starts where the first one does.
void scrollThemeTo(brisel::BriselApp& root, std::size_t index) {
  const auto views = brisel::childrenOfType<ThemeView>(&root);
  if (views.empty()) return;
  ThemeView* view = views.front();
  settleEntry(100);
  const int top = view->items()[0]->y();
  view->list()->verticalScrollBar()->setValue(view->items()[index]->y() - top);
  settleEntry(100);
}

}  // namespace

bool isThemeEntryPage(EntryPage page) {
  // The look settings' pages stand together, from the theme page to the language row.
  return page >= EntryPage::theme && page <= EntryPage::language;
}

void seedTheme(ScreensFixture& fixture, EntryPage page) {
  if (!isThemeEntryPage(page)) return;
  container::ProviderContainer& container = fixture.container();
  container.read(providers::themeSettingProvider.notifier())->updateState([page](models::ThemeProps props) {
    if (page == EntryPage::themeDocked) props.liquidGlass = models::LiquidGlassMode::standard;
    if (page == EntryPage::textScaleCustom) props.textScale = {.enable = true, .scale = 1.15};
    if (page == EntryPage::themeLower) props.sidebarBlur = true;
    return props;
  });
  if (page == EntryPage::themeDocked) {
    container.read(providers::appSettingProvider.notifier())->updateState([](models::AppSettingProps props) {
      props.floatingNavigationBar = false;
      return props;
    });
  }
  if (page == EntryPage::language) {
    container.read(providers::appSettingProvider.notifier())->updateState([](models::AppSettingProps props) {
      props.locale = "fr";
      return props;
    });
  }
}

QWidget* makeThemeEntryPage(container::ProviderContainer& container, EntryPage page, bool dark) {
  // The miniatures that follow the mode draw in the picture's brightness, with "Auto" chosen.
  container.read(providers::systemBrightnessProvider.notifier())
      ->setValue(dark ? providers::Brightness::dark : providers::Brightness::light);
  const auto& texts = l10n::currentAppLocalizations();
  switch (page) {
    case EntryPage::textScaleCustom:
      return new BaseScaffold(texts.theme(), makeSettingsSectionBody({new detail::TextScaleFactorItem(container)}));
    case EntryPage::fontFamily: return makeThemeFontFamilyView(container, false);
    case EntryPage::fontFamilyLoading: return makeThemeFontFamilyView(container, true);
    case EntryPage::language:
      return new BaseScaffold(texts.tools(),
                              makeSettingsSectionBody({buildListSection({new detail::LocaleItem(container)},
                                                                        {.title = texts.settings()})}));
    default: return new ThemeView(container);
  }
}

void openThemeOverlay(EntryPage page, brisel::BriselApp& root) {
  switch (page) {
    case EntryPage::themeItems: scrollThemeTo(root, 1); break;
    case EntryPage::themeLower: scrollThemeTo(root, 6); break;
    case EntryPage::themeDocked: scrollThemeTo(root, 4); break;
    case EntryPage::fontFamily: {
      // One family a frame: the picture waits until the labels in view are all revealed.
      settleEntry(100);
      korvel::testing::processEventsUntil(
          [] { return detail::FontReveal::waitingCount() == 0 && !detail::FontReveal::isScheduled(); },
          std::chrono::milliseconds(4900));
      break;
    }
    case EntryPage::language: {
      // The row's options as its menu lists them, drawn in the page below the row's value (a
      // real menu is a window of its own).
      settleEntry(100);
      const auto items = brisel::childrenOfType<detail::LocaleItem>(&root);
      if (items.empty() || !items.front()->row()) break;
      QWidget* home = root.home();
      ListItem* row = items.front()->row();
      const LocaleChoice current = localeChoiceOf(std::string("fr"));
      std::vector<brisel::PopupMenuItem> entries;
      for (const LocaleChoice& choice : localeChoices())
        entries.push_back({.label = choice.text ? localeLabel(*choice.text) : l10n::currentAppLocalizations().defaultText(),
                           .onTap = [] {},
                           .checked = choice == current});
      auto* menu = new brisel::PopupMenu(std::move(entries), {}, home);
      const int shadow = brisel::PopupMenu::kShadowRoom;
      const QPoint corner = row->mapTo(home, QPoint(row->width(), row->height()));
      // The room its popup would give it: down to the window's edge.
      menu->setMaximumHeight(std::max(1, home->height() - (corner.y() + 4 - shadow)));
      const QSize size = menu->sizeHint();
      menu->setGeometry(QRect(QPoint(corner.x() - size.width() + shadow - 8, corner.y() + 4 - shadow), size));
      menu->show();
      menu->raise();
      settleEntry(100);
      break;
    }
    default: break;
  }
}

}  // namespace korvel::screens::entry
