// The proxy group editor driven as a user drives it, in its nested sheet over a database file
// and the stand-in core: what a new group keeps quiet about until a save, the issues an
// existing group shows at once, the core's filter check after the last change, deleting a
// group the profile still names, the quick edit read back through the relaxed retry, and a
// save pressed while the profile is still loading.

#include "korvel_app/screens/custom/groups/edit_proxy_group_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/routes/navigator_key.h"
#include "codeloom/code_area.h"
#include "codeloom/controller.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/database/custom_proxies.h"
#include "korvel_app/database/groups.h"
#include "korvel_app/database/profiles.h"
#include "korvel_app/database/rules.h"
#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/editing.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/state_notifier.h"
#include "korvel_app/screens/components/form/custom_issues_banner.h"
#include "korvel_app/screens/components/form/nested_form_sheet.h"
#include "korvel_app/screens/components/form/selection_sheet.h"
#include "korvel_app/screens/components/form/tests/form_page_steps.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"
#include "korvel_app/screens/custom/icon/icon_picker_view.h"
#include "korvel_app/screens/custom/tests/custom_editor_fixture.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "korvel_app/screens/editor/editor_view.h"
#include "platform/async/detach.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::screens::custom {
namespace edit_group_test {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using models::ProxyGroup;

constexpr std::int64_t kProfile = 31;

// The stand-in core with the filter checks counted, and failed when the test asks.
class FilterCountingCore final : public core::CoreHandlerInterface {
 public:
  explicit FilterCountingCore(core::CoreHandlerInterface& inner) : _inner(inner) {}

  QCoro::Task<core::CoreResult> invoke(core::CoreMethod method, AnyValue arguments,
                                       std::optional<Duration> timeout) override {
    if (method == core::CoreMethod::filterValidate) {
      filterChecks.push_back(arguments.json());
      if (failChecks) throw std::runtime_error("core is not connected");
    }
    co_return co_await _inner.invoke(method, std::move(arguments), timeout);
  }

  bool failChecks = false;
  std::vector<Json> filterChecks;

 private:
  core::CoreHandlerInterface& _inner;
};

class EditProxyGroupViewTest : public testing::CustomEditorTest, protected form::testing::FormPageSteps {
 protected:
  EditProxyGroupViewTest() : CustomEditorTest(true) {}

  std::shared_ptr<core::CoreHandlerInterface> makeCore() override { return core; }

  void SetUp() override {
    CustomEditorTest::SetUp();
    if (HasFatalFailure()) return;
    storeCustomProfile(kProfile);
    await(db().customProxiesDao().upsertProxy(
        "a0", models::CustomProxy{.id = 41, .definition = definitionOf(Json{{"name", "Tokyo"}, {"type", "ss"}})}));
    storeGroup(media());
    keep(providers::customProfileDataProvider(kProfile));
    keep(providers::proxyGroupsProvider(kProfile));
    processEventsUntil([&] { return container().read(providers::customProfileDataProvider(kProfile)).has_value(); },
                       3s);

    settleSheet();
  }

  QWidget& sheetRoot() override { return root; }
  void settleSheet() override {
    processEventsUntil([] { return false; }, 30ms);
  }

  static ProxyGroup media() {
    return ProxyGroup{.profileId = kProfile,
                      .id = 51,
                      .name = "Media",
                      .type = models::GroupType::Selector,
                      .proxies = List<std::string>{"Tokyo"},
                      .order = "a0"};
  }
  void storeGroup(const ProxyGroup& group) {
    await(db().batch([&](database::Batch& b) { db().proxyGroupsDao().putAll(b, {group}); }));
  }
  std::vector<ProxyGroup> groups() {
    const auto value = container().read(providers::proxyGroupsProvider(kProfile));
    return value.valueOrNull() ? value.valueOrNull()->toVector() : std::vector<ProxyGroup>();
  }

