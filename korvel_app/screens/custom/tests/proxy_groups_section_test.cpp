// The proxy groups section of a custom profile over a database file, driven by clicks, menus and
// drags: copy names and where copies land, the header's actions as the list and the selection
// change, deleting with the question that names what still uses a group, back leaving a mode
// before the page, a drag writing the moved group alone, and a tap opening the editor.

#include "korvel_app/screens/custom/groups/proxy_groups_section.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "brisel_ui/lists/list_header.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/lists/sortable.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/routes/navigator_key.h"
#include "brisel_ui/status/null_status.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/database/custom_proxies.h"
#include "korvel_app/database/groups.h"
#include "korvel_app/database/profiles.h"
#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/custom_profile.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/common_target_icon.h"
#include "korvel_app/screens/components/form/custom_issues_banner.h"
#include "korvel_app/screens/components/form/nested_form_sheet.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"
#include "korvel_app/screens/custom/groups/edit_proxy_group_view.h"
#include "korvel_app/screens/custom/groups/group_copies.h"
#include "korvel_app/screens/custom/tests/custom_editor_fixture.h"
#include "platform/async/detach.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::screens::custom {
namespace groups_section_test {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using models::ProxyGroup;

constexpr std::int64_t kProfile = 71;

ProxyGroup group(std::int64_t id, std::string name, models::GroupType type = models::GroupType::Selector) {
  return ProxyGroup{.profileId = kProfile,
                    .id = id,
                    .name = std::move(name),
                    .type = type,
                    .proxies = List<std::string>{"DIRECT"},
                    .order = "a" + std::to_string(id)};
}

std::vector<std::string> namesOf(const std::vector<ProxyGroup>& groups) {
  std::vector<std::string> names;
  for (const ProxyGroup& g : groups) names.push_back(g.name);
  return names;
}

// ---- copy names

TEST(ProxyGroupCopies, NamesTakeTheFirstFreeCounterOfTheBaseName) {
  struct Case {
    const char* label;
    std::vector<std::string> names;
    std::vector<std::string> copied;
    std::optional<std::vector<std::string>> proxies;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a first copy", {"HK"}, {"HK"}, std::nullopt, {"HK-01"}},
      {"a counter is replaced", {"HK-01"}, {"HK-01"}, std::nullopt, {"HK-02"}},
      {"a free lower counter comes first", {"HK", "HK-02"}, {"HK-02"}, std::nullopt, {"HK-01"}},
      {"four digits count as a counter", {"Auto-2024"}, {"Auto-2024"}, std::nullopt, {"Auto-01"}},
      {"one digit does not", {"Auto-7"}, {"Auto-7"}, std::nullopt, {"Auto-7-01"}},
      {"each new name is taken at once", {"A", "A-01"}, {"A", "A-01"}, std::nullopt, {"A-02", "A-03"}},
      {"a custom proxy's name is skipped", {"HK"}, {"HK"}, std::vector<std::string>{"HK-01"}, {"HK-02"}},
      {"proxies still loading take nothing", {"HK"}, {"HK"}, std::nullopt, {"HK-01"}},
      {"past nine",
       {"N", "N-01", "N-02", "N-03", "N-04", "N-05", "N-06", "N-07", "N-08", "N-09"},
       {"N"},
       std::nullopt,
       {"N-10"}},
  };
  for (const Case& c : cases) {
    std::vector<ProxyGroup> groups;
    std::set<std::int64_t> ids;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      groups.push_back(group(std::int64_t(i + 1), c.names[i], models::GroupType::URLTest));
      if (std::find(c.copied.begin(), c.copied.end(), c.names[i]) != c.copied.end()) ids.insert(std::int64_t(i + 1));
    }
    std::optional<Set<std::string>> proxies;
    if (c.proxies) proxies = Set<std::string>(*c.proxies);
    std::int64_t next = 1000;
    const Map<std::int64_t, ProxyGroup> copies =
        proxyGroupCopies(List<ProxyGroup>(groups), ids, proxies, [&next] { return next++; });
    ASSERT_EQ(copies.size(), c.expected.size()) << c.label;
    // In list order: the copies take their numbers one after another.
    std::size_t k = 0;
    for (const ProxyGroup& original : groups) {
      const ProxyGroup* copy = copies.find(original.id);
      if (!copy) continue;
      EXPECT_EQ(copy->name, c.expected[k]) << c.label;
      EXPECT_EQ(copy->id, 1000 + std::int64_t(k)) << c.label;
      ProxyGroup same = *copy;
      same.id = original.id;
      same.name = original.name;
      EXPECT_EQ(same, original) << c.label << ": every other field is kept";
      ++k;
    }
  }
}

