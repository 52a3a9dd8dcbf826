// The custom proxies page over a database file and the stand-in core, driven by clicks and
// keys: the search narrows select all and delete, back clears a selection first, a move writes
// the moved row alone, leaving re-applies the current profile only after a change, and the whole
// list is edited as share links in the quick editor.

#include "korvel_app/screens/custom/custom_proxies/custom_proxies_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/lists/sortable.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/routes/navigator_key.h"
#include "brisel_ui/text/search_field.h"
#include "codeloom/code_area.h"
#include "codeloom/controller.h"
#include "korvel_app/common/debounce.h"
#include "korvel_app/core/method.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/database/custom_proxies.h"
#include "korvel_app/database/groups.h"
#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/screens/components/form/custom_issues_banner.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/components/tests/scaffold/bar_actions_driver.h"
#include "korvel_app/screens/components/tests/standin_app_test.h"
#include "korvel_app/screens/custom/custom_proxies/edit_custom_proxy_view.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"
#include "korvel_app/screens/custom/tests/custom_editor_fixture.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "korvel_app/screens/editor/editor_view.h"
#include "korvel_app/screens/settings/tools/tools_view.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::screens::custom {
namespace custom_proxies_view_test {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using models::CustomProxy;

void settleList() {
  processEventsUntil([] { return false; }, 60ms);
}

void clickList(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  clickWhereUserWould(widget);
  settleList();
}

// A socks5 proxy: its link carries the name, server and port, never "udp".
CustomProxy socksProxy(std::int64_t id, const std::string& name, const std::string& server = "10.0.0.1",
                       int port = 1080) {
  return CustomProxy{.id = id,
                     .definition = definitionOf(
                         {{"name", name}, {"type", "socks5"}, {"server", server}, {"port", port}, {"udp", true}})};
}

// The stand-in core, which can be told to refuse writing links.
class EncodeRefusingCore final : public StandInCallRecorder {
 public:
  using StandInCallRecorder::StandInCallRecorder;
  QCoro::Task<core::CoreResult> invoke(core::CoreMethod method, AnyValue arguments,
                                       std::optional<Duration> timeout) override {
    if (refuseEncode && method == core::CoreMethod::shareLinkEncode)
      throw core::CoreMethodException(core::CoreErrorCode::coreUnavailable, "the core is not running");
    return StandInCallRecorder::invoke(method, std::move(arguments), timeout);
  }
  bool refuseEncode = false;
};

class CustomProxiesViewTest : public testing::CustomEditorTest {
 protected:
  static void SetUpTestSuite() { tarn::testing::initTarnLib(); }

  CustomProxiesViewTest() : CustomEditorTest(true) {}
  std::shared_ptr<core::CoreHandlerInterface> makeCore() override { return core; }

  void SetUp() override {
    CustomEditorTest::SetUp();
    if (HasFatalFailure()) return;
    keep(providers::customProxiesProvider);
    keep(providers::profilesProvider);

    settleList();
  }


  void store(const std::vector<CustomProxy>& proxies) {
    int index = 0;
    for (const CustomProxy& proxy : proxies) {
      const std::string key = "a" + std::string(index < 10 ? "0" : "") + std::to_string(index);
      await(db().customProxiesDao().upsertProxy(key, proxy));
      ++index;
    }
    processEventsUntil([&] { return listed().size() == proxies.size(); }, 3s);
  }
  std::vector<CustomProxy> listed() {
    const auto value = container().read(providers::customProxiesProvider);
    return value.valueOrNull() ? value.valueOrNull()->toVector() : std::vector<CustomProxy>();
  }
  // The table as the next read gives it, by order key.
  std::vector<CustomProxy> storedRows() {
    settleList();
    std::vector<CustomProxy> rows = await(db().customProxiesDao().selectAll().get()).toVector();
    std::sort(rows.begin(), rows.end(), [](const CustomProxy& a, const CustomProxy& b) { return a.order < b.order; });
    return rows;
  }
  static std::vector<std::string> namesOf(const std::vector<CustomProxy>& proxies) {
    std::vector<std::string> names;
    for (const CustomProxy& proxy : proxies) names.push_back(proxy.name());
    return names;
  }

