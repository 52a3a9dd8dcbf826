// The on-demand page in the kit root, driven with clicks, keys and a mouse drag: the excluded
// names and their selection, the permission button against a host that answers when the test
// likes, and the general page's row that opens the page.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brisel_ui/controls/checkbox.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "brisel_ui/lists/list_header.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/lists/sortable.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/text/form_fields.h"
#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/on_demand.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/settings/general/general_view.h"
#include "korvel_app/screens/settings/on_demand/on_demand_view.h"
#include "platform/async/completer.h"
#include "platform/channels/method_channel.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace on_demand_view_test {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using providers::WifiSsidPermission;

void settle() { processEventsUntil([] { return false; }, 20ms); }
// The page follows the store on the next turn of the loop: runs that turn, so that what the page
// shows is checked after a change the test has seen land.
void caughtUp() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

class OnDemandViewTest : public KitRootTest {
 protected:
  void SetUp() override {
    KitRootTest::SetUp();
    // A system that asks, as macOS does; the page of one that does not is tested on its own.
    permissions()->setHost({.check = {},
                            .request = [this]() -> QCoro::Task<WifiSsidPermission> {
                              requests.emplace_back();
                              return requests.back().future();
                            },
                            .asked = true});
  }
  void open(std::vector<std::string> names = {}) {
    setNames(std::move(names));
    view = new OnDemandView(container);
    root.setHome(view);
    settle();
  }