// ---- the section

class FixedHeight final : public QWidget {
 public:
  explicit FixedHeight(int height) : _height(height) {}
  QSize sizeHint() const override { return {200, _height}; }

 private:
  int _height;
};

class SectionPage final : public QWidget {
 public:
  explicit SectionPage(CustomProxyGroupsSection* section)
      : _scaffold(new Scaffold(section, ScaffoldOptions{.title = QStringLiteral("My rules")}, this)) {}
  Scaffold* scaffold() const { return _scaffold; }

 protected:
  void resizeEvent(QResizeEvent*) override { _scaffold->setGeometry(rect()); }

 private:
  Scaffold* _scaffold;
};

class ProxyGroupsSectionTest : public testing::CustomEditorTest {
 protected:
  void SetUp() override {
    CustomEditorTest::SetUp();
    storeCustomProfile(kProfile);
    keep(providers::proxyGroupsProvider(kProfile));
    settle();
  }

  static void settle() { settleUi(); }

  void store(const std::vector<ProxyGroup>& groups) {
    await(db().batch([&](database::Batch& b) { db().proxyGroupsDao().putAll(b, List<ProxyGroup>(groups)); }));
  }
  std::vector<ProxyGroup> listed() {
    const auto value = container().read(providers::proxyGroupsProvider(kProfile));
    return value.valueOrNull() ? value.valueOrNull()->toVector() : std::vector<ProxyGroup>();
  }
  // The table as the next read gives it, by order key.
  std::vector<ProxyGroup> storedRows() {
    settle();
    std::vector<ProxyGroup> rows = await(db().proxyGroupsDao().groupsOfProfile(kProfile).get()).toVector();
    std::sort(rows.begin(), rows.end(), [](const ProxyGroup& a, const ProxyGroup& b) { return a.order < b.order; });
    return rows;
  }
  bool showsRows(std::size_t count) {
    return processEventsUntil(
        [&] {
          if (!section->groups() || section->groups()->size() != count) return false;
          for (std::size_t i = 0; i < count; ++i)
            if (!section->rowAt(int(i))) return false;
          return true;
        },
        3s);
  }

  // The section on a page pushed over the home, so that back has somewhere to go.
  void open(std::size_t rows) {
    section = new CustomProxyGroupsSection(container(), kProfile);
    page = new SectionPage(section);
    root.navigator().push(page);
    ASSERT_TRUE(showsRows(rows));
    settle();
  }

  // The header's buttons by their labels (the sort toggle by its tooltip).
  std::vector<QString> headerLabels() const {
    std::vector<QString> labels;
    for (auto* button : brisel::childrenOfType<brisel::StyledButton>(section->header()))
      labels.push_back(button->accessibleName());
    return labels;
  }
  void clickHeader(const QString& label) {
    for (auto* button : brisel::childrenOfType<brisel::StyledButton>(section->header()))
      if (button->accessibleName() == label) {
        clickWhereUserWould(button);
        settle();
        return;
      }
    ADD_FAILURE() << "no header button " << label.toStdString();
  }
  void check(int index) {
    detail::ProxyGroupItem* row = section->rowAt(index);
    ASSERT_NE(row, nullptr) << index;
    clickWhereUserWould(row->item()->checkbox());
    settle();
  }
  void pickFromMenu(int index, const QString& label) {
    ASSERT_NE(section->menuRegionAt(index), nullptr) << index;
    ASSERT_TRUE(pickFromContextMenu(section->menuRegionAt(index), label)) << label.toStdString();
    settle();
  }
  void answer(const QString& label) { answerAlertOver(&root, label); }
  void clickBack() {
    QWidget* back = nullptr;
    for (QWidget* w : page->scaffold()->findChildren<QWidget*>(QStringLiteral("leading")))
      if (w->isVisible()) back = w;
    ASSERT_NE(back, nullptr);
    clickWhereUserWould(back);
    settle();
  }
  // The list's item around a row: in sort mode it takes the press.
  static QWidget* sortableItemOf(QWidget* row) {
    QWidget* w = row;
    while (w && !dynamic_cast<brisel::SortableItem*>(w)) w = w->parentWidget();
    return w;
  }
  EditProxyGroupView* editor() {
    return processEventsUntil([&] { return brisel::childOfType<EditProxyGroupView>(&root) != nullptr; }, 3s)
               ? brisel::childOfType<EditProxyGroupView>(&root)
               : nullptr;
  }
  void closeEditor() {
    auto* host = brisel::childOfType<form::NestedFormSheetHost>(&root);
    ASSERT_NE(host, nullptr);
    async::detach(host->handleDismiss(false));
    ASSERT_TRUE(processEventsUntil(
        [&] {
          auto* view = brisel::childOfType<EditProxyGroupView>(&root);
          return !view || !view->isVisible();
        },
        3s));
  }