  // The page pushed on the root, so that back has somewhere to go.
  CustomProxiesView* open() {
    view = new CustomProxiesView(container());
    root.navigator().push(view);
    processEventsUntil([&] { return view->isVisible() && view->shownCount().has_value(); }, 3s);
    settleList();
    return view;
  }
  void search(const QString& text) {
    view->scaffold()->openSearch();
    settleList();
    brisel::SearchField* field = view->scaffold()->searchField();
    ASSERT_NE(field, nullptr);
    QTest::keyClick(field->input(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field->input(), Qt::Key_Backspace);
    QTest::keyClicks(field->input(), text);
    settleList();
  }
  void runBarAction(const QString& tooltip) {
    runScaffoldBarAction(view->scaffold(), &root, tooltip, clickList, settleList);
  }
  // Carries the shown row `from` down to the top of row `over` and lets it go.
  void dragRow(int from, int over) {
    ASSERT_TRUE(awaitRow(from));
    ASSERT_TRUE(awaitRow(over));
    dragWhereUserWould(view->rowAt(from), view->rowAt(over));
    settleList();
  }
  // The list builds the rows a search brings back on its next layout, which a busy machine can
  // hold back past settleList's wait.
  bool awaitRow(int shown) {
    return processEventsUntil([&] { return view->rowAt(shown) != nullptr; }, 3s);
  }
  void check(int shown) {
    ASSERT_TRUE(awaitRow(shown)) << shown;
    clickList(view->rowAt(shown)->item()->checkbox());
  }
  // Clicks the standing alert's button `label`.
  void answer(const QString& label) {
    brisel::AlertRoute* alert = standingAlertOver(&root);
    ASSERT_NE(alert, nullptr);
    for (auto* button : brisel::childrenOfType<brisel::TextButton>(alert))
      if (button->text() == label) {
        clickList(button);
        processEventsUntil([] { return false; }, 100ms);
        return;
      }
    ADD_FAILURE() << "no button " << label.toStdString();
  }
  void pickFromAddMenu(const QString& label) { CustomEditorTest::pickFromAddMenu(view->addAction(), label); }

  // The quick editor, opened from the add menu and showing its text.
  EditorPage* openQuickEditor() {
    return CustomEditorTest::openQuickEditor(view->addAction(), [this] { return view->quickEditor(); });
  }
  std::size_t calls(core::CoreMethod method) const {
    return std::size_t(
        std::count_if(core->calls.begin(), core->calls.end(), [&](const auto& c) { return c.first == method; }));
  }

  // The re-apply's debounce runs on the fixture's apply clock: a pending timer there is a re-apply.
  std::shared_ptr<EncodeRefusingCore> core = std::make_shared<EncodeRefusingCore>(standIn.handler);
  CustomProxiesView* view = nullptr;
};

TEST_F(CustomProxiesViewTest, ASearchNarrowsSelectAllAndDeleteAndBackClearsTheSelectionFirst) {
  store({socksProxy(1, "hk-1", "hk1.example.net"), socksProxy(2, "hk-2", "hk2.example.net"),
         socksProxy(3, "jp", "tokyo.example.net"), socksProxy(4, "us", "hk-relay.example.net"),
         CustomProxy{.id = 5, .definition = definitionOf({{"type", "http"}, {"server", "5.5.5.5"}, {"port", 80}})}});
  open();
  ASSERT_EQ(view->shownCount(), 5u);
  EXPECT_FALSE(view->scaffold()->options().sortable) << "rows are dragged without a sort mode";
  EXPECT_TRUE(view->list()->dragFromRows());
  ASSERT_NE(view->rowAt(4), nullptr);
  EXPECT_NE(brisel::childOfType<brisel::TooltipLabel>(view->rowAt(4))->text(), QString());
  EXPECT_EQ(brisel::childOfType<brisel::TooltipLabel>(view->rowAt(4))->text(), QStringLiteral("-")) << "no name";

  // Name, type and server are searched; every term must occur.
  struct Case {
    const char* query;
    std::size_t shown;
  };
  for (const Case& c : {Case{"hk", 3}, Case{"HK socks5 relay", 1}, Case{"http", 1}, Case{"nothing", 0}, Case{"", 5}}) {
    search(QString::fromUtf8(c.query));
    EXPECT_EQ(view->shownCount(), c.shown) << c.query;
  }

  // jp selected without a search; the search hides it and Delete has nothing to take.
  check(2);
  EXPECT_TRUE(view->isSelecting());
  EXPECT_EQ(view->addAction(), nullptr) << "no add control while selecting";
  search(QStringLiteral("hk"));
  EXPECT_FALSE(view->list()->dragFromRows()) << "no dragging while searching";
  dragRow(0, 2);
  EXPECT_FALSE(view->list()->draggedIndex());
  EXPECT_EQ(brisel::childOfType<EditCustomProxyView>(&root), nullptr) << "nor is it a tap";
  EXPECT_FALSE(view->scaffold()->options().selectionActions.front().onPressed);
  runBarAction(QStringLiteral("Select all"));
  EXPECT_EQ(view->selectedIds().size(), 3u) << "exactly the shown rows: jp drops out";
  runBarAction(QStringLiteral("Select all"));
  EXPECT_TRUE(view->selectedIds().empty());

  // hk-1 selected under the search, us (whose server has "hk") out of sight: Delete takes hk-1
  // alone.
  search(QString());
  check(3);
  search(QStringLiteral("hk1"));
  ASSERT_EQ(view->shownCount(), 1u);
  check(0);
  runBarAction(QStringLiteral("Delete"));
  EXPECT_EQ(alertQuestionOver(&root), QStringLiteral("Are you sure you want to delete the selected Proxies?"));
  answer(QStringLiteral("Delete"));
  processEventsUntil([&] { return listed().size() == 4; }, 3s);
  EXPECT_EQ(namesOf(storedRows()), (std::vector<std::string>{"hk-2", "jp", "us", ""}));
  search(QString());
  ASSERT_EQ(view->selectedIds().size(), 1u);
  EXPECT_EQ(view->selectedIds().front(), QStringLiteral("4")) << "the hidden selection stays";

  // A tap while selecting flips the row rather than opening the editor.
  clickList(view->rowAt(0)->item());
  EXPECT_EQ(view->selectedIds().size(), 2u);
  EXPECT_EQ(brisel::childOfType<EditCustomProxyView>(&root), nullptr);

  // Back clears the selection and stays; then it leaves.
  ASSERT_TRUE(root.navigator().maybePop());
  settleList();
  EXPECT_FALSE(view->isSelecting());
  EXPECT_EQ(root.navigator().depth(), 2);
  QPointer<CustomProxiesView> alive(view);
  ASSERT_TRUE(root.navigator().maybePop());
  processEventsUntil([&] { return !alive || !alive->isVisible(); }, 3s);
  EXPECT_TRUE(!alive || !alive->isVisible());
}

TEST_F(CustomProxiesViewTest, AnEmptyListOffersItsOwnAddButton) {
  open();
  ASSERT_EQ(view->shownCount(), 0u);
  ASSERT_TRUE(processEventsUntil([&] { return view->status()->currentView() != nullptr; }, 3s));
  brisel::TonalButton* add = brisel::childOfType<brisel::TonalButton>(view->status()->currentView());
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->text(), QStringLiteral("Add"));
  clickList(add);
  EditCustomProxyView* editor = shownChildOver<EditCustomProxyView>(&root);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->currentProxy().name(), "") << "a new proxy";
}