  std::shared_ptr<providers::LocationPermissions> permissions() {
    return container.read(providers::locationPermissionsProvider.notifier());
  }
  void setNames(std::vector<std::string> names) {
    container.read(providers::excludeSSIDsProvider.notifier())->setValue(List<std::string>(std::move(names)));
  }
  std::vector<std::string> names() { return container.read(providers::excludeSSIDsProvider).toVector(); }
  // Whether the stored names become `expected` within a while: a dialog's answer lands a few
  // turns after it closes.
  ::testing::AssertionResult stored(const std::vector<std::string>& expected) {
    processEventsUntil([&] { return names() == expected; }, 3s);
    if (names() == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "stored " << ::testing::PrintToString(names()) << ", expected "
                                         << ::testing::PrintToString(expected);
  }
  std::size_t selectedCount() { return container.read(providers::itemsProvider(view->selectionKey())).size(); }

  brisel::SelectedDecorationListItem* row(int index) {
    QWidget* shown = view->list()->rowOf(index);
    return shown ? brisel::childOfType<brisel::SelectedDecorationListItem>(shown) : nullptr;
  }
  // The texts of the shown rows, top to bottom.
  std::vector<std::string> shownNames() {
    caughtUp();
    std::vector<std::string> shown;
    for (int i = 0; i < view->list()->itemCount(); ++i)
      if (auto* item = row(i)) shown.push_back(brisel::childOfType<EmojiText>(item)->text().toStdString());
    return shown;
  }
  void clickRow(int index) {
    auto* item = row(index);
    ASSERT_NE(item, nullptr);
    auto* title = brisel::childOfType<EmojiText>(item);
    clickWhereUserWould(item, title->mapTo(item, title->rect().center()));
    settle();
  }
  void clickCheckbox(int index) {
    ASSERT_NE(row(index), nullptr);
    clickWhereUserWould(row(index)->checkbox());
    settle();
  }
  // The header's actions by tooltip, in order.
  std::vector<QString> headerActions() {
    caughtUp();
    std::vector<QString> tips;
    for (brisel::PressRegion* button : view->listHeader()->buttons()) tips.push_back(button->toolTip());
    return tips;
  }
  void clickHeader(const QString& tip) {
    const std::vector<QString> tips = headerActions();
    for (std::size_t i = 0; i < tips.size(); ++i)
      if (tips[i] == tip) {
        clickWhereUserWould(view->listHeader()->buttons()[i]);
        settle();
        return;
      }
    ADD_FAILURE() << "no header action " << tip.toStdString();
  }
  brisel::InputDialog* shownDialog() {
    brisel::InputDialog* found = nullptr;
    processEventsUntil(
        [&] {
          for (brisel::InputDialog* dialog : brisel::childrenOfType<brisel::InputDialog>(&root))
            if (dialog->isVisible() && !dialog->isClosed() && dialog->route()) found = dialog;
          return found != nullptr;
        },
        3s);
    return found;
  }
  bool noDialog() {
    return processEventsUntil(
        [&] {
          for (brisel::InputDialog* dialog : brisel::childrenOfType<brisel::InputDialog>(&root))
            if (dialog->isVisible()) return false;
          return true;
        },
        3s);
  }
  // Adds through the header's "Add" and the dialog.
  void add(const QString& text) {
    clickHeader(QStringLiteral("Add"));
    brisel::InputDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    submitInputDialog(dialog, text);
    settle();
  }

  container::ProviderContainer container;
  OnDemandView* view = nullptr;
  std::deque<async::Completer<WifiSsidPermission>> requests;
};

// ---- the list ----

TEST_F(OnDemandViewTest, AnEmptyListShowsItsEmptyStateAndOnlyAdd) {
  open();
  ASSERT_NE(view->emptyState(), nullptr);
  EXPECT_TRUE(view->emptyState()->isVisible());
  EXPECT_EQ(view->list()->itemCount(), 0);
  EXPECT_EQ(headerActions(), std::vector<QString>{QStringLiteral("Add")});

  add(QStringLiteral("Cafe"));
  EXPECT_TRUE(stored({"Cafe"}));
  caughtUp();
  EXPECT_EQ(view->emptyState(), nullptr);
  EXPECT_EQ(shownNames(), std::vector<std::string>{"Cafe"});
}

TEST_F(OnDemandViewTest, AddRefusesAKnownNameButTakesOneThatDiffersByATrailingSpace) {
  open({"Cafe", "Home"});
  clickHeader(QStringLiteral("Add"));
  brisel::InputDialog* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  QTest::keyClicks(dialog->field()->input(), QStringLiteral("Home"));
  settle();
  EXPECT_EQ(dialog->field()->errorText(), std::optional<QString>(QStringLiteral("SSID already exists")))
      << "checked while typing";
  QTest::keyClick(dialog->field()->input(), Qt::Key_Return);
  settle();
  EXPECT_FALSE(dialog->isClosed()) << "a refused name cannot be submitted";
  QTest::keyClick(dialog->field()->input(), Qt::Key_Backspace);
  QTest::keyClick(dialog->field()->input(), Qt::Key_Backspace);
  QTest::keyClick(dialog->field()->input(), Qt::Key_Backspace);
  QTest::keyClick(dialog->field()->input(), Qt::Key_Backspace);
  settle();
  EXPECT_EQ(dialog->field()->errorText(), std::optional<QString>(QStringLiteral("SSID cannot be empty")));
  submitInputDialog(dialog, QStringLiteral("Home "));
  settle();
  EXPECT_TRUE(stored({"Cafe", "Home", "Home "})) << "stored as typed";
}

TEST_F(OnDemandViewTest, EditingUnchangedDoesNothingAndAnEditedNameMovesLast) {
  open({"Cafe", "Home"});
  clickRow(0);
  brisel::InputDialog* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->field()->text(), QStringLiteral("Cafe")) << "the name to edit";
  submitInputDialog(dialog, QStringLiteral("Cafe"));
  ASSERT_TRUE(noDialog());
  EXPECT_TRUE(stored({"Cafe", "Home"}));

  clickRow(0);
  dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  submitInputDialog(dialog, QStringLiteral("Library"));
  ASSERT_TRUE(noDialog());
  settle();
  EXPECT_TRUE(stored({"Home", "Library"}));
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"Home", "Library"}));
}