  // Opens the editor over `group` (a new one without) and waits for it; `overrides` go into the
  // sheet's scope besides the edited group.
  EditProxyGroupView* open(std::optional<ProxyGroup> group = std::nullopt,
                           std::vector<container::Override> overrides = {}) {
    if (overrides.empty()) {
      async::detach(openProxyGroupEditor(root.home(), container(), kProfile, std::move(group)));
    } else {
      overrides.push_back(providers::seededWith(
          providers::proxyGroupProvider,
          group.value_or(
              ProxyGroup{.profileId = kProfile, .id = -1, .name = "", .type = models::GroupType::Selector})));
      async::detach(form::showNestedFormSheet<ProxyGroup>(
          root.home(), container(), kProfile, std::move(overrides),
          [](container::ProviderContainer& scope) -> QWidget* { return new EditProxyGroupView(scope, kProfile); },
          [](container::ProviderContainer& scope) { return scope.read(providers::proxyGroupProvider); }));
    }
    EditProxyGroupView* view = nullptr;
    processEventsUntil([&] { return (view = brisel::childOfType<EditProxyGroupView>(&root)) != nullptr; }, 3s);
    settleSheet();
    return view;
  }
  bool closed() {
    return processEventsUntil([&] { return brisel::childOfType<EditProxyGroupView>(&root) == nullptr; }, 3s);
  }
  void clickBar(EditProxyGroupView* view, const QString& tooltip) {
    for (auto* button : brisel::childrenOfType<brisel::StyledButton>(view->scaffold()->appBar()))
      if (button->accessibleName() == tooltip) {
        clickWhereUserWould(button);
        settleSheet();
        return;
      }
    ADD_FAILURE() << "no bar action " << tooltip.toStdString();
  }
  // Closes the standing alert with its button `label`.
  void answer(const QString& label) { answerAlertOver(&root, label); }
  void setMembers(EditProxyGroupView*, List<std::string> members) {
    container::ProviderContainer& scope = brisel::childOfType<form::NestedFormSheetHost>(&root)->scope();
    scope.read(providers::proxyGroupProvider.notifier())->update([&](const ProxyGroup& group) {
      ProxyGroup next = group;
      next.proxies = members;
      return next;
    });
    settleSheet();
  }
  void setFilters(std::optional<std::string> filter, std::optional<std::string> exclude) {
    container::ProviderContainer& scope = brisel::childOfType<form::NestedFormSheetHost>(&root)->scope();
    scope.read(providers::proxyGroupProvider.notifier())->update([&](const ProxyGroup& group) {
      ProxyGroup next = group;
      next.filter = filter;
      next.excludeFilter = exclude;
      return next;
    });
    settleSheet();
  }
  static QString bannerText(EditProxyGroupView* view) {
    return view->issuesBanner()->banner()->message().value_or(QString());
  }
  bool waitFor(const std::function<bool()>& done) { return processEventsUntil(done, 5s); }

  std::shared_ptr<FilterCountingCore> core = std::make_shared<FilterCountingCore>(standIn.handler);
};

TEST_F(EditProxyGroupViewTest, ANewGroupKeepsQuietUntilASaveFailsAndIsStoredWithAnIdOnce) {
  EditProxyGroupView* view = open();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->scaffold()->options().title, QStringLiteral("Add proxy group"));
  EXPECT_EQ(view->rowOf("delete"), nullptr);
  EXPECT_EQ(fieldTextOf(view->rowOf("name")), QString());
  EXPECT_EQ(summaryTextOf(view->rowOf("type")), QStringLiteral("Selector"));
  EXPECT_EQ(summaryTextOf(view->rowOf("icon")), QStringLiteral("Optional"));
  EXPECT_TRUE(view->visibleIssues().empty()) << "an empty name and no members, yet quiet";

  clickBar(view, QStringLiteral("Save"));
  ASSERT_TRUE(waitFor([&] { return standingAlertOver(&root) != nullptr; }));
  const QString refused = QStringLiteral(
      "• The name is empty\n• No proxies or proxy providers are selected, so the core rejects this group");
  EXPECT_EQ(alertQuestionOver(&root), refused);
  answer(QStringLiteral("Confirm"));
  EXPECT_EQ(groups().size(), 1u);
  EXPECT_EQ(bannerText(view), refused) << "from the first save on, the banner tells them";
  EXPECT_TRUE(dynamic_cast<form::FormRow*>(view->rowOf("name"))->hasError());