TEST_F(CustomProxiesViewTest, ATapEditsTheProxyAndARowWithIssuesCarriesTheirButton) {
  // Two proxies of one name: both are flagged.
  store({socksProxy(1, "same"), socksProxy(2, "same", "10.0.0.2"), socksProxy(3, "alone")});
  open();
  processEventsUntil([&] { return view->rowAt(0) && view->rowAt(0)->issueButton(); }, 3s);
  ASSERT_NE(view->rowAt(0)->issueButton(), nullptr);
  EXPECT_NE(view->rowAt(1)->issueButton(), nullptr);
  EXPECT_EQ(view->rowAt(2)->issueButton(), nullptr);
  EXPECT_FALSE(view->rowAt(0)->issueButton()->message().isEmpty());

  clickList(view->rowAt(2)->item());
  EditCustomProxyView* editor = shownChildOver<EditCustomProxyView>(&root);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->currentProxy().id, 3);
}

TEST_F(CustomProxiesViewTest, AMoveWritesTheMovedRowAloneAndLeavingReappliesOnlyAfterAChange) {
  // The current profile is a custom one whose group lists "b".
  await(insertProfile(1, models::ProfileType::custom));
  await(db().batch([&](database::Batch& b) {
    db().proxyGroupsDao().putAll(
        b,
        {models::ProxyGroup{.profileId = 1, .id = 21, .name = "G", .proxies = List<std::string>{"b"}, .order = "a0"}});
  }));
  processEventsUntil([&] { return container().read(providers::profilesProvider).size() == 1; }, 3s);
  container().read(providers::currentProfileIdProvider.notifier())->setValue(1);
  store({socksProxy(1, "a"), socksProxy(2, "b"), socksProxy(3, "c")});
  // Looked at and left: nothing to re-apply.
  open();
  root.navigator().pop();
  processEventsUntil([&] { return root.navigator().depth() == 1; }, 3s);
  settleList();
  EXPECT_EQ(applyClock.pendingTimerCount(), 0u);

  open();
  const std::vector<CustomProxy> before = storedRows();
  // a's row, pressed on its name and carried below b's middle.
  dragRow(0, 2);
  const std::vector<CustomProxy> after = storedRows();
  EXPECT_EQ(brisel::childOfType<EditCustomProxyView>(&root), nullptr) << "the drag opened no editor";
  ASSERT_EQ(namesOf(after), (std::vector<std::string>{"b", "a", "c"}));
  std::map<std::int64_t, std::optional<std::string>> keysBefore;
  for (const CustomProxy& proxy : before) keysBefore[proxy.id] = proxy.order;
  int rekeyed = 0;
  for (const CustomProxy& proxy : after) rekeyed += keysBefore[proxy.id] != proxy.order;
  EXPECT_EQ(rekeyed, 1) << "only the moved row gets a key";
  EXPECT_NE(keysBefore[1], after[1].order);

  root.navigator().pop();
  processEventsUntil([&] { return applyClock.pendingTimerCount() > 0; }, 3s);
  EXPECT_EQ(applyClock.pendingTimerCount(), 1u) << "b, shown here, is in a group of the current profile";
}