TEST_F(OnDemandViewTest, SelectAllSelectsEveryNameThenClearsAndDeleteKeepsTheOrderOfTheRest) {
  open({"a", "b", "c", "d"});
  clickCheckbox(0);
  EXPECT_EQ(headerActions(), (std::vector<QString>{QStringLiteral("Delete"), QStringLiteral("Select all")}));
  // In selection mode a tap selects instead of editing.
  clickRow(2);
  EXPECT_TRUE(noDialog());
  EXPECT_EQ(selectedCount(), 2u);
  EXPECT_TRUE(static_cast<brisel::Checkbox*>(row(2)->checkbox())->value());

  clickHeader(QStringLiteral("Select all"));
  EXPECT_EQ(selectedCount(), 4u);
  clickHeader(QStringLiteral("Select all"));
  EXPECT_EQ(selectedCount(), 0u) << "all were selected: none now";
  EXPECT_EQ(headerActions(), std::vector<QString>{QStringLiteral("Add")});

  clickCheckbox(1);
  clickCheckbox(3);
  clickHeader(QStringLiteral("Delete"));
  EXPECT_TRUE(stored({"a", "c"}));
  EXPECT_EQ(selectedCount(), 0u) << "selection mode ends";
  EXPECT_EQ(headerActions(), std::vector<QString>{QStringLiteral("Add")});
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"a", "c"}));
}

TEST_F(OnDemandViewTest, AMouseDragOnTheGripMovesTheNameAtOnce) {
  open({"a", "b", "c"});
  auto* grip = brisel::childOfType<brisel::SortHandle>(view->list()->rowOf(0));
  ASSERT_NE(grip, nullptr);
  ASSERT_TRUE(grip->isVisible()) << "no sort mode to enter first";
  const int rowHeight = view->list()->rowOf(0)->height();
  QTest::mousePress(grip, Qt::LeftButton, {}, grip->rect().center());
  ASSERT_EQ(view->list()->draggedIndex(), 0);
  QWidget* viewport = view->list()->list().viewport();
  const QPoint start = grip->mapTo(viewport, grip->rect().center());
  const auto send = [&](QEvent::Type type, int y) {
    const QPointF at = viewport->mapTo(view->list(), QPointF(start.x(), y));
    const bool held = type != QEvent::MouseButtonRelease;
    QMouseEvent event(type, at, view->list()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->list(), &event);
  };
  for (int step = 1; step <= 4; ++step) send(QEvent::MouseMove, start.y() + step * rowHeight * 5 / 8);
  send(QEvent::MouseButtonRelease, start.y() + rowHeight * 5 / 2);
  settle();
  EXPECT_TRUE(stored({"b", "c", "a"}));
  processEventsUntil([&] { return !view->list()->dropping(); }, 2s);
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"b", "c", "a"}));
}

// ---- the permission ----

TEST_F(OnDemandViewTest, TheButtonKeepsItsWidthAndAGrantAsksNothing) {
  open();
  brisel::FilledButton* button = view->permissionButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QStringLiteral("Tap to authorize"));
  const int width = button->width();
  EXPECT_GE(width, 80);
  permissions()->setPermission(WifiSsidPermission::granted);
  settle();
  button = view->permissionButton();
  EXPECT_EQ(button->text(), QStringLiteral("Authorized"));
  EXPECT_EQ(button->width(), width) << "the same size for both texts";
  clickWhereUserWould(button);
  settle();
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(standingAlert(), nullptr);
}

TEST_F(OnDemandViewTest, APermanentDenialShowsTheGuideWithoutAsking) {
  open();
  permissions()->setPermission(WifiSsidPermission::permanentlyDenied);
  settle();
  clickWhereUserWould(view->permissionButton());
  brisel::AlertRoute* alert = standingAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_TRUE(requests.empty());
  bool titled = false;
  for (auto* text : brisel::childrenOfType<brisel::StyledText>(alert))
    titled = titled || text->text().startsWith(QStringLiteral("1. "));
  EXPECT_TRUE(titled) << "the guide's steps";
}

