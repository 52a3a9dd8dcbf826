// The settings row in the kit root, driven with real clicks and keys: what a tap does for each
// action, the form it takes inside and outside a group, and where its pages open.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/controls/switch.h"
#include "brisel_ui/core/view_scope.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/alert_dialog.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/overlays/sheet_scopes.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/routes/open_container.h"
#include "brisel_ui/text/form_fields.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/popup_value_text.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

class ListItemTest : public ::testing::Test {
 protected:
  ListItemTest() : _reduced(brisel::FrameClock::instance().reducedMotion()) {
    // Every motion ends on its next frame: the tests wait for states, not for animations.
    brisel::FrameClock::instance().setReducedMotion(true);
    root = std::make_unique<brisel::BriselApp>(nullptr, nullptr);
    view = new brisel::ViewScope(root.get(), brisel::ViewFacts{.size = {900, 700}, .isMobile = false});
    page = new ListColumn;
    root->setHome(page);
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(900, 700);
    root->show();
    QApplication::setActiveWindow(root.get());
    settle();
  }
  ~ListItemTest() override {
    root.reset();
    brisel::FrameClock::instance().setReducedMotion(_reduced);
  }

  void settle() { processEventsUntil([] { return false; }, 20ms); }
  template <class W>
  W* place(W* widget) {
    page->addChild(widget);
    settle();
    return widget;
  }
  // Clicks what lies under the point, as the window would find it: QTest hands widget events
  // to the widget given.
  static void click(QWidget* widget, std::optional<QPoint> at = std::nullopt) {
    QPoint point = at.value_or(widget->rect().center());
    QWidget* target = widget;
    if (QWidget* child = widget->childAt(point)) {
      point = child->mapFrom(widget, point);
      target = child;
    }
    QTest::mouseClick(target, Qt::LeftButton, {}, point);
  }
  // A point on the row's title, away from its trailing control.
  static QPoint onTitle(ListItem* item) { return {40, item->height() / 2}; }
  brisel::Navigator& navigator() const { return root->navigator(); }
  // The first shown widget of the kit type W (the kit's widgets have no meta objects of their
  // own, so findChildren cannot tell them apart).
  template <class W>
  W* shown() const {
    for (QWidget* w : root->findChildren<QWidget*>())
      if (auto* found = dynamic_cast<W*>(w); found && w->isVisible()) return found;
    return nullptr;
  }

  std::unique_ptr<brisel::BriselApp> root;
  brisel::ViewScope* view;
  ListColumn* page;

 private:
  bool _reduced;
};

TEST_F(ListItemTest, APlainRowIsPressableOnlyWithATapHandlerAndAtLeast56High) {
  int taps = 0;
  auto* pressable = place(new ListItem(QStringLiteral("Pressable"), {.onTap = [&] { ++taps; }}));
  auto* still = place(new ListItem(QStringLiteral("Still")));
  auto* tall = place(new ListItem(QStringLiteral("Tall"), {.minHeight = 80}));

  ASSERT_NE(pressable->pressSurface(), nullptr);
  EXPECT_EQ(pressable->decoration(), nullptr);
  click(pressable, onTitle(pressable));
  EXPECT_EQ(taps, 1);

  EXPECT_EQ(still->pressSurface(), nullptr);
  EXPECT_EQ(still->decoration(), nullptr);
  EXPECT_FALSE(still->hasTapHandler());

  EXPECT_EQ(still->height(), 56);
  EXPECT_GE(still->heightForWidth(300), 56);
  EXPECT_EQ(tall->height(), 80);
}

TEST_F(ListItemTest, InsideAGroupTheTapHandlerGoesToTheDecoratedRow) {
  int taps = 0;
  auto* pressable = new ListItem(QStringLiteral("In a group"), {.onTap = [&] { ++taps; }});
  auto* still = new ListItem(QStringLiteral("Also in it"));
  place(buildListSection({pressable, still}));

  ASSERT_NE(pressable->decoration(), nullptr);
  EXPECT_EQ(pressable->pressSurface(), nullptr) << "no press surface of its own";
  EXPECT_EQ(pressable->position(), brisel::ItemPosition::start);
  EXPECT_TRUE(pressable->decoration()->card().isActive());
  click(pressable, onTitle(pressable));
  EXPECT_EQ(taps, 1);

  ASSERT_NE(still->decoration(), nullptr);
  EXPECT_FALSE(still->decoration()->card().isActive()) << "without a handler the row is not pressable";
  EXPECT_EQ(still->position(), brisel::ItemPosition::end);
}