TEST_F(CustomProxiesViewTest, FiftyProxiesEditedAsShareLinksThroughTheCore) {
  std::vector<CustomProxy> proxies;
  for (int i = 1; i <= 50; ++i) {
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    proxies.push_back(socksProxy(100 + i, "p" + n, "10.0.1." + std::to_string(i), 1000 + i));
  }
  // No link form: never in the text, always after p03.
  proxies.insert(
      proxies.begin() + 3,
      CustomProxy{.id = 99, .definition = definitionOf({{"name", "hidden"}, {"type", "teleport"}, {"server", "h"}})});
  store(proxies);
  open();
  ASSERT_EQ(view->shownCount(), 51u);

  EditorPage* editor = openQuickEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->titleText(), QStringLiteral("Proxies"));
  const QStringList lines = editor->controller()->text().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 50);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("socks5://"))) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains(QStringLiteral("p01"))) << lines[0].toStdString();

  // p01 moves to another server under its name; a new line comes at the end. Nothing goes.
  retypeLine(editor, 0, QStringLiteral("socks5://9.9.9.9:1080#p01"));
  focusEditor(editor);
  keys(Qt::Key_End, Qt::ControlModifier);
  typeInto(editor, QStringLiteral("\nsocks5://7.7.7.7:7000#fresh"));
  root.navigator().maybePop();
  ASSERT_TRUE(processEventsUntil([&] { return !view->quickEditor(); }, 10s)) << alertQuestionOver(&root)->toStdString();
  processEventsUntil([&] { return listed().size() == 52; }, 3s);
  std::vector<CustomProxy> now = storedRows();
  ASSERT_EQ(now.size(), 52u);
  EXPECT_EQ(now[0].id, 101) << "same name and type: the same proxy";
  EXPECT_EQ(definitionJson(now[0].definition).value("server", Json()), Json("9.9.9.9"));
  EXPECT_EQ(definitionJson(now[0].definition).value("udp", Json()), Json(true)) << "kept though no link carries it";
  EXPECT_EQ(now[3].id, 99) << "the proxy without a link stays after p03";
  EXPECT_EQ(now.back().name(), "fresh");
  for (std::size_t i = 1; i + 1 < now.size(); ++i) {
    if (now[i].id == 99) continue;
    EXPECT_EQ(now[i].definition, proxies[i].definition) << i;
  }

  // p02 renamed: the question names what goes and what comes; declining keeps the editor.
  const std::size_t decodes = calls(core::CoreMethod::shareLinkDecode);
  editor = openQuickEditor();
  ASSERT_NE(editor, nullptr);
  const QString second = editor->controller()->text().split(QLatin1Char('\n'))[1];
  ASSERT_TRUE(second.endsWith(QStringLiteral("#p02"))) << second.toStdString();
  retypeLine(editor, 1, QString(second).replace(QStringLiteral("#p02"), QStringLiteral("#renamed")));
  root.navigator().maybePop();
  EXPECT_EQ(alertQuestionOver(&root),
            l10n::currentAppLocalizations().proxiesReplacedTip(QStringLiteral("p02"), QStringLiteral("renamed")));
  answer(QStringLiteral("Cancel"));
  EXPECT_TRUE(view->quickEditor()) << "declined: the editor stays with its text";
  EXPECT_GT(calls(core::CoreMethod::shareLinkDecode), decodes);
  EXPECT_EQ(namesOf(storedRows())[1], "p02");

  root.navigator().maybePop();
  ASSERT_TRUE(alertQuestionOver(&root).has_value());
  answer(QStringLiteral("Confirm"));
  ASSERT_TRUE(processEventsUntil([&] { return !view->quickEditor(); }, 10s));
  processEventsUntil([&] { return listed().size() == 52 && listed()[1].name() == "renamed"; }, 3s);
  now = storedRows();
  ASSERT_EQ(now.size(), 52u);
  EXPECT_EQ(now[1].name(), "renamed");
  EXPECT_NE(now[1].id, 102) << "a new name is a new proxy";
  EXPECT_EQ(definitionJson(now[1].definition).value("udp", Json()), Json()) << "nothing to keep for a new proxy";
  EXPECT_EQ(now[3].id, 99);
}