  CustomProxyGroupsSection* section = nullptr;
  SectionPage* page = nullptr;
};

const l10n::AppLocalizations& texts() { return l10n::currentAppLocalizations(); }

TEST_F(ProxyGroupsSectionTest, TheHeaderOffersSortingOnlyFromTwoGroupsAndAnEmptyListSaysSo) {
  open(0);
  ASSERT_NE(section->emptyState(), nullptr);
  EXPECT_EQ(headerLabels(), (std::vector<QString>{QStringLiteral("Add")}));

  store({group(1, "Proxies")});
  ASSERT_TRUE(showsRows(1));
  settle();
  EXPECT_EQ(section->emptyState(), nullptr);
  EXPECT_EQ(headerLabels(), (std::vector<QString>{QStringLiteral("Add")})) << "one group: nothing to sort";

  store({group(2, "Auto", models::GroupType::URLTest)});
  ASSERT_TRUE(showsRows(2));
  settle();
  EXPECT_EQ(headerLabels(), (std::vector<QString>{QStringLiteral("Sort"), QStringLiteral("Add")}));
  EXPECT_EQ(brisel::childOfType<brisel::TooltipLabel>(section->rowAt(1))->text(), QStringLiteral("Auto"));
  EXPECT_EQ(section->rowAt(1)->icon()->showing(), IconShowing::fallback) << "no icon: the monogram";

  // A leading view (the profile's overview) stands above the header and scrolls with it.
  auto* overview = new FixedHeight(120);
  section->setLeading(overview);
  settle();
  EXPECT_EQ(section->header()->mapTo(section, QPoint()).y() - overview->mapTo(section, QPoint()).y(), 120);

  // Add opens the editor on a new group.
  clickHeader(QStringLiteral("Add"));
  EditProxyGroupView* edit = editor();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->currentGroup().id, -1);
  EXPECT_EQ(edit->currentGroup().name, "");
}

TEST_F(ProxyGroupsSectionTest, SelectAllTwiceEmptiesAndAGroupDeletedElsewhereStopsCounting) {
  store({group(1, "A"), group(2, "B"), group(3, "C")});
  open(3);
  check(0);
  EXPECT_EQ(section->effectiveSelection(), (std::set<std::int64_t>{1}));
  EXPECT_EQ(headerLabels(), (std::vector<QString>{QStringLiteral("Delete"), QStringLiteral("Select all")}));

  clickHeader(QStringLiteral("Select all"));
  EXPECT_EQ(section->effectiveSelection(), (std::set<std::int64_t>{1, 2, 3}));
  clickHeader(QStringLiteral("Select all"));
  EXPECT_TRUE(section->effectiveSelection().empty());
  EXPECT_EQ(headerLabels(), (std::vector<QString>{QStringLiteral("Sort"), QStringLiteral("Add")}));

  // B alone selected, then deleted as the group editor deletes it: the header returns to Add.
  check(1);
  ASSERT_EQ(headerLabels().front(), QStringLiteral("Delete"));
  container().read(providers::proxyGroupsProvider(kProfile).notifier())->deleteByIds({2});
  ASSERT_TRUE(showsRows(2));
  settle();
  EXPECT_TRUE(section->effectiveSelection().empty());
  EXPECT_EQ(headerLabels(), (std::vector<QString>{QStringLiteral("Sort"), QStringLiteral("Add")}));

  // While selecting, a tap flips the row rather than opening the editor.
  check(0);
  clickWhereUserWould(section->rowAt(1)->item());
  settle();
  EXPECT_EQ(section->effectiveSelection(), (std::set<std::int64_t>{1, 3}));
  EXPECT_EQ(brisel::childOfType<EditProxyGroupView>(&root), nullptr);
}

