// The settings hub and the advanced configuration page in the kit root: which rows each
// section holds, the developer row coming and going with its setting, and the page each row
// opens when clicked.

#include "korvel_app/screens/settings/tools/tools_view.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QScrollArea>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/routes/navigator.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/settings/about/about_view.h"
#include "korvel_app/screens/settings/backup/backup_and_restore_view.h"
#include "korvel_app/screens/settings/disclaimer/disclaimer_view.h"
#include "korvel_app/screens/settings/dns/dns_view.h"
#include "korvel_app/screens/settings/general/general_view.h"
#include "korvel_app/screens/settings/hot_keys/hot_key_view.h"
#include "korvel_app/screens/settings/look/locale_item.h"
#include "korvel_app/screens/settings/look/theme_view.h"
#include "korvel_app/screens/settings/network/network_view.h"
#include "korvel_app/screens/settings/rules/added_rules_view.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace tools_view_test {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

void settle() {
  processEventsUntil([] { return false; }, 20ms);
}

// The rows of a section, top to bottom.
std::vector<ListItem*> rowsOf(QWidget* section) {
  std::vector<ListItem*> rows = section ? brisel::childrenOfType<ListItem>(section) : std::vector<ListItem*>{};
  std::stable_sort(rows.begin(), rows.end(), [section](QWidget* a, QWidget* b) {
    return a->mapTo(section, QPoint()).y() < b->mapTo(section, QPoint()).y();
  });
  return rows;
}

QString titleOf(ListItem* row) {
  const auto texts = brisel::childrenOfType<EmojiText>(row);
  return texts.empty() ? QString() : texts.front()->text();
}

std::vector<QString> titlesOf(QWidget* section) {
  std::vector<QString> titles;
  for (ListItem* row : rowsOf(section)) titles.push_back(titleOf(row));
  return titles;
}

ListItem* rowTitled(QWidget* section, const QString& title) {
  for (ListItem* row : rowsOf(section))
    if (titleOf(row) == title) return row;
  return nullptr;
}

void clickRow(QWidget* page, ListItem* row) {
  ASSERT_NE(row, nullptr);
  if (auto* area = brisel::childOfType<QScrollArea>(page)) area->ensureWidgetVisible(row, 0, 80);
  settle();
  clickWhereUserWould(row);
}

models::NavigationItem moreItem(models::PageLabel label, models::NavigationItemMode mode) {
  return models::NavigationItem{.glyph = {}, .label = label, .builder = {}, .path = {}, .modes = {mode}};
}

class ToolsViewTest : public KitRootTest {
 protected:
  // The hub over `moreTools` as the navigation's leftovers.
  void show(List<models::NavigationItem> moreTools) {
    _container = std::make_unique<container::ProviderContainer>(
        std::vector<container::Override>{providers::moreToolsSelectorStateProvider.overrideWithBuild(
            [moreTools](container::Ref) { return models::MoreToolsSelectorState{moreTools}; })});
    view = new ToolsView(*_container, [this](models::PageLabel label, QWidget* parent) {
      made.push_back(label);
      return new QWidget(parent);
    });
    root.setHome(view);
    settle();
  }
  container::ProviderContainer& container() { return *_container; }
  void setDeveloperMode(bool on) {
    container().read(providers::appSettingProvider.notifier())->updateState([on](models::AppSettingProps settings) {
      settings.developerMode = on;
      return settings;
    });
    settle();
  }

  ToolsView* view = nullptr;
  std::vector<models::PageLabel> made;

 private:
  std::unique_ptr<container::ProviderContainer> _container;
};

TEST_F(ToolsViewTest, WithEveryEntryInTheNavigationThePageStartsWithTheSettingsSection) {
  show({});
  EXPECT_EQ(view->moreTools(), nullptr);
  const auto sections = brisel::childrenOfType<ListSection>(view);
  ASSERT_FALSE(sections.empty());
  EXPECT_EQ(view->settingsSection()->mapTo(view, QPoint()).y(), sections.front()->mapTo(view, QPoint()).y());
  EXPECT_EQ(titlesOf(view->settingsSection()),
            (std::vector<QString>{"Language", "Theme", "Hotkey management", "Backup and restore",
                                  "Advanced configuration", "General"}));
  EXPECT_NE(brisel::childOfType<detail::LocaleItem>(view->settingsSection()), nullptr);
}

TEST_F(ToolsViewTest, TheEntriesLeftOutOfTheNavigationOpenTheirPages) {
  using models::NavigationItemMode;
  show({moreItem(models::PageLabel::dns, NavigationItemMode::more),
        moreItem(models::PageLabel::resources, NavigationItemMode::moreFull)});
  ASSERT_NE(view->moreTools(), nullptr);
  EXPECT_EQ(titlesOf(view->moreTools()), (std::vector<QString>{"DNS queries", "Resources"}));
  clickRow(view, rowTitled(view->moreTools(), "Resources"));
  ASSERT_TRUE(processEventsUntil([&] { return !made.empty(); }, 5s));
  EXPECT_EQ(made, (std::vector{models::PageLabel::resources}));
}

