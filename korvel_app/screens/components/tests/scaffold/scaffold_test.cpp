// The page scaffold in the kit root, driven with real clicks and keys: where its pieces go for
// each surface, the bar's split of actions, the search shortcut of the shown page, sort mode
// and its back handling, the sheet footer and the keyword strip.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/controls/corner_ribbon.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/view_scope.h"
#include "brisel_ui/glass/goo_surface.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/navigation/bar_item_presence_view.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/overlays/sheet_scopes.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/text/search_field.h"
#include "korvel_app/screens/components/page_activity_scope.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/scaffold/scaffold_actions.h"
#include "korvel_app/screens/components/scaffold/scaffold_parts.h"
#include "korvel_app/screens/components/scaffold/search_motion.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using brisel::IconButtonData;
using korvel::testing::processEventsUntil;

IconButtonData action(const QString& name, bool loading = false) {
  return IconButtonData{.glyph = scaffold_glyphs::sort(),
                        .onPressed = std::make_shared<const std::function<void()>>([] {}),
                        .tooltip = name,
                        .isLoading = loading};
}

std::vector<QString> tooltips(const std::vector<IconButtonData>& actions) {
  std::vector<QString> out;
  for (const auto& a : actions) out.push_back(a.tooltip);
  return out;
}
std::vector<QString> labels(const std::vector<brisel::PopupMenuItem>& entries) {
  std::vector<QString> out;
  for (const auto& e : entries) out.push_back(e.label);
  return out;
}