  // A comma never goes into a name; 64 characters at most.
  type(view->rowOf("name"), QStringLiteral("Au,to"));
  EXPECT_EQ(view->currentGroup().name, "Auto");
  type(view->rowOf("name"), QString(70, QLatin1Char('x')));
  EXPECT_EQ(view->currentGroup().name.size(), 64u);
  type(view->rowOf("name"), QStringLiteral("Auto"), true);
  setMembers(view, List<std::string>{"Tokyo", "Media"});
  EXPECT_TRUE(view->visibleIssues().empty());

  // Enter in the name saves.
  QTest::keyClick(textFieldOf(view->rowOf("name"))->input(), Qt::Key_Return);
  ASSERT_TRUE(closed());
  ASSERT_TRUE(waitFor([&] { return groups().size() == 2; }));
  const ProxyGroup stored = groups().back();
  EXPECT_EQ(stored.name, "Auto");
  EXPECT_NE(stored.id, -1);
  EXPECT_EQ(stored.proxies, (List<std::string>{"Tokyo", "Media"}));
  EXPECT_GT(stored.order, groups()[0].order) << "a new group goes after the others";
}

// The type sheet and the icon picker come in as cards among the pages of the editor's sheet, on
// the wide layout too; a pick is stored, and a sheet left by its back button or dragged back
// changes nothing.
TEST_F(EditProxyGroupViewTest, TheTypeSheetAndTheIconPickerArePagesOfTheEditorsSheet) {
  EditProxyGroupView* view = open(media());
  ASSERT_NE(view, nullptr);
  const auto cameInAsCard = [](QWidget* page) {
    auto* pages = dynamic_cast<brisel::SheetPagesNavigator*>(brisel::Navigator::of(page));
    return pages && pages->depth() > 1 && pages->routeKindAt(pages->depth() - 1) == brisel::RouteKind::card;
  };
  const auto typeText = [](const models::GroupType& type) {
    const std::string_view name = records::enumName(type);
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
  };

  clickLabel(view->rowOf("type"));
  auto* types = sheet<models::GroupType>();
  ASSERT_NE(types, nullptr);
  EXPECT_TRUE(cameInAsCard(types));
  back<models::GroupType>();
  EXPECT_EQ(view->currentGroup().type, models::GroupType::Selector);

  clickLabel(view->rowOf("type"));
  types = sheet<models::GroupType>();
  ASSERT_NE(types, nullptr);
  const QPoint from(types->width() / 2, types->height() - 20);
  QTest::mousePress(types, Qt::LeftButton, {}, from);
  for (int dx = 20; dx <= 300; dx += 20) QTest::mouseMove(types, from + QPoint(dx, 0), 5);
  QTest::mouseRelease(types, Qt::LeftButton, {}, from + QPoint(300, 0));
  ASSERT_TRUE(sheetGone<models::GroupType>()) << "dragged back";
  settleSheet();
  EXPECT_EQ(view->currentGroup().type, models::GroupType::Selector);

  clickLabel(view->rowOf("type"));
  pick<models::GroupType>(sheet<models::GroupType>(), typeText, QStringLiteral("URLTest"));
  ASSERT_TRUE(sheetGone<models::GroupType>());
  settleSheet();
  EXPECT_EQ(view->currentGroup().type, models::GroupType::URLTest);
  EXPECT_EQ(summaryTextOf(view->rowOf("type")), QStringLiteral("URLTest"));

  clickLabel(view->rowOf("icon"));
  IconPickerView* picker = shownChildOver<IconPickerView>(&root);
  ASSERT_NE(picker, nullptr);
  EXPECT_TRUE(cameInAsCard(picker));
  auto* leave = picker->scaffold()->appBar()->findChild<brisel::AppBarActionButton*>("leading");
  ASSERT_NE(leave, nullptr);
  clickWhereUserWould(leave->button());
  ASSERT_TRUE(processEventsUntil([&] { return brisel::childOfType<IconPickerView>(&root) == nullptr; }, 3s));
  settleSheet();
  EXPECT_EQ(view->currentGroup().icon, std::nullopt);
  EXPECT_EQ(view->currentGroup().type, models::GroupType::URLTest);
}

