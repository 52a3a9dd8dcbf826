// The ignored lines of a module: their messages, their grouping by section, and the sheet that
// shows them row by row.

#include "korvel_app/screens/mitm/module_skips_view.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <string>
#include <vector>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/children_of_type.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::mitm {
namespace {

using Reason = models::MitmModuleSkipReason;
using models::MitmModuleSkip;

TEST(ModuleSkipMessages, NameTheReasonAndASkippedSectionAsWritten) {
  struct Case {
    MitmModuleSkip skip;
    const char* message;
  };
  const Case cases[] = {
      {{.section = "URL rewrite ", .entry = "x", .reason = Reason::section},
       "The [URL rewrite ] section is not supported"},
      {{.section = "General", .entry = "y", .reason = Reason::section}, "The [General] section is not supported"},
      {{.section = "Rule", .entry = "z", .reason = Reason::policy},
       "Only the DIRECT and REJECT policies are supported"},
      {{.section = "Map Local", .entry = "w", .reason = Reason::relativeData},
       "The file this line names is not attached; use a URL or attach it"},
      {{.section = "mitm", .entry = "v", .reason = Reason::unreadable}, "This line cannot be read"},
  };
  for (const Case& c : cases) EXPECT_EQ(skipMessage(c.skip), QString::fromUtf8(c.message)) << c.skip.section;
}

class ModuleSkipsViewTest : public KitPageTest {};

TEST_F(ModuleSkipsViewTest, EachSectionListsItsLinesInOrderWithTheirReasons) {
  const List<MitmModuleSkip> skips{
      {.section = "Script",
       .entry = "a = type=cron,script-path=https://s.example.com/a.js",
       .reason = Reason::notDownloaded},
      {.section = "Panel", .entry = "status = script-name=a", .reason = Reason::section},
      {.section = "Script", .entry = "b = type=dns,script-path=b.js", .reason = Reason::scriptType},
  };
  const std::vector<MitmSkipGroup> groups = groupSkipsBySection(skips);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].section, QStringLiteral("Script"));
  EXPECT_EQ(groups[0].skips.size(), 2u);
  EXPECT_EQ(groups[1].section, QStringLiteral("Panel"));

  showModuleSkips(page, skips);
  MitmModuleSkipsView* view = shownChildOver<MitmModuleSkipsView>(&root);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->options().title, QStringLiteral("Ignored lines"));
  std::vector<ListSection*> sections;
  ASSERT_TRUE(korvel::testing::processEventsUntil(
      [&] { return (sections = brisel::childrenOfType<ListSection>(view->list())).size() == 2; },
      std::chrono::seconds(3)));
  // Each row: the entry, monospace, over its reason; the whole entry as its tooltip.
  std::vector<std::vector<std::pair<QString, QString>>> shown;
  for (ListSection* section : sections) {
    auto& rows = shown.emplace_back();
    for (ListItem* row : brisel::childrenOfType<ListItem>(section)) {
      auto* entry = brisel::childOfType<brisel::StyledText>(row);
      auto* reason = brisel::childOfType<EmojiText>(row);
      ASSERT_NE(entry, nullptr);
      ASSERT_NE(reason, nullptr);
      EXPECT_EQ(entry->shownStyle().fontFamily, QStringLiteral("JetBrainsMono"));
      EXPECT_EQ(row->toolTip(), entry->text());
      rows.emplace_back(entry->text(), reason->text());
    }
  }
  using Rows = std::vector<std::pair<QString, QString>>;
  EXPECT_EQ(shown, (std::vector<Rows>{
                       {{"a = type=cron,script-path=https://s.example.com/a.js", "Its file has not been downloaded"},
                        {"b = type=dns,script-path=b.js", "This script type is not supported"}},
                       {{"status = script-name=a", "The [Panel] section is not supported"}},
                   }));
}

}  // namespace
}  // namespace korvel::screens::mitm