TEST_F(ToolsViewTest, TheDeveloperRowFollowsDeveloperMode) {
  show({});
  using brisel::ItemPosition;
  auto positions = [&] {
    std::vector<std::optional<ItemPosition>> found;
    for (ListItem* row : rowsOf(view->otherSection())) found.push_back(row->position());
    return found;
  };
  EXPECT_EQ(titlesOf(view->otherSection()), (std::vector<QString>{"Disclaimer", "About"}));
  EXPECT_EQ(positions(), (std::vector<std::optional<ItemPosition>>{ItemPosition::start, ItemPosition::end}));
  setDeveloperMode(true);
  EXPECT_EQ(titlesOf(view->otherSection()), (std::vector<QString>{"Disclaimer", "Developer mode", "About"}));
  EXPECT_EQ(positions(),
            (std::vector<std::optional<ItemPosition>>{ItemPosition::start, ItemPosition::middle, ItemPosition::end}));
  setDeveloperMode(false);
  EXPECT_EQ(titlesOf(view->otherSection()), (std::vector<QString>{"Disclaimer", "About"}));
}

// Each row of the hub and of the advanced page, and whether the page it opened is the one it names.
struct OpenCase {
  const char* title;
  std::function<bool(QWidget* root)> opened;
};

template <class Page>
std::function<bool(QWidget*)> shows() {
  return [](QWidget* root) {
    for (Page* page : brisel::childrenOfType<Page>(root))
      if (page->isVisible()) return true;
    return false;
  };
}

TEST_F(ToolsViewTest, EachRowOpensItsPage) {
  show({});
  const std::vector<OpenCase> cases{
      {"Theme", shows<ThemeView>()},
      {"Hotkey management", shows<HotKeyView>()},
      {"Backup and restore", shows<BackupAndRestore>()},
      {"Advanced configuration", shows<AdvancedConfigView>()},
      {"General", shows<GeneralView>()},
      {"Disclaimer", shows<DisclaimerView>()},
      {"About", shows<AboutView>()},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.title);
    show({});
    ListItem* row = rowTitled(view->settingsSection(), c.title);
    if (!row) row = rowTitled(view->otherSection(), c.title);
    clickRow(view, row);
    EXPECT_TRUE(processEventsUntil([&] { return c.opened(&root); }, 5s));
  }
}

TEST_F(ToolsViewTest, TheAdvancedPageOpensTheCoreEditorsAndTheCustomResources) {
  container::ProviderContainer container;
  auto* page = new AdvancedConfigView(container);
  root.setHome(page);
  settle();
  EXPECT_EQ(titlesOf(page->coreSection()), (std::vector<QString>{"Network", "DNS", "Added rules", "Script"}));
  EXPECT_EQ(titlesOf(page->customSection()),
            (std::vector<QString>{"Proxies", "Rule providers", "Filters", "Icon sets"}));
  const std::vector<OpenCase> cases{{"Network", shows<NetworkListView>()},
                                    {"DNS", shows<DnsView>()},
                                    {"Added rules", shows<settings::AddedRulesView>()}};
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.title);
    page = new AdvancedConfigView(container);
    root.setHome(page);
    settle();
    clickRow(page, rowTitled(page->coreSection(), c.title));
    EXPECT_TRUE(processEventsUntil([&] { return c.opened(&root); }, 5s));
  }
}

// Every row of the hub and of the advanced page, clicked in turn in the one navigator: each
// page comes in on top, is shown, and goes back.
TEST_F(ToolsViewTest, EveryPageOfBothHubsComesInOverTheRealNavigatorAndGoesBack) {
  show({});
  setDeveloperMode(true);
  brisel::Navigator* navigator = brisel::Navigator::of(view);
  ASSERT_NE(navigator, nullptr);
  const auto openAndReturn = [&](QWidget* hub, ListItem* row, const QString& title) {
    SCOPED_TRACE(title.toStdString());
    const int depth = navigator->depth();
    clickRow(hub, row);
    ASSERT_TRUE(processEventsUntil(
        [&] { return navigator->depth() == depth + 1 && !navigator->isMoving() && navigator->currentPage()->isVisible(); },
        5s));
    settle();
    ASSERT_TRUE(navigator->pop());
    ASSERT_TRUE(processEventsUntil([&] { return navigator->depth() == depth && !navigator->isMoving() && hub->isVisible(); }, 5s));
  };
  const std::vector<QString> hubRows{"Theme",   "Hotkey management", "Backup and restore", "Advanced configuration",
                                     "General", "Disclaimer",        "Developer mode",     "About"};
  for (const QString& title : hubRows) {
    ListItem* row = rowTitled(view->settingsSection(), title);
    if (!row) row = rowTitled(view->otherSection(), title);
    openAndReturn(view, row, title);
  }
  ListItem* advancedRow = rowTitled(view->settingsSection(), "Advanced configuration");
  clickRow(view, advancedRow);
  ASSERT_TRUE(processEventsUntil([&] { return navigator->depth() == 2 && !navigator->isMoving(); }, 5s));
  QWidget* current = navigator->currentPage();
  auto* advanced = dynamic_cast<AdvancedConfigView*>(current);
  if (!advanced) advanced = brisel::childOfType<AdvancedConfigView>(current);
  ASSERT_NE(advanced, nullptr);
  for (QWidget* section : {static_cast<QWidget*>(advanced->coreSection()), static_cast<QWidget*>(advanced->customSection())})
    for (ListItem* row : rowsOf(section)) openAndReturn(advanced, row, titleOf(row));
}

}  // namespace tools_view_test
}  // namespace korvel::screens