TEST_F(ProxyGroupsSectionTest, DeletingAsksWithWhatStillUsesTheGroupsAndADeclineChangesNothing) {
  store({group(1, "A"), group(2, "B"), group(3, "C"), group(4, "D")});
  // A rule of this profile sends traffic to B.
  await(insertRule(91, kProfile, models::RuleAction::DOMAIN, "a.com", std::string("B")));
  open(4);

  // The row menu with the plain question, declined.
  pickFromMenu(0, QStringLiteral("Delete"));
  EXPECT_EQ(alertQuestionOver(&root), texts().confirmDeleteProxyGroup());
  answer(QStringLiteral("Cancel"));
  EXPECT_EQ(namesOf(storedRows()), (std::vector<std::string>{"A", "B", "C", "D"}));

  // B is named by the rule: the question says so; confirmed, it goes.
  pickFromMenu(1, QStringLiteral("Delete"));
  EXPECT_EQ(alertQuestionOver(&root), texts().proxyGroupInUse(QStringLiteral("B")));
  answer(QStringLiteral("Delete"));
  ASSERT_TRUE(showsRows(3));
  EXPECT_EQ(namesOf(storedRows()), (std::vector<std::string>{"A", "C", "D"}));

  // The header's Delete takes the selection: declined first, then confirmed.
  check(1);
  check(2);
  clickHeader(QStringLiteral("Delete"));
  EXPECT_EQ(alertQuestionOver(&root), texts().deleteMultipTip(texts().proxyGroup()));
  answer(QStringLiteral("Cancel"));
  EXPECT_EQ(namesOf(storedRows()), (std::vector<std::string>{"A", "C", "D"}));
  EXPECT_EQ(section->effectiveSelection(), (std::set<std::int64_t>{3, 4}));

  clickHeader(QStringLiteral("Delete"));
  answer(QStringLiteral("Delete"));
  ASSERT_TRUE(showsRows(1));
  settle();
  EXPECT_EQ(namesOf(storedRows()), (std::vector<std::string>{"A"}));
  EXPECT_TRUE(section->effectiveSelection().empty());
  EXPECT_EQ(headerLabels(), (std::vector<QString>{QStringLiteral("Add")}));

  // While selecting, the rows offer no menu.
  check(0);
  EXPECT_TRUE(section->menuRegionAt(0)->entries().empty());
}

TEST_F(ProxyGroupsSectionTest, CopiesLandRightAfterTheirOriginalsUnderFreeNames) {
  await(db().customProxiesDao().upsertProxy(
      "a0", models::CustomProxy{.id = 41, .definition = definitionOf(Json{{"name", "B-01"}, {"type", "ss"}})}));
  ProxyGroup b = group(2, "B", models::GroupType::Fallback);
  b.proxies = List<std::string>{"B-01", "DIRECT"};
  b.icon = "data:image/svg+xml;base64,PHN2Zy8+";
  store({group(1, "A"), b, group(3, "C")});
  open(3);
  // The custom proxies have loaded: their names are taken.
  ASSERT_TRUE(processEventsUntil(
      [&] { return container().read(providers::customProfileDataProvider(kProfile)).has_value(); }, 3s));

  const std::optional<std::string> keyOfB = storedRows()[1].order;
  pickFromMenu(1, QStringLiteral("Copy"));
  ASSERT_TRUE(showsRows(4));
  const std::vector<ProxyGroup> rows = storedRows();
  ASSERT_EQ(namesOf(rows), (std::vector<std::string>{"A", "B", "B-02", "C"}));
  EXPECT_NE(rows[2].id, 2);
  EXPECT_EQ(rows[2].type, models::GroupType::Fallback);
  EXPECT_EQ(rows[2].proxies, b.proxies);
  EXPECT_EQ(rows[2].icon, b.icon);
  EXPECT_EQ(rows[1].order, keyOfB) << "the original keeps its key";
  EXPECT_EQ(namesOf(listed()), namesOf(rows));

  // The last one's copy goes to the end.
  pickFromMenu(3, QStringLiteral("Copy"));
  ASSERT_TRUE(showsRows(5));
  EXPECT_EQ(namesOf(storedRows()), (std::vector<std::string>{"A", "B", "B-02", "C", "C-01"}));
}