TEST_F(EditProxyGroupViewTest, AnExistingGroupShowsItsIssuesAtOnceAndATakenNameRefusesTheSave) {
  // Named like the custom proxy, listing a proxy that is gone.
  ProxyGroup group = media();
  group.id = 52;
  group.name = "Tokyo";
  group.proxies = List<std::string>{"DIRECT", "Gone"};
  group.order = "a1";
  storeGroup(group);
  EditProxyGroupView* view = open(group);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->scaffold()->options().title, QStringLiteral("Edit proxy group"));
  EXPECT_NE(view->rowOf("delete"), nullptr);
  EXPECT_EQ(bannerText(view), QStringLiteral("• The name Tokyo is already used by another proxy or proxy group\n"
                                             "• These proxies or policies do not exist: Gone"));
  EXPECT_TRUE(dynamic_cast<form::FormRow*>(view->rowOf("name"))->hasError());

  clickBar(view, QStringLiteral("Save"));
  ASSERT_TRUE(waitFor([&] { return standingAlertOver(&root) != nullptr; }));
  // A member that names nothing does not block; the taken name does.
  EXPECT_EQ(alertQuestionOver(&root), QStringLiteral("The name Tokyo is already used by another proxy or proxy group"));
  answer(QStringLiteral("Confirm"));

  type(view->rowOf("name"), QStringLiteral("Media"), true);
  clickBar(view, QStringLiteral("Save"));
  ASSERT_TRUE(waitFor([&] { return standingAlertOver(&root) != nullptr; }));
  EXPECT_EQ(alertQuestionOver(&root), QStringLiteral("The name Media is already used by another proxy or proxy group"));
  answer(QStringLiteral("Confirm"));

  type(view->rowOf("name"), QStringLiteral("Anime"), true);
  clickBar(view, QStringLiteral("Save"));
  ASSERT_TRUE(closed());
  ASSERT_TRUE(waitFor([&] { return groups().size() == 2 && groups()[1].name == "Anime"; }));
  EXPECT_EQ(groups()[1].id, 52);
}

TEST_F(EditProxyGroupViewTest, TheCoreChecksTheFiltersOnceAfterTheLastChangeAndTheSaveRespectsIt) {
  EditProxyGroupView* view = open(media());
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(core->filterChecks.empty()) << "no filters, no question";

  setFilters("(?i)tok", std::nullopt);
  setFilters("(unclosed", std::nullopt);
  clock.advance(399ms);
  settleSheet();
  EXPECT_TRUE(core->filterChecks.empty());
  clock.advance(1ms);
  ASSERT_TRUE(waitFor([&] { return !view->visibleIssues().empty(); }));
  ASSERT_EQ(core->filterChecks.size(), 1u) << "two changes within the delay: one check";
  EXPECT_EQ(core->filterChecks[0], (Json{{"filters", {"(unclosed", ""}}}));
  ASSERT_EQ(view->visibleIssues().size(), 1u);
  const auto* invalid = view->visibleIssues()[0].as<models::InvalidFilterIssue>();
  ASSERT_NE(invalid, nullptr);
  EXPECT_EQ(invalid->name, "Filter");
  EXPECT_FALSE(invalid->message.empty());
  EXPECT_TRUE(bannerText(view).startsWith(QStringLiteral("Filter is not a valid regex: ")));

  // The save asks the core again, and its answer refuses.
  clickBar(view, QStringLiteral("Save"));
  ASSERT_TRUE(waitFor([&] { return standingAlertOver(&root) != nullptr; }));
  EXPECT_TRUE(alertQuestionOver(&root)->startsWith(QStringLiteral("Filter is not a valid regex: ")));
  answer(QStringLiteral("Confirm"));
  EXPECT_EQ(core->filterChecks.size(), 2u);
  EXPECT_EQ(groups()[0], media());

  // Both cleared: the issue goes at once, without asking.
  setFilters(std::nullopt, std::string());
  EXPECT_TRUE(view->filterErrors().empty());
  EXPECT_TRUE(view->visibleIssues().empty());
  clock.advance(1s);
  settleSheet();
  EXPECT_EQ(core->filterChecks.size(), 2u);

  // A core that cannot answer blocks nothing.
  core->failChecks = true;
  setFilters("^HK", std::nullopt);
  clickBar(view, QStringLiteral("Save"));
  ASSERT_TRUE(closed());
  ASSERT_TRUE(waitFor([&] { return groups()[0].filter == std::optional<std::string>("^HK"); }));
}