TEST_F(CustomProxiesViewTest, TheQuickEditNeedsTheLinksAndAnUnchangedOrUnreadableTextWritesNothing) {
  store({socksProxy(1, "a"), socksProxy(2, "b")});
  open();
  // Links the core cannot write: the failure is told, and no editor opens.
  core->refuseEncode = true;
  pickFromAddMenu(QStringLiteral("Quick edit"));
  ASSERT_TRUE(alertQuestionOver(&root).has_value());
  answer(QStringLiteral("Confirm"));
  EXPECT_EQ(view->quickEditor(), nullptr);
  EXPECT_EQ(root.navigator().depth(), 2);
  core->refuseEncode = false;

  EditorPage* editor = openQuickEditor();
  ASSERT_NE(editor, nullptr);
  const std::size_t asked = core->calls.size();
  root.navigator().maybePop();
  ASSERT_TRUE(processEventsUntil([&] { return !view->quickEditor(); }, 5s));
  EXPECT_EQ(core->calls.size(), asked);

  editor = openQuickEditor();
  ASSERT_NE(editor, nullptr);
  focusEditor(editor);
  keys(Qt::Key_End, Qt::ControlModifier);
  typeInto(editor, QStringLiteral("\n\nnot a link"));
  const std::vector<CustomProxy> before = storedRows();
  root.navigator().maybePop();
  EXPECT_EQ(alertQuestionOver(&root),
            QStringLiteral("Line 4: No proxy could be read from the links\n\nDiscard the changes?"));
  answer(QStringLiteral("Cancel"));
  EXPECT_TRUE(view->quickEditor());
  EXPECT_EQ(storedRows(), before);
}

TEST_F(CustomProxiesViewTest, TheAdvancedPageOpensTheListFromItsProxiesRow) {
  store({socksProxy(1, "a")});
  auto* page = new AdvancedConfigView(container());
  root.navigator().push(page);
  settleList();
  std::vector<ListItem*> rows = brisel::childrenOfType<ListItem>(page->customSection());
  ASSERT_FALSE(rows.empty());
  std::stable_sort(rows.begin(), rows.end(), [&](QWidget* a, QWidget* b) {
    return a->mapTo(page->customSection(), QPoint()).y() < b->mapTo(page->customSection(), QPoint()).y();
  });
  clickList(rows.front());
  CustomProxiesView* opened = shownChildOver<CustomProxiesView>(&root);
  ASSERT_NE(opened, nullptr);
  processEventsUntil([&] { return opened->shownCount() == 1u; }, 3s);
  EXPECT_EQ(opened->shownCount(), 1u);
}

}  // namespace custom_proxies_view_test
}  // namespace korvel::screens::custom