TEST_F(ListItemTest, AToggleRowPassesTheNegatedValueAndWithoutACallbackDoesNothing) {
  std::vector<bool> changes;
  auto* live = place(ListItem::toggle(QStringLiteral("Allow LAN"), true, [&](bool value) { changes.push_back(value); }));
  ASSERT_NE(live->toggleSwitch(), nullptr);
  EXPECT_TRUE(live->toggleSwitch()->value());
  EXPECT_TRUE(live->toggleSwitch()->isEnabledSwitch());
  click(live, onTitle(live));
  click(live->toggleSwitch());
  EXPECT_EQ(changes, (std::vector<bool>{false, false})) << "the row is immutable: each tap asks for the same change";

  auto* inert = place(ListItem::toggle(QStringLiteral("Read only"), false));
  ASSERT_NE(inert->toggleSwitch(), nullptr);
  EXPECT_FALSE(inert->toggleSwitch()->isEnabledSwitch()) << "the switch has no change callback";
  EXPECT_FALSE(inert->hasTapHandler());
  EXPECT_EQ(inert->pressSurface(), nullptr) << "the row is not pressable";
  click(inert, onTitle(inert));
  click(inert->toggleSwitch());
  EXPECT_FALSE(inert->toggleSwitch()->value());
  EXPECT_EQ(changes.size(), 2u);
}

TEST_F(ListItemTest, AnOptionsRowShowsItsValueAndPicksFromAMenuInOrder) {
  std::vector<int> picked;
  auto* row = place(ListItem::options<int>(
      QStringLiteral("Log level"), {1, 2, 3}, 2, [](const int& v) { return QStringLiteral("Level %1").arg(v); },
      [&](const int& v) { picked.push_back(v); }));
  ASSERT_NE(row->valueText(), nullptr);
  EXPECT_EQ(row->valueText()->text(), QStringLiteral("Level 2"));
  EXPECT_EQ(row->row()->trailing(), row->optionsAnchor()) << "the value button replaces any trailing view";

  // A tap on the row opens the same menu as the button.
  click(row, onTitle(row));
  brisel::AnchoredPopup* popup = nullptr;
  ASSERT_TRUE(processEventsUntil([&] { return (popup = row->optionsAnchor()->popup()) != nullptr; }, 5s));
  auto* menu = static_cast<brisel::PopupMenu*>(popup->content());
  const std::vector<brisel::PopupMenuItem>& entries = menu->state().entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].label, QStringLiteral("Level 1"));
  EXPECT_EQ(entries[2].label, QStringLiteral("Level 3"));
  EXPECT_EQ(entries[1].checked, true);
  EXPECT_EQ(entries[0].checked, false);
  settle();
  const std::optional<QRectF> third = menu->rowRect(0, 2);
  ASSERT_TRUE(third);
  QTest::mouseClick(menu, Qt::LeftButton, {}, third->center().toPoint());
  ASSERT_TRUE(processEventsUntil([&] { return !picked.empty(); }, 5s));
  EXPECT_EQ(picked, std::vector<int>{3});
}

TEST_F(ListItemTest, AnOptionsValueThatIsNoneOfTheOptionsShowsItsTextAndMarksNothing) {
  auto* row = place(ListItem::options<QString>(
      QStringLiteral("Mode"), {QStringLiteral("rule"), QStringLiteral("global")}, QStringLiteral("direct"),
      [](const QString& v) { return v; }, [](const QString&) {}));
  EXPECT_EQ(row->valueText()->text(), QStringLiteral("direct"));
  // The menu opens on the press of the value button and stays open after its release.
  QWidget* button = row->optionsAnchor()->view();
  QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
  QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
  brisel::AnchoredPopup* popup = row->optionsAnchor()->popup();
  ASSERT_NE(popup, nullptr);
  settle();
  EXPECT_FALSE(popup->isClosing());
  auto* menu = static_cast<brisel::PopupMenu*>(popup->content());
  ASSERT_EQ(menu->state().entries().size(), 2u);
  for (const brisel::PopupMenuItem& entry : menu->state().entries()) EXPECT_NE(entry.checked, true) << entry.label.toStdString();
}