TEST_F(EditProxyGroupViewTest, DeletingAGroupTheProfileStillNamesSaysSoFirst) {
  ProxyGroup unused = media();
  unused.id = 53;
  unused.name = "Spare";
  unused.order = "a2";
  storeGroup(unused);
  await(db().rulesDao().upsertRule(models::Rule::parse("DOMAIN-SUFFIX,example.com,Media"), kProfile));

  // Only a rule of this profile names Media.
  EditProxyGroupView* view = open(media());
  ASSERT_NE(view, nullptr);
  clickLabel(view->rowOf("delete"));
  ASSERT_TRUE(waitFor([&] { return standingAlertOver(&root) != nullptr; }));
  EXPECT_EQ(alertQuestionOver(&root),
            QStringLiteral("Media is still named by rules, proxy groups, dialer proxies, DNS or NTP in this profile, "
                           "which stop working once it is deleted. Are you sure you want to delete it?"));
  answer(QStringLiteral("Cancel"));
  EXPECT_NE(brisel::childOfType<EditProxyGroupView>(&root), nullptr);
  EXPECT_EQ(groups().size(), 2u);
  clickLabel(view->rowOf("delete"));
  ASSERT_TRUE(waitFor([&] { return standingAlertOver(&root) != nullptr; }));
  answer(QStringLiteral("Delete"));
  ASSERT_TRUE(closed());
  ASSERT_TRUE(waitFor([&] { return groups().size() == 1; }));
  EXPECT_EQ(groups()[0].name, "Spare");
  EXPECT_TRUE(await(db().proxyGroupsDao().groupsOfProfile(kProfile).get()).size() == 1);

  // Nothing names Spare: the plain question.
  view = open(unused);
  ASSERT_NE(view, nullptr);
  clickLabel(view->rowOf("delete"));
  ASSERT_TRUE(waitFor([&] { return standingAlertOver(&root) != nullptr; }));
  EXPECT_EQ(alertQuestionOver(&root), QStringLiteral("Are you sure you want to delete this proxy group?"));
  answer(QStringLiteral("Cancel"));
}