TEST(SplitBarActions, KeepsAtMostThreeSlotsAndOverflowsInOrder) {
  struct Case {
    const char* name;
    bool lead;
    std::vector<QString> items;
    int extra;
    bool primary;
    bool confirmation;
    bool menu;
    std::vector<QString> visible;
    std::vector<QString> overflow;
  };
  const std::vector<Case> cases{
      {"two actions fit", false, {"a", "b"}, 0, false, false, false, {"a", "b"}, {}},
      {"four actions keep two", false, {"a", "b", "c", "d"}, 0, false, false, true, {"a", "b"}, {"c", "d", "m"}},
      {"search and confirmation leave none", true, {"a", "b"}, 0, false, true, false, {"ok"}, {"a", "b"}},
      {"menu only and one action", false, {"a"}, 0, false, false, true, {"a"}, {"m"}},
      {"primary goes first", false, {"a", "b"}, 0, true, false, true, {"p", "a"}, {"b", "m"}},
      {"extra slots count", false, {"a", "b"}, 2, false, false, false, {}, {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<IconButtonData> items;
    for (const QString& n : c.items) items.push_back(action(n));
    const BarActionsSplit split =
        splitBarActions(c.lead, items, c.extra, c.primary ? std::optional(action("p")) : std::nullopt,
                        c.confirmation ? std::optional(action("ok")) : std::nullopt,
                        c.menu ? std::vector<brisel::PopupMenuItem>{{.label = "m"}} : std::vector<brisel::PopupMenuItem>{});
    EXPECT_EQ(tooltips(split.visible), c.visible);
    EXPECT_EQ(labels(split.overflow), c.overflow);
  }
}

TEST(SplitBarActions, LoadingActionOverflowsWithoutAction) {
  const BarActionsSplit split = splitBarActions(false, {action("a"), action("b"), action("c", true), action("d")}, 0);
  ASSERT_EQ(split.overflow.size(), 2u);
  EXPECT_FALSE(split.overflow[0].onTap);
  EXPECT_TRUE(split.overflow[1].onTap);
}

TEST(SelectionButtons, FirstTwoShareOneSlot) {
  EXPECT_EQ(selectionSlotCount({}), 0);
  EXPECT_EQ(selectionSlotCount({action("a")}), 1);
  EXPECT_EQ(selectionSlotCount({action("a"), action("b")}), 1);
  EXPECT_EQ(selectionSlotCount({action("a"), action("b"), action("x")}), 2);
}

class ScaffoldTest : public ::testing::Test {
 protected:
  ScaffoldTest() : _reduced(brisel::FrameClock::instance().reducedMotion()) {
    brisel::FrameClock::instance().setReducedMotion(true);
    root = std::make_unique<brisel::BriselApp>(nullptr, nullptr);
    view = new brisel::ViewScope(root.get(), brisel::ViewFacts{.size = {900, 700}, .isMobile = false});
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(900, 700);
  }
  ~ScaffoldTest() override {
    root.reset();
    brisel::FrameClock::instance().setReducedMotion(_reduced);
  }

  void show(QWidget* home) {
    root->setHome(home);
    root->show();
    QApplication::setActiveWindow(root.get());
    settle();
  }
  void settle() { processEventsUntil([] { return false; }, 30ms); }

  static AppBarSearchStatePtr searchInto(std::vector<QString>& heard) {
    return std::make_shared<AppBarSearchState>(AppBarSearchState{.onSearch = [&heard](const QString& t) { heard.push_back(t); }});
  }

  std::unique_ptr<brisel::BriselApp> root;
  brisel::ViewScope* view;

 private:
  bool _reduced;
};

// A host that puts the scaffold where the case says: mobile or not, in a sheet of a kind.
QWidget* hostFor(bool mobile, std::optional<brisel::SheetType> sheet, QWidget* content) {
  auto* host = new QWidget;
  new brisel::ViewScope(host, brisel::ViewFacts{.size = {900, 700}, .isMobile = mobile});
  QWidget* inner = host;
  if (sheet) {
    inner = new QWidget(host);
    new brisel::SheetProvider(inner, brisel::SheetFacts{.type = *sheet});
  }
  content->setParent(inner);
  auto* layout = new QVBoxLayout(inner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  if (inner != host) {
    auto* outer = new QVBoxLayout(host);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(inner);
  }
  return host;
}

TEST_F(ScaffoldTest, SurfaceFactsFollowWhereThePageIsShown) {
  struct Case {
    const char* name;
    bool mobile;
    std::optional<brisel::SheetType> sheet;
    bool search;
    bool confirmation;
    bool keepInBar;
    ScaffoldSurfaceFacts expected;
  };
  using brisel::SheetType;
  const std::vector<Case> cases{
      {"desktop page", false, std::nullopt, true, false, false, {.compact = false}},
      {"mobile first page keeps the search in the bar", true, std::nullopt, true, false, false, {.compact = true}},
      {"form sheet with confirmation and no search: footer", false, SheetType::formSheet, false, true, false,
       {.plainBar = true, .inSheet = true, .closes = true, .footer = true, .compact = true, .compactTitle = true}},
      {"form sheet with confirmation and search: docked, no footer", false, SheetType::formSheet, true, true, false,
       {.plainBar = true, .dockedSearch = true, .inSheet = true, .closes = true, .compact = true, .compactTitle = true}},
      {"bottom sheet docks its search", false, SheetType::bottomSheet, true, false, true,
       {.plainBar = true, .dockedSearch = true, .inSheet = true, .closes = true, .compact = true, .compactTitle = true}},
      {"side sheet keeps the search in the bar", false, SheetType::sideSheet, true, false, false,
       {.inSheet = true, .closes = true, .compact = true}},
      {"page sheet is a page", false, SheetType::page, true, false, false, {.compact = false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<QString> heard;
    auto* scaffold = new Scaffold(new QWidget, ScaffoldOptions{.title = "Page",
                                                               .confirmation = c.confirmation ? std::optional(action("Save")) : std::nullopt,
                                                               .searchState = c.search ? searchInto(heard) : nullptr,
                                                               .keepSearchInBar = c.keepInBar});
    QWidget* host = hostFor(c.mobile, c.sheet, scaffold);
    show(host);
    EXPECT_EQ(scaffold->surfaceFacts(), c.expected);
    // The footer and the bar's own leading button exclude each other.
    EXPECT_EQ(scaffold->frame()->findChild<QWidget*>("sheet footer") != nullptr, c.expected.footer);
    EXPECT_EQ(scaffold->dockedSearch() != nullptr, c.expected.dockedSearch);
    root->setHome(new QWidget);
  }
}

TEST_F(ScaffoldTest, MobilePageThatCanGoBackDocksItsSearchUnlessKeptInTheBar) {
  view->setFacts(brisel::ViewFacts{.size = {400, 700}, .isMobile = true});
  show(new QWidget);
  std::vector<QString> heard;
  auto* docked = new Scaffold(new QWidget, ScaffoldOptions{.title = "Docked", .searchState = searchInto(heard)});
  root->navigator().push(docked);
  settle();
  EXPECT_TRUE(docked->surfaceFacts().dockedSearch);
  EXPECT_TRUE(docked->surfaceFacts().compactTitle);
  ASSERT_NE(docked->dockedSearch(), nullptr);
  EXPECT_EQ(docked->appBar()->findChild<QWidget*>("search trigger"), nullptr);
  auto* kept =
      new Scaffold(new QWidget, ScaffoldOptions{.title = "Kept", .searchState = searchInto(heard), .keepSearchInBar = true});
  root->navigator().push(kept);
  settle();
  EXPECT_FALSE(kept->surfaceFacts().dockedSearch);
  EXPECT_NE(kept->appBar()->findChild<QWidget*>("search trigger"), nullptr);
}

TEST_F(ScaffoldTest, ADesktopPageMadeBeforeItWasPushedGoesBack) {
  show(new QWidget);
  auto* page = new BaseScaffold(QStringLiteral("Pushed"), new QWidget);
  root->navigator().push(page);
  settle();
  auto* back = page->appBar()->findChild<brisel::AppBarActionButton*>("leading");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->data().tooltip, "Back");
  QTest::mouseClick(back->button(), Qt::LeftButton, {}, back->button()->rect().center());
  processEventsUntil([&] { return root->navigator().depth() == 1; }, 2s);
  EXPECT_EQ(root->navigator().depth(), 1);
}

TEST_F(ScaffoldTest, FooterConfirmsAndShowsASpinnerWhileLoading) {
  int confirmed = 0;
  IconButtonData save{.glyph = scaffold_glyphs::sort(),
                      .onPressed = std::make_shared<const std::function<void()>>([&] { ++confirmed; }),
                      .tooltip = "Save"};
  auto* scaffold = new Scaffold(new QWidget, ScaffoldOptions{.title = "Edit", .confirmation = save});
  show(hostFor(false, brisel::SheetType::formSheet, scaffold));
  EXPECT_EQ(scaffold->appBar()->findChild<QWidget*>("leading"), nullptr);
  auto* confirm = scaffold->frame()->findChild<brisel::StyledButton*>("footer confirm");
  ASSERT_NE(confirm, nullptr);
  QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
  settle();
  EXPECT_EQ(confirmed, 1);
  save.isLoading = true;
  ScaffoldOptions loading = scaffold->options();
  loading.confirmation = save;
  scaffold->setOptions(loading);
  settle();
  confirm = scaffold->frame()->findChild<brisel::StyledButton*>("footer confirm");
  ASSERT_NE(confirm, nullptr);
  EXPECT_NE(confirm->findChild<QWidget*>("footer spinner"), nullptr);
  QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
  settle();
  EXPECT_EQ(confirmed, 1);
}

TEST_F(ScaffoldTest, SecondPageInASheetGoesBackWhereTheFirstCloses) {
  auto* first = new Scaffold(new QWidget, ScaffoldOptions{.title = "First"});
  auto* navigator = new brisel::SheetPagesNavigator(first);
  int popped = 0;
  auto* host = new QWidget;
  new brisel::ViewScope(host, brisel::ViewFacts{.size = {900, 700}});
  new brisel::SheetProvider(host, brisel::SheetFacts{.type = brisel::SheetType::sideSheet, .onPopSheet = [&] { ++popped; }});
  auto* layout = new QVBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(navigator);
  show(host);
  auto* firstLeading = first->appBar()->findChild<brisel::AppBarActionButton*>("leading");
  ASSERT_NE(firstLeading, nullptr);
  EXPECT_EQ(firstLeading->data().tooltip, "Close");
  auto* second = new Scaffold(new QWidget, ScaffoldOptions{.title = "Second"});
  navigator->push(second);
  settle();
  auto* leading = second->appBar()->findChild<brisel::AppBarActionButton*>("leading");
  ASSERT_NE(leading, nullptr);
  EXPECT_EQ(leading->data().tooltip, "Back");
  QTest::mouseClick(leading->button(), Qt::LeftButton, {}, leading->button()->rect().center());
  processEventsUntil([&] { return navigator->depth() == 1; }, 2s);
  EXPECT_EQ(navigator->depth(), 1);
  EXPECT_EQ(popped, 0);
}

TEST_F(ScaffoldTest, TitleMenuAndTitleView) {
  auto* menu = new Scaffold(new QWidget, ScaffoldOptions{.title = "Title", .titleMenuItems = {{.label = "One"}}});
  auto* ownView = new QWidget;
  ownView->setObjectName("own title");
  auto* viewWins = new Scaffold(new QWidget, ScaffoldOptions{.title = "Title", .titleView = ownView, .titleMenuItems = {{.label = "One"}}});
  auto* home = new QWidget;
  auto* layout = new QVBoxLayout(home);
  layout->addWidget(menu);
  layout->addWidget(viewWins);
  show(home);
  EXPECT_NE(menu->appBar()->findChild<QWidget*>("title menu"), nullptr);
  const auto shownTitle = [](Scaffold* s) { return static_cast<brisel::BarItemPresence*>(s->appBar()->titleView())->child(); };
  EXPECT_EQ(shownTitle(viewWins), ownView);
  EXPECT_EQ(viewWins->appBar()->findChild<QWidget*>("title menu"), nullptr);
  // A rebuild keeps the page's own view.
  viewWins->setOptions(viewWins->options());
  EXPECT_EQ(shownTitle(viewWins), ownView);
  EXPECT_TRUE(viewWins->appBar()->isAncestorOf(ownView));
}

TEST_F(ScaffoldTest, KeywordStripGapsAndNoHeaderWhenEmpty) {
  auto keywords = std::make_shared<ScaffoldKeywords>(std::vector<ScaffoldKeyword>{
      {.filter = 1, .label = "a"}, {.filter = 2, .label = "b", .startsSection = true}, {.filter = 3, .label = "c"}});
  auto* scaffold = new Scaffold(new QWidget, ScaffoldOptions{.title = "Records", .keywords = keywords});
  show(scaffold);
  auto* strip = brisel::childOfType<detail::KeywordStrip>(scaffold->frame());
  ASSERT_NE(strip, nullptr);
  const auto& chips = strip->chips();
  ASSERT_EQ(chips.size(), 3u);
  EXPECT_EQ(chips[1]->geometry().left() - chips[0]->geometry().right() - 1, 20);
  EXPECT_EQ(chips[2]->geometry().left() - chips[1]->geometry().right() - 1, 8);
  QWidget* kept = chips[2];
  keywords->setValue({{.filter = 3, .label = "c"}});
  settle();
  ASSERT_EQ(strip->chips().size(), 1u);
  EXPECT_EQ(strip->chips()[0], kept);
  keywords->setValue({});
  settle();
  EXPECT_EQ(scaffold->frame()->findChild<QWidget*>("keyword header"), nullptr);
}

// Chips running past the strip's end are narrowed to the part that shows, so their labels
// elide, or hidden when too little would show; none is sliced by the edge. Wheeling along the
// strip brings the last chip in whole and narrows the first ones at the start instead.
TEST_F(ScaffoldTest, KeywordChipsPastTheStripsEdgeAreNarrowedNotSliced) {
  root->resize(420, 700);
  std::vector<ScaffoldKeyword> list;
  for (int i = 0; i < 8; ++i) list.push_back({.filter = i, .label = QStringLiteral("DomainSuffix %1").arg(i)});
  auto keywords = std::make_shared<ScaffoldKeywords>(list);
  auto* scaffold = new Scaffold(new QWidget, ScaffoldOptions{.title = "Records", .keywords = keywords});
  show(scaffold);
  auto* strip = brisel::childOfType<detail::KeywordStrip>(scaffold->frame());
  ASSERT_NE(strip, nullptr);
  const auto& chips = strip->chips();
  ASSERT_EQ(chips.size(), 8u);
  const auto expectInside = [&](const char* when) {
    for (QWidget* chip : chips) {
      if (!chip->isVisible()) continue;
      EXPECT_GE(chip->geometry().left(), 16) << when;
      EXPECT_LE(chip->geometry().right() + 1, strip->width() - 16) << when;
      EXPECT_GE(chip->width(), chip->height()) << when;
    }
  };
  const auto narrowed = [&] {
    return std::count_if(chips.begin(), chips.end(),
                         [](QWidget* c) { return c->isVisible() && c->width() < c->sizeHint().width(); });
  };
  expectInside("at rest");
  EXPECT_EQ(chips.front()->width(), chips.front()->sizeHint().width());
  EXPECT_EQ(narrowed(), 1);
  EXPECT_FALSE(chips.back()->isVisible());
  for (int i = 0; i < 40; ++i) {
    const QPointF at = QRectF(strip->rect()).center();
    QWheelEvent wheel(at, strip->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip, &wheel);
  }
  settle();
  expectInside("wheeled to the end");
  EXPECT_TRUE(chips.back()->isVisible());
  EXPECT_EQ(chips.back()->width(), chips.back()->sizeHint().width());
  EXPECT_FALSE(chips.front()->isVisible());
}

// The action row's views and the text of each button.
std::vector<QString> rowTooltips(const Scaffold& scaffold) {
  std::vector<QString> out;
  auto* row = static_cast<detail::ActionRow*>(scaffold.actionRow());
  for (QWidget* v : row->views()) {
    if (auto* group = dynamic_cast<brisel::TonalButtonGroup*>(v)) {
      for (auto* b : group->buttons()) out.push_back(b->toolTip().isEmpty() ? b->accessibleName() : b->toolTip());
    } else if (auto* button = dynamic_cast<brisel::AppBarActionButton*>(v)) {
      out.push_back(button->data().tooltip);
    } else {
      out.push_back(v->objectName());
    }
  }
  return out;
}

TEST_F(ScaffoldTest, SortModeShowsOnlyTheSortButtonAndEndsOnBack) {
  std::vector<QString> heard;
  auto* body = new QWidget;
  auto* scaffold = new Scaffold(body, ScaffoldOptions{.title = "Profiles", .actions = {action("a")}, .searchState = searchInto(heard), .sortable = true});
  show(scaffold);
  auto* row = static_cast<detail::ActionRow*>(scaffold->actionRow());
  // The search and sort share a group; then "a".
  EXPECT_EQ(rowTooltips(*scaffold), (std::vector<QString>{"Search", "Sort", "a"}));
  scaffold->toggleSorting();
  settle();
  ASSERT_EQ(row->views().size(), 1u);
  auto* sort = dynamic_cast<brisel::AppBarActionButton*>(row->views()[0]);
  ASSERT_NE(sort, nullptr);
  EXPECT_TRUE(sort->data().isSelected);
  brisel::ScopeWatcher probe(body, [] {});
  EXPECT_TRUE(brisel::SortModeScope::sortingOf(probe));
  // Command-F is ignored while sorting.
  QTest::keyClick(root.get(), Qt::Key_F, Qt::ControlModifier);
  settle();
  EXPECT_FALSE(scaffold->isSearchOpen());
  // A back request ends sort mode instead of leaving the page.
  QTest::keyClick(root.get(), Qt::Key_Escape);
  processEventsUntil([&] { return !scaffold->isSorting(); }, 2s);
  EXPECT_FALSE(scaffold->isSorting());
  EXPECT_EQ(row->views().size(), 2u);
}

// A page's action view given while the row leaves it out is still the scaffold's: it goes with
// the scaffold, whether sorting ended (the view then in the row) or not.
TEST_F(ScaffoldTest, AnActionViewGivenWhileSortingGoesWithTheScaffold) {
  for (const bool endSorting : {false, true}) {
    SCOPED_TRACE(endSorting ? "sorting ended" : "still sorting");
    if (!root) root = std::make_unique<brisel::BriselApp>(nullptr, nullptr);
    root->setAttribute(Qt::WA_DontShowOnScreen);
    auto* scaffold = new Scaffold(new QWidget, ScaffoldOptions{.title = "Extend", .sortable = true});
    show(scaffold);
    scaffold->toggleSorting();
    settle();
    auto* given = new QPushButton(QStringLiteral("Apply now"));
    const QPointer<QPushButton> button(given);
    scaffold->setOptions(ScaffoldOptions{.title = "Extend", .actionViews = {given}, .sortable = true});
    settle();
    auto* row = static_cast<detail::ActionRow*>(scaffold->actionRow());
    EXPECT_EQ(row->views().size(), 1u);
    EXPECT_FALSE(button->isVisible());
    if (endSorting) {
      scaffold->toggleSorting();
      settle();
      EXPECT_NE(std::find(row->views().begin(), row->views().end(), button.data()), row->views().end());
      EXPECT_TRUE(button->isVisible());
    }
    root.reset();
    EXPECT_TRUE(button.isNull());
    delete button.data();  // left over when the scaffold did not keep it
  }
}

// A ribbon across the window's corner takes no input but hides what it covers. Made after the
// page and shown with the window, as safe mode does, it already keeps the header's actions
// out from under it at the window's first showing; once it goes they move back.
TEST_F(ScaffoldTest, TheActionsKeepOutFromUnderACornerRibbonFromTheFirstShowing) {
  root->resize(600, 400);
  auto* scaffold = new Scaffold(new QWidget, ScaffoldOptions{.title = "Profiles", .actions = {action("a"), action("b"), action("c")}});
  root->setHome(scaffold);
  auto* ribbon = new brisel::CornerRibbon("SAFE MODE", brisel::TextStyle{.fontSize = 10}, root.get());
  ribbon->setGeometry(root->rect());
  ribbon->show();
  root->show();
  settle();
  const auto covered = [&] {
    int hidden = 0;
    auto* row = static_cast<detail::ActionRow*>(scaffold->actionRow());
    for (QWidget* v : row->views()) {
      const QRectF at(QPointF(v->mapTo(root.get(), QPoint()) - ribbon->pos()), QSizeF(v->size()));
      if (ribbon->isVisible() && ribbon->bandPolygon().intersects(QPolygonF(at))) ++hidden;
    }
    return hidden;
  };
  EXPECT_EQ(covered(), 0);
  auto* row = static_cast<detail::ActionRow*>(scaffold->actionRow());
  const int withRibbon = row->views().back()->mapTo(root.get(), QPoint()).x();
  delete ribbon;
  settle();
  EXPECT_GT(row->views().back()->mapTo(root.get(), QPoint()).x(), withRibbon)
      << "the room goes with the ribbon";
}

TEST_F(ScaffoldTest, ShortcutReachesOnlyTheShownPage) {
  std::vector<QString> heardHome;
  std::vector<QString> heardTop;
  auto* home = new Scaffold(new QWidget, ScaffoldOptions{.title = "Home", .searchState = searchInto(heardHome)});
  show(home);
  auto* top = new Scaffold(new QWidget, ScaffoldOptions{.title = "Top", .searchState = searchInto(heardTop)});
  root->navigator().push(top);
  processEventsUntil([&] { return !root->navigator().isMoving(); }, 2s);
  QTest::keyClick(root.get(), Qt::Key_F, Qt::ControlModifier);
  settle();
  EXPECT_TRUE(top->isSearchOpen());
  EXPECT_FALSE(home->isSearchOpen());
  EXPECT_TRUE(top->searchField()->editor()->hasFocus());
  QTest::keyClicks(top->searchField()->editor(), "ab");
  EXPECT_EQ(heardTop, (std::vector<QString>{"a", "ab"}));
  // A second Command-F selects the whole text.
  QTest::keyClick(root.get(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(top->searchField()->editor()->selectedText(), "ab");
  // Back closes the search first and reports the empty text; the page stays.
  QTest::keyClick(root.get(), Qt::Key_Escape);
  processEventsUntil([&] { return !top->isSearchOpen(); }, 2s);
  EXPECT_FALSE(top->isSearchOpen());
  EXPECT_EQ(heardTop.back(), "");
  EXPECT_EQ(root->navigator().depth(), 2);
  EXPECT_TRUE(heardHome.empty());
}

TEST_F(ScaffoldTest, InactivePageIgnoresTheShortcut) {
  std::vector<QString> heard;
  auto* page = new Scaffold(new QWidget, ScaffoldOptions{.title = "Hidden", .searchState = searchInto(heard)});
  auto* home = new QWidget;
  new PageActivityScope(home, false);
  auto* layout = new QVBoxLayout(home);
  layout->addWidget(page);
  show(home);
  QTest::keyClick(root.get(), Qt::Key_F, Qt::ControlModifier);
  settle();
  EXPECT_FALSE(page->isSearchOpen());
}

TEST_F(ScaffoldTest, PageWithoutSearchHasNoSearchAtAll) {
  auto* scaffold = new Scaffold(new QWidget, ScaffoldOptions{.title = "Plain", .actions = {action("a")}});
  show(scaffold);
  EXPECT_EQ(scaffold->appBar()->findChild<QWidget*>("search trigger"), nullptr);
  EXPECT_EQ(scaffold->dockedSearch(), nullptr);
  EXPECT_FALSE(scaffold->searchLayer()->isVisible());
  QTest::keyClick(root.get(), Qt::Key_F, Qt::ControlModifier);
  settle();
  EXPECT_FALSE(scaffold->isSearchOpen());
}

TEST_F(ScaffoldTest, SearchOpensOverTheBarAndRemovingItsContractClosesAtOnce) {
  std::vector<QString> heard;
  auto* scaffold = new Scaffold(new QWidget, ScaffoldOptions{.title = "Proxies", .searchState = searchInto(heard)});
  show(scaffold);
  auto* trigger = scaffold->appBar()->findChild<brisel::AppBarActionButton*>("search trigger");
  ASSERT_NE(trigger, nullptr);
  EXPECT_EQ(trigger->data().tooltip, "Search");
  QTest::mouseClick(trigger->button(), Qt::LeftButton, {}, trigger->button()->rect().center());
  processEventsUntil([&] { return scaffold->isSearchSettled(); }, 2s);
  EXPECT_TRUE(scaffold->isSearchOpen());
  EXPECT_TRUE(scaffold->searchLayer()->isVisible());
  // The desktop capsule keeps to the end and is never wider than 280.
  auto* layer = static_cast<detail::BarSearch*>(scaffold->searchLayer());
  EXPECT_LE(layer->finalCapsule().width(), 280.0 + 1e-9);
  // Settled open, the bar drops its action row.
  EXPECT_TRUE(static_cast<detail::ActionRow*>(scaffold->actionRow())->views().empty());
  ScaffoldOptions without = scaffold->options();
  without.searchState = nullptr;
  scaffold->setOptions(without);
  EXPECT_FALSE(scaffold->isSearchOpen());
  EXPECT_FALSE(scaffold->searchMotion().isRunning());
  EXPECT_EQ(scaffold->searchMotion().frame(), detail::SearchFrame::closed());
  settle();
  EXPECT_FALSE(scaffold->searchLayer()->isVisible());
}

TEST_F(ScaffoldTest, TheSearchCapsuleIsTheGooSurfacesOnlyPaneWhileTextIsTyped) {
  std::vector<QString> heard;
  auto* scaffold = new Scaffold(new QWidget, ScaffoldOptions{.title = "Rules", .searchState = searchInto(heard)});
  show(scaffold);
  scaffold->openSearch();
  processEventsUntil([&] { return scaffold->isSearchSettled(); }, 2s);
  // Typed text shows the field's clear button, which stays inside the capsule.
  QTest::keyClicks(scaffold->searchField()->editor(), "ab");
  settle();
  auto* goo = brisel::childOfType<brisel::GooSurface>(scaffold->searchLayer());
  ASSERT_NE(goo, nullptr);
  EXPECT_EQ(goo->entries().size(), 1u);
}

TEST_F(ScaffoldTest, FocusLossWithEmptyTextClosesOnTheDesktopOnly) {
  std::vector<QString> heard;
  auto* scaffold = new Scaffold(new QWidget, ScaffoldOptions{.title = "Proxies", .searchState = searchInto(heard)});
  auto* other = new QLineEdit;
  auto* home = new QWidget;
  auto* layout = new QVBoxLayout(home);
  layout->addWidget(scaffold);
  layout->addWidget(other);
  show(home);
  scaffold->openSearch();
  processEventsUntil([&] { return scaffold->isSearchSettled(); }, 2s);
  QTest::keyClicks(scaffold->searchField()->editor(), "x");
  other->setFocus();
  settle();
  EXPECT_TRUE(scaffold->isSearchOpen());  // text keeps it open
  scaffold->searchField()->editor()->setFocus();
  QTest::keyClick(scaffold->searchField()->editor(), Qt::Key_Backspace);
  other->setFocus();
  processEventsUntil([&] { return !scaffold->isSearchOpen(); }, 2s);
  EXPECT_FALSE(scaffold->isSearchOpen());
}

TEST_F(ScaffoldTest, PressingASearchActionKeepsTheSearchOpen) {
  std::vector<QString> heard;
  int pressed = 0;
  IconButtonData filter{.glyph = scaffold_glyphs::sort(),
                        .onPressed = std::make_shared<const std::function<void()>>([&] { ++pressed; }),
                        .tooltip = "Filter"};
  auto* scaffold = new Scaffold(new QWidget, ScaffoldOptions{.title = "Requests", .searchState = searchInto(heard), .searchActions = {filter}});
  show(scaffold);
  scaffold->openSearch();
  processEventsUntil([&] { return scaffold->isSearchSettled(); }, 2s);
  ASSERT_TRUE(scaffold->searchField()->editor()->hasFocus());
  auto* layer = static_cast<detail::BarSearch*>(scaffold->searchLayer());
  ASSERT_EQ(layer->rowViews().size(), 1u);
  auto* button = dynamic_cast<brisel::AppBarActionButton*>(layer->rowViews()[0]);
  ASSERT_NE(button, nullptr);
  // The row keeps to the start of the capsule.
  EXPECT_LE(button->geometry().right(), layer->finalCapsule().left());
  QTest::mouseClick(button->button(), Qt::LeftButton, {}, button->button()->rect().center());
  settle();
  EXPECT_EQ(pressed, 1);
  EXPECT_TRUE(scaffold->isSearchOpen());
  EXPECT_TRUE(scaffold->searchField()->editor()->hasFocus());
}

TEST_F(ScaffoldTest, CompactSearchClosesFromItsCloseButtonAndReturnsByItsKind) {
  std::vector<QString> heard;
  auto* scaffold = new Scaffold(new QWidget, ScaffoldOptions{.title = "Groups", .searchState = searchInto(heard)});
  show(hostFor(false, brisel::SheetType::sideSheet, scaffold));
  ASSERT_TRUE(scaffold->surfaceFacts().compact);
  scaffold->openSearch();
  processEventsUntil([&] { return scaffold->isSearchSettled(); }, 2s);
  QTest::keyClicks(scaffold->searchField()->editor(), "tokyo");
  auto* layer = static_cast<detail::BarSearch*>(scaffold->searchLayer());
  auto* close = dynamic_cast<brisel::AppBarActionButton*>(layer->closeButton());
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->data().tooltip, "Cancel");
  // Focus loss does not close a compact search.
  scaffold->searchField()->editor()->clearFocus();
  settle();
  EXPECT_TRUE(scaffold->isSearchOpen());
  brisel::FrameClock::instance().setReducedMotion(false);
  QTest::mouseClick(close->button(), Qt::LeftButton, {}, close->button()->rect().center());
  // A lone trigger beside the sheet's close button returns by pinching toward it.
  EXPECT_FALSE(scaffold->isSearchOpen());
  EXPECT_EQ(scaffold->searchMotion().move().kind(), detail::SearchReturn::pinch);
  EXPECT_TRUE(scaffold->searchMotion().isRunning());
  brisel::FrameClock::instance().setReducedMotion(true);
  EXPECT_EQ(heard.back(), "");
  EXPECT_TRUE(scaffold->searchField()->text().isEmpty());
}

}  // namespace
}  // namespace korvel::screens