TEST_F(ListItemTest, TheInputDialogHandsOverItsTextAndADismissalAsNone) {
  std::vector<std::optional<QString>> results;
  auto* row = place(ListItem::input(
      QStringLiteral("Mixed port"), QStringLiteral("7890"), QStringLiteral("Mixed port"), QStringLiteral("7890"),
      [&](std::optional<QString> value) { results.push_back(value); },
      {.validator = [](const QString& text) -> std::optional<QString> {
         if (text.toInt() > 0) return std::nullopt;
         return QStringLiteral("A port number");
       },
       .maxLength = 5}));

  click(row, onTitle(row));
  brisel::InputDialog* dialog = nullptr;
  ASSERT_TRUE(processEventsUntil([&] { return (dialog = shown<brisel::InputDialog>()) && dialog->route(); }, 5s));
  EXPECT_EQ(dialog->field()->text(), QStringLiteral("7890"));
  QTest::keyClick(dialog->route(), Qt::Key_Escape);
  ASSERT_TRUE(processEventsUntil([&] { return !results.empty(); }, 5s));
  EXPECT_EQ(results.front(), std::nullopt) << "a dismissal still reaches the caller";

  click(row, onTitle(row));
  ASSERT_TRUE(processEventsUntil([&] { return (dialog = shown<brisel::InputDialog>()) && !dialog->isClosed(); }, 5s));
  QWidget* input = dialog->field()->input();
  dialog->field()->setText({});
  QTest::keyClicks(input, QStringLiteral("abc"));
  QTest::keyClick(input, Qt::Key_Return);
  settle();
  EXPECT_EQ(results.size(), 1u) << "an invalid text does not close the dialog";
  dialog->field()->setText({});
  QTest::keyClicks(input, QStringLiteral("1234567"));
  EXPECT_EQ(dialog->field()->text(), QStringLiteral("12345")) << "typing stops at the longest input";
  QTest::keyClick(input, Qt::Key_Return);
  ASSERT_TRUE(processEventsUntil([&] { return results.size() == 2; }, 5s));
  EXPECT_EQ(results.back(), QStringLiteral("12345"));
}

// A page that closes with `result` when asked, and says what sheet it sits in.
struct PageProbe {
  QPointer<QWidget> page;
  ItemPageClose close;
  ItemPageBuilder builder() {
    return [this](ItemPageClose close) {
      this->close = std::move(close);
      page = new QWidget;
      return page.data();
    };
  }
  std::optional<brisel::SheetType> sheet() const {
    const auto* provider = brisel::ScopeBase::nearest<brisel::SheetProvider>(page);
    return provider ? std::optional(provider->value().type) : std::nullopt;
  }
};

TEST_F(ListItemTest, AnOpenRowPushesAFullPageByDefaultAndASideSheetWhenNotForced) {
  PageProbe full;
  std::vector<QVariant> results;
  auto* pushing = place(ListItem::open(QStringLiteral("Rules"), full.builder(),
                                       {.onChanged = [&](QVariant result) { results.push_back(result); }}));
  EXPECT_EQ(pushing->openContainer(), nullptr) << "the wide layout opens through openItemPage";
  click(pushing, onTitle(pushing));
  ASSERT_TRUE(processEventsUntil([&] { return navigator().depth() == 2 && full.page && full.page->isVisible(); }, 5s));
  EXPECT_EQ(full.sheet(), brisel::SheetType::page);
  full.close(42);
  ASSERT_TRUE(processEventsUntil([&] { return !results.empty(); }, 5s));
  EXPECT_EQ(navigator().depth(), 1);
  EXPECT_EQ(results.front(), QVariant(42));

  PageProbe side;
  auto* sheeting = place(ListItem::open(QStringLiteral("Hosts"), side.builder(),
                                        {.onChanged = [&](QVariant result) { results.push_back(result); },
                                         .forceFull = false}));
  click(sheeting, onTitle(sheeting));
  ASSERT_TRUE(processEventsUntil([&] { return side.page && side.page->isVisible(); }, 5s));
  EXPECT_EQ(navigator().depth(), 1) << "nothing pushed";
  EXPECT_EQ(side.sheet(), brisel::SheetType::sideSheet);
  EXPECT_NE(shown<brisel::SideSheet>(), nullptr);
  side.close(QStringLiteral("saved"));
  ASSERT_TRUE(processEventsUntil([&] { return results.size() == 2; }, 5s));
  EXPECT_EQ(results.back(), QVariant(QStringLiteral("saved")));
  EXPECT_TRUE(processEventsUntil([&] { return !side.page; }, 5s)) << "the page goes with its sheet";
}