TEST_F(EditProxyGroupViewTest, TheQuickEditIsReadBackWithARelaxedRetryAndKeepsWhatItDoesNotShow) {
  ProxyGroup group = media();
  group.memberLayout = List<std::string>{"proxy:Tokyo"};
  storeGroup(group);
  EditProxyGroupView* view = open(group);
  ASSERT_NE(view, nullptr);
  const auto editor = [&]() -> EditorPage* {
    EditorPage* page = nullptr;
    processEventsUntil(
        [&] { return (page = view->quickEditor()) && page->controller() && page->editorView()->codeLoom(); }, 10s);
    settleSheet();
    return page;
  };
  const auto retypeFirstLine = [&](EditorPage* page, const QString& text) {
    page->editorView()->codeLoom()->field()->setFocus(Qt::MouseFocusReason);
    settleSheet();
    QWidget* field = QApplication::focusWidget();
    QTest::keyClick(field, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClicks(field, text);
    async::drainMicrotasks();
  };

  clickBar(view, QStringLiteral("Quick edit"));
  EditorPage* page = editor();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->titleText(), QStringLiteral("Media"));
  EXPECT_TRUE(page->controller()->text().startsWith(QStringLiteral("name: \"Media\"\ntype: \"select\"\n")))
      << page->controller()->text().toStdString();

  // "Name" is not a key the reader takes; the relaxed retry puts it right.
  retypeFirstLine(page, QStringLiteral("Name: Anime"));
  brisel::Navigator::of(page)->maybePop();
  ASSERT_TRUE(waitFor([&] { return !view->quickEditor(); }))
      << alertQuestionOver(&root).value_or(QString()).toStdString();
  ProxyGroup expected = group;
  expected.name = "Anime";
  EXPECT_EQ(view->currentGroup(), expected) << "id, order and member layout are kept";
  EXPECT_EQ(fieldTextOf(view->rowOf("name")), QStringLiteral("Anime")) << "the form is made anew";

  // A list is not a group: the text stays with the reason and the offer to discard it.
  clickBar(view, QStringLiteral("Quick edit"));
  page = editor();
  ASSERT_NE(page, nullptr);
  page->editorView()->codeLoom()->field()->setFocus(Qt::MouseFocusReason);
  settleSheet();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("- a"));
  async::drainMicrotasks();
  brisel::Navigator::of(page)->maybePop();
  ASSERT_TRUE(waitFor([&] { return standingAlertOver(&root) != nullptr; }));
  EXPECT_EQ(alertQuestionOver(&root),
            QStringLiteral("The configuration must be a YAML mapping with a name and a type\n\nDiscard the changes?"));
  answer(QStringLiteral("Confirm"));
  ASSERT_TRUE(waitFor([&] { return !view->quickEditor(); }));
  EXPECT_EQ(view->currentGroup(), expected);
}

TEST_F(EditProxyGroupViewTest, ASavePressedWhileTheProfileLoadsSaysSoAndKeepsTheEdits) {
  EditProxyGroupView* view =
      open(media(), {providers::customProfileDataProvider(kProfile).overrideWithBuild(
                        [](container::Ref) { return std::optional<models::CustomProfileData>(); })});
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->visibleIssues().empty());
  type(view->rowOf("name"), QStringLiteral("Media TV"), true);
  clickBar(view, QStringLiteral("Save"));
  ASSERT_TRUE(waitFor([&] { return standingAlertOver(&root) != nullptr; }));
  EXPECT_EQ(alertQuestionOver(&root), QStringLiteral("The profile is still loading. Try again in a moment."));
  answer(QStringLiteral("Confirm"));
  EXPECT_EQ(view->currentGroup().name, "Media TV");
  EXPECT_NE(brisel::childOfType<EditProxyGroupView>(&root), nullptr);
  EXPECT_EQ(groups()[0], media());
}

TEST_F(EditProxyGroupViewTest, FiltersAllEmptyAreAnsweredWithoutAskingAndAFailedCallGivesNothing) {
  korvel::testing::TaskProbe<std::optional<core::IssueMap>> empty(
      providers::validateFilters(core, List<std::string>{"", ""}));
  ASSERT_TRUE(empty.done());
  EXPECT_EQ(empty.get(), std::optional(core::IssueMap()));
  korvel::testing::TaskProbe<std::optional<core::IssueMap>> none(providers::validateFilters(core, {}));
  ASSERT_TRUE(none.done());
  EXPECT_TRUE(core->filterChecks.empty());

  core->failChecks = true;
  korvel::testing::TaskProbe<std::optional<core::IssueMap>> failed(
      providers::validateFilters(core, List<std::string>{"(", ""}));
  ASSERT_TRUE(waitFor([&] { return failed.done(); }));
  EXPECT_EQ(failed.get(), std::nullopt);
}

}  // namespace edit_group_test
}  // namespace korvel::screens::custom