TEST_F(ProxyGroupsSectionTest, BackLeavesSortModeOrTheSelectionBeforeThePage) {
  store({group(1, "A"), group(2, "B")});
  open(2);
  clickHeader(QStringLiteral("Sort"));
  EXPECT_TRUE(section->isSorting());
  EXPECT_TRUE(section->list()->sorting());
  EXPECT_EQ(headerLabels(), (std::vector<QString>{QStringLiteral("Sort"), QStringLiteral("Add")}));

  clickBack();
  EXPECT_FALSE(section->isSorting());
  EXPECT_EQ(root.navigator().depth(), 2);

  check(1);
  clickBack();
  EXPECT_TRUE(section->effectiveSelection().empty());
  EXPECT_EQ(root.navigator().depth(), 2);

  clickBack();
  processEventsUntil([&] { return root.navigator().depth() == 1; }, 3s);
  EXPECT_EQ(root.navigator().depth(), 1);
}

TEST_F(ProxyGroupsSectionTest, ADragInSortModeWritesTheMovedGroupAlone) {
  store({group(1, "A"), group(2, "B"), group(3, "C")});
  open(3);
  const std::vector<ProxyGroup> before = storedRows();
  clickHeader(QStringLiteral("Sort"));
  ASSERT_TRUE(section->list()->sorting());
  // A's row carried below B's middle; the rows are dragged by their item in sort mode.
  dragWhereUserWould(sortableItemOf(section->rowAt(0)), sortableItemOf(section->rowAt(2)));
  processEventsUntil([&] { return !section->list()->dropping() && namesOf(listed())[0] == "B"; }, 3s);
  settle();
  const std::vector<ProxyGroup> after = storedRows();
  ASSERT_EQ(namesOf(after), (std::vector<std::string>{"B", "A", "C"}));
  std::map<std::int64_t, std::optional<std::string>> keysBefore;
  for (const ProxyGroup& g : before) keysBefore[g.id] = g.order;
  int rekeyed = 0;
  for (const ProxyGroup& g : after) rekeyed += keysBefore[g.id] != g.order;
  EXPECT_EQ(rekeyed, 1) << "only the moved group gets a key";
  EXPECT_NE(keysBefore[1], after[1].order);
  EXPECT_EQ(brisel::childOfType<EditProxyGroupView>(&root), nullptr) << "the drag opened no editor";
}

TEST_F(ProxyGroupsSectionTest, ATapOpensTheGroupAndARowWithIssuesCarriesTheirButton) {
  ProxyGroup broken = group(2, "Broken");
  broken.proxies = List<std::string>{"Gone"};
  store({group(1, "Fine"), broken});
  open(2);
  ASSERT_TRUE(processEventsUntil([&] { return section->rowAt(1) && section->rowAt(1)->issueButton(); }, 3s));
  EXPECT_EQ(section->rowAt(0)->issueButton(), nullptr);
  EXPECT_FALSE(section->rowAt(1)->issueButton()->message().isEmpty());

  clickWhereUserWould(section->rowAt(1)->item());
  EditProxyGroupView* edit = editor();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->currentGroup().id, 2);
  closeEditor();
  EXPECT_EQ(namesOf(storedRows()), (std::vector<std::string>{"Fine", "Broken"})) << "the section stores nothing";
}

// With motion on, Add opens the editor of a new group whose sections fade their rows in.
// Their pictures were once taken inside their own resizes while the editor was being built,
// each picture sending the same resize again until the stack overflowed.
TEST_F(ProxyGroupsSectionTest, AddWithMotionOnOpensTheEditorOfANewGroup) {
  store({group(1, "Proxies"), group(2, "Auto", models::GroupType::URLTest)});
  open(2);
  brisel::FrameClock::instance().setReducedMotion(false);
  clickHeader(QStringLiteral("Add"));
  EditProxyGroupView* edit = editor();
  ASSERT_NE(edit, nullptr);
  settleUi(std::chrono::milliseconds(800));
  EXPECT_TRUE(edit->isVisible());
  EXPECT_EQ(edit->currentGroup().id, -1);
  closeEditor();
}

}  // namespace groups_section_test
}  // namespace korvel::screens::custom