TEST_F(OnDemandViewTest, TwoQuickPressesAskOnceAndADenialExplainsWhy) {
  open();
  clickWhereUserWould(view->permissionButton());
  clickWhereUserWould(view->permissionButton());
  settle();
  ASSERT_EQ(requests.size(), 1u) << "one prompt while the first is open";
  requests.front().complete(WifiSsidPermission::denied);
  EXPECT_EQ(question(), std::optional<QString>(QStringLiteral(
                            "Location permission was denied, so the current Wi-Fi name cannot be read. Please enable "
                            "location permission manually in system settings.")));
  answer(QStringLiteral("Go"));
  EXPECT_FALSE(permissions()->requesting());

  // A second request answered with a permanent denial shows the guide.
  clickWhereUserWould(view->permissionButton());
  settle();
  ASSERT_EQ(requests.size(), 2u);
  requests.back().complete(WifiSsidPermission::permanentlyDenied);
  ASSERT_NE(standingAlert(), nullptr);
  EXPECT_EQ(container.read(providers::locationPermissionsProvider), WifiSsidPermission::permanentlyDenied);
}

TEST_F(OnDemandViewTest, AFailedRequestIsLoggedAndClearsTheFlag) {
  common::testing::LogCapture log;
  open();
  clickWhereUserWould(view->permissionButton());
  settle();
  ASSERT_EQ(requests.size(), 1u);
  requests.front().completeError(
      std::make_exception_ptr(channels::PlatformError("INVALID_PERMISSION_STATE", "bad", channels::Value(7))));
  settle();
  EXPECT_FALSE(permissions()->requesting());
  EXPECT_EQ(container.read(providers::locationPermissionsProvider), WifiSsidPermission::denied) << "the state stays";
  bool logged = false;
  for (const auto& line : log.lines())
    logged = logged || line.text.find("requestPermission error ") != std::string::npos;
  EXPECT_TRUE(logged);
}

// Linux reads the Wi-Fi name without asking: the page offers nothing to authorise, also once
// a selection has rebuilt its header, and the list below works as before.
TEST_F(OnDemandViewTest, ASystemThatAsksNothingShowsNoPermissionRow) {
  permissions()->setHost({.asked = false});
  open({"Cafe"});
  const auto permissionShown = [&] {
    for (EmojiText* text : brisel::childrenOfType<EmojiText>(view))
      if (text->text() == QStringLiteral("Location permission") && text->isVisibleTo(view)) return true;
    return false;
  };
  EXPECT_EQ(view->permissionButton(), nullptr);
  EXPECT_FALSE(permissionShown());
  EXPECT_EQ(headerActions(), std::vector<QString>{QStringLiteral("Add")});

  add(QStringLiteral("Home"));
  EXPECT_TRUE(stored({"Cafe", "Home"}));
  clickCheckbox(0);
  EXPECT_EQ(headerActions(), (std::vector<QString>{QStringLiteral("Delete"), QStringLiteral("Select all")}));
  EXPECT_EQ(view->permissionButton(), nullptr);
  EXPECT_FALSE(permissionShown());
}

// ---- where it is opened ----

TEST_F(OnDemandViewTest, TheGeneralPagesOnDemandRowOpensThePage) {
  const ConfigItemPages before = setConfigItemPages({});
  {
    OnDemandRegistration registration;
    auto* general = new GeneralView(container);
    root.setHome(general);
    settle();
    ListItem* entry = nullptr;
    for (ListItem* item : brisel::childrenOfType<ListItem>(general))
      for (EmojiText* text : brisel::childrenOfType<EmojiText>(item))
        if (text->text() == QStringLiteral("On demand")) entry = item;
    ASSERT_NE(entry, nullptr);
    if (auto* area = brisel::childOfType<QScrollArea>(general)) area->ensureWidgetVisible(entry, 0, 80);
    settle();
    clickWhereUserWould(entry);
    OnDemandView* opened = nullptr;
    ASSERT_TRUE(processEventsUntil(
        [&] { return (opened = brisel::childOfType<OnDemandView>(&root)) && opened->isVisible(); }, 5s));
    root.setHome(new QWidget);
    settle();
  }
  EXPECT_FALSE(configItemPages().onDemand) << "the entry before comes back";
  setConfigItemPages(before);
}

}  // namespace on_demand_view_test
}  // namespace korvel::screens