TEST_F(ListItemTest, AnOpenRowWithoutOnChangedIgnoresTheResultAndAPageLeftByBackHasNone) {
  PageProbe quiet;
  auto* row = place(ListItem::open(QStringLiteral("About"), quiet.builder()));
  click(row, onTitle(row));
  ASSERT_TRUE(processEventsUntil([&] { return quiet.page && quiet.page->isVisible(); }, 5s));
  quiet.close(1);
  ASSERT_TRUE(processEventsUntil([&] { return !quiet.page; }, 5s));

  auto seen = std::make_shared<std::optional<QVariant>>();
  QCoro::Task<> opening = [](QWidget* context, std::shared_ptr<std::optional<QVariant>> seen,
                             ItemPageBuilder page) -> QCoro::Task<> {
    auto opening = openItemPage(context, std::move(page), {.forceFull = true});
    *seen = co_await std::move(opening);
  }(row, seen, quiet.builder());
  ASSERT_TRUE(processEventsUntil([&] { return navigator().depth() == 2; }, 5s));
  navigator().pop();
  ASSERT_TRUE(processEventsUntil([&] { return seen->has_value(); }, 5s));
  EXPECT_FALSE((*seen)->isValid()) << "left without a result";
}

TEST_F(ListItemTest, OnTheCompactLayoutAnOpenRowOpensThroughItsContainer) {
  view->setFacts(brisel::ViewFacts{.size = {900, 700}, .isMobile = true});
  PageProbe probe;
  std::vector<QVariant> results;
  auto* row = place(ListItem::open(QStringLiteral("Rules"), probe.builder(),
                                   {.onChanged = [&](QVariant result) { results.push_back(result); },
                                    .forceFull = false}));
  ASSERT_NE(row->openContainer(), nullptr);
  ASSERT_NE(row->pressSurface(), nullptr) << "the row presses open its container";
  click(row, onTitle(row));
  ASSERT_TRUE(processEventsUntil([&] { return navigator().depth() == 2 && probe.page && probe.page->isVisible(); }, 5s));
  EXPECT_EQ(navigator().currentPage(), probe.page.data()) << "the page itself, not a side sheet";
  probe.close(QStringLiteral("done"));
  ASSERT_TRUE(processEventsUntil([&] { return !results.empty(); }, 5s));
  EXPECT_EQ(results.front(), QVariant(QStringLiteral("done")));
}

TEST_F(ListItemTest, EntryAndTipButtonsNameTheirActions) {
  int pressed = 0;
  auto* add = place(new EntryButton([&] { ++pressed; }, true));
  auto* remove = place(new EntryButton([&] { ++pressed; }, false));
  EXPECT_EQ(add->button()->accessibleName(), QStringLiteral("Add"));
  EXPECT_EQ(remove->button()->accessibleName(), QStringLiteral("Remove"));
  click(add->button());
  click(remove->button());
  EXPECT_EQ(pressed, 2);

  auto* tip = place(new InfoMessageButton(QStringLiteral("Applies on the next start.")));
  EXPECT_EQ(tip->button()->accessibleName(), QStringLiteral("Tip"));
  click(tip->button());
  brisel::AlertDialog* dialog = nullptr;
  ASSERT_TRUE(processEventsUntil([&] { return (dialog = shown<brisel::AlertDialog>()) != nullptr; }, 5s));
  ASSERT_NE(dialog->action(0), nullptr);
  EXPECT_EQ(dialog->action(1), nullptr) << "one button";
}

TEST(PopupValueText, ANewValueRisesIntoPlaceWhileTheOldOneLeaves) {
  korvel::testing::ManualClock clock;
  brisel::FrameClock frames(clock);
  brisel::FrameClock* previous = brisel::FrameClock::setInstance(&frames);
  {
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    auto* text = new PopupValueText(QStringLiteral("Rule"), &window);
    window.resize(200, 40);
    window.show();
    text->setGeometry(0, 0, 160, 24);

    text->setText(QStringLiteral("Rule"));
    EXPECT_EQ(text->changeProgress(), 1) << "the same value again changes nothing";
    EXPECT_FALSE(text->leavingText());

    text->setText(QStringLiteral("Global"));
    EXPECT_EQ(text->text(), QStringLiteral("Global"));
    EXPECT_EQ(text->leavingText(), QStringLiteral("Rule"));
    clock.advance(100ms);
    EXPECT_GT(text->changeProgress(), 0);
    EXPECT_LT(text->changeProgress(), 1);
    clock.advance(300ms);
    EXPECT_EQ(text->changeProgress(), 1);
    EXPECT_FALSE(text->leavingText()) << "the old value is gone once the change ends";
  }
  brisel::FrameClock::setInstance(previous);
}

}  // namespace
}  // namespace korvel::screens
