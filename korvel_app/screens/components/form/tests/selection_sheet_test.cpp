// The selection sheet opened as a user meets it: clicks on its rows, keys into its search.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <vector>

#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/lists/item_position.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/list_header.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/status/null_status.h"
#include "brisel_ui/text/search_field.h"
#include "korvel_app/screens/components/form/selection_sheet.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "platform/container/providers.h"
#include "platform/container/widget_watcher.h"
#include "platform/async/microtask.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::screens::form {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

class PickedName : public container::Notifier<std::string> {
 public:
  std::string build() override { return {}; }
  void pick(std::string name) { setState(std::move(name)); }
};
inline const auto pickedNameProvider = container::NotifierProvider<PickedName>("pickedNameProvider");

std::vector<QString> names(const char* prefix, int count) {
  std::vector<QString> out;
  for (int i = 1; i <= count; ++i) out.push_back(QStringLiteral("%1 %2").arg(QString::fromUtf8(prefix)).arg(i, 2, 10, QChar(u'0')));
  return out;
}

class SelectionSheetTest : public KitRootTest {
 protected:
  SelectionSheetTest() : KitRootTest(/*reducedMotion=*/false, /*rootKey=*/false) {}
  // A pick left open would wait for ever, and its frame with it: it is closed and let end.
  ~SelectionSheetTest() override {
    if (!task || closed) return;
    for (QWidget* w : QApplication::allWidgets())
      if (auto* s = dynamic_cast<Sheet*>(w); s && s->isVisible()) {
        detail::closeSelectionSheet(s);
        break;
      }
    processEventsUntil([&] { return closed; }, 3s);
  }

  using Sheet = SelectionSheet<QString>;

  Sheet::Options options(std::vector<SelectionSection<QString>> sections) {
    return Sheet::Options{.title = QStringLiteral("Pick"),
                          .sections = std::move(sections),
                          .labelOf = [](const QString& item) { return item; },
                          .currentOf = [](container::WidgetWatcher& ref) -> std::optional<QString> {
                            const std::string name = ref.watch(pickedNameProvider);
                            if (name.empty()) return std::nullopt;
                            return QString::fromStdString(name);
                          },
                          .onSelected = [this](const QString& item) { taps.push_back(item); }};
  }

  // Opens the sheet for a single choice; the pick lands in `picked` once it has closed.
  // A sheet of an earlier pick may still be closing: only the one this pick opens counts.
  Sheet* pick(Sheet::Options sheetOptions) {
    std::vector<QPointer<QWidget>> earlier;
    for (QWidget* w : QApplication::allWidgets())
      if (dynamic_cast<Sheet*>(w)) earlier.emplace_back(w);
    const auto isEarlier = [&](QWidget* w) { return std::find(earlier.begin(), earlier.end(), w) != earlier.end(); };
    task = std::make_unique<QCoro::Task<>>(run(std::move(sheetOptions)));
    Sheet* sheet = nullptr;
    processEventsUntil([&] {
      for (QWidget* w : QApplication::allWidgets())
        if (auto* s = dynamic_cast<Sheet*>(w);
            s && !isEarlier(w) && s->isVisible() && s->list()->viewport()->height() > 0)
          sheet = s;
      return sheet != nullptr;
    }, 3s);
    settle();
    return sheet;
  }
  QCoro::Task<> run(Sheet::Options sheetOptions) {
    picked = co_await pickFromSelectionSheet<QString>(root.home(), container, std::move(sheetOptions));
    closed = true;
  }
  void settle() { processEventsUntil([] { return false; }, 400ms); }

  // A click where a user would: on the deepest widget under the middle of `widget`.
  void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    const QPoint centre = widget->rect().center();
    QWidget* target = widget->childAt(centre);
    if (!target) target = widget;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(widget, centre));
  }
  // The decorated row of a visible item.
  static brisel::DecorationListItem* itemRow(Sheet* sheet, SelectionPlace place) {
    return dynamic_cast<brisel::DecorationListItem*>(sheet->rowOf(place));
  }
  // The heads as the list shows them: "header" for a titled one, "" for a gap.
  static std::vector<QString> heads(Sheet* sheet) {
    std::vector<QString> out;
    brisel::BriselListView* list = sheet->list();
    for (std::size_t i = 0; i < list->itemCount(); ++i) {
      QWidget* row = list->rowOf(i);
      if (!row) continue;
      if (brisel::childOfType<brisel::ListHeader>(row)) out.push_back(QStringLiteral("header"));
      else if (brisel::childOfType<ListSectionGap>(row)) out.push_back(QString());
    }
    return out;
  }
  // The sheet docks its search field under the list: a click into it, then the keys.
  void typeSearch(Sheet* sheet, const QString& text) {
    QWidget* editor = sheet->scaffold()->searchField()->editor();
    ASSERT_TRUE(editor->isVisible());
    QTest::mouseClick(editor, Qt::LeftButton, {}, editor->rect().center());
    QTest::keyClicks(editor, text);
    settle();
  }

  container::ProviderContainer container;
  std::unique_ptr<QCoro::Task<>> task;
  std::vector<QString> taps;
  std::optional<QString> picked;
  bool closed = false;
};

TEST_F(SelectionSheetTest, TheSearchIsOfferedFromTenItemsCountedOverAllSections) {
  struct Case {
    int first;
    int second;
    bool offered;
  };
  for (const Case c : {Case{9, 0, false}, Case{5, 4, false}, Case{10, 0, true}, Case{5, 5, true}}) {
    SCOPED_TRACE(::testing::Message() << c.first << " + " << c.second);
    Sheet sheet(container, options({{.title = QStringLiteral("A"), .items = names("a", c.first), .subtitleOf = {}},
                                    {.title = QStringLiteral("B"), .items = names("b", c.second), .subtitleOf = {}}}));
    EXPECT_EQ(sheet.offersSearch(), c.offered);
  }
}

TEST_F(SelectionSheetTest, TheSearchNeedsEveryWordInTheTitleOrSubtitleAndDropsEmptiedSections) {
  Sheet::Options o = options(
      {{.title = QStringLiteral("Regions"),
        .items = {QStringLiteral("US Proxy 01"), QStringLiteral("Proxy 01"), QStringLiteral("JP Relay")},
        .subtitleOf = [](QWidget*, const QString& item) -> std::optional<QString> {
          if (item == QStringLiteral("JP Relay")) return QStringLiteral("Tokyo, us-east fallback");
          return std::nullopt;
        }},
       {.title = std::nullopt, .items = names("other", 8), .subtitleOf = {}}});
  Sheet* sheet = pick(std::move(o));
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(heads(sheet), (std::vector<QString>{QStringLiteral("header"), QString()}))
      << "a section without a title opens with a gap";

  typeSearch(sheet, QStringLiteral("proxy  US"));
  ASSERT_EQ(sheet->visibleSections().size(), 1u) << "the untitled section has no match and goes with its gap";
  EXPECT_EQ(sheet->visibleSections()[0].items, (std::vector<std::size_t>{0}));
  EXPECT_EQ(heads(sheet), (std::vector<QString>{QStringLiteral("header")}));

  // The subtitle is searched too.
  QTest::keyClick(sheet->scaffold()->searchField()->editor(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(sheet->scaffold()->searchField()->editor(), QStringLiteral("tokyo"));
  settle();
  ASSERT_EQ(sheet->visibleSections().size(), 1u);
  EXPECT_EQ(sheet->visibleSections()[0].items, (std::vector<std::size_t>{2}));

  // Nothing left: the kit's no-results state instead of the list.
  QTest::keyClicks(sheet->scaffold()->searchField()->editor(), QStringLiteral(" zzz"));
  settle();
  EXPECT_TRUE(sheet->visibleSections().empty());
  EXPECT_EQ(sheet->statusSwitcher()->slot(), brisel::NullStatusSlot::noResults);
}

TEST_F(SelectionSheetTest, TheCurrentItemIsCheckedCentredOnceAndFollowsTheState) {
  container.read(pickedNameProvider.notifier())->pick("item 70");
  Sheet* sheet = pick(options({{.title = QStringLiteral("All"), .items = names("item", 120), .subtitleOf = {}}}));
  ASSERT_NE(sheet, nullptr);
  const SelectionPlace current{0, 69};
  EXPECT_EQ(sheet->located(), current);
  // Far down the list, so it was revealed: built, in view, checked.
  brisel::DecorationListItem* row = nullptr;
  ASSERT_TRUE(processEventsUntil([&] { return (row = itemRow(sheet, current)) != nullptr; }, 2s));
  brisel::BriselListView* list = sheet->list();
  const QRect inList(row->mapTo(list->viewport(), QPoint(0, 0)), row->size());
  EXPECT_TRUE(list->viewport()->rect().contains(inList)) << "the current row is in view";
  EXPECT_NE(brisel::childOfType<brisel::SelectionCheck>(row), nullptr);
  EXPECT_EQ(brisel::childOfType<brisel::SelectionCheck>(itemRow(sheet, {0, 68})), nullptr);
  EXPECT_FALSE(list->rowOf(0)) << "rows far above are not built";

  // The check follows the state; the list does not move for it.
  const double offset = list->pixels();
  container.read(pickedNameProvider.notifier())->pick("item 72");
  settle();
  EXPECT_EQ(sheet->located(), (SelectionPlace{0, 71}));
  EXPECT_NE(brisel::childOfType<brisel::SelectionCheck>(itemRow(sheet, {0, 71})), nullptr);
  EXPECT_EQ(brisel::childOfType<brisel::SelectionCheck>(itemRow(sheet, {0, 69})), nullptr);
  EXPECT_DOUBLE_EQ(list->pixels(), offset);
}

TEST_F(SelectionSheetTest, ACurrentItemInViewStaysWhereItIs) {
  container.read(pickedNameProvider.notifier())->pick("item 02");
  Sheet* sheet = pick(options({{.title = QStringLiteral("All"), .items = names("item", 120), .subtitleOf = {}}}));
  ASSERT_NE(sheet, nullptr);
  EXPECT_DOUBLE_EQ(sheet->list()->pixels(), 0);
}

TEST_F(SelectionSheetTest, ATapReturnsThePickAndClosingReturnsNone) {
  Sheet* sheet = pick(options({{.title = QStringLiteral("A"), .items = names("a", 3), .subtitleOf = {}},
                               {.title = QStringLiteral("B"), .items = names("b", 3), .subtitleOf = {}}}));
  ASSERT_NE(sheet, nullptr);
  click(itemRow(sheet, {1, 1}));
  ASSERT_TRUE(processEventsUntil([&] { return closed; }, 3s));
  EXPECT_EQ(picked, QStringLiteral("b 02"));
  EXPECT_EQ(taps, std::vector<QString>{QStringLiteral("b 02")});

  closed = false;
  taps.clear();
  sheet = pick(options({{.title = QStringLiteral("A"), .items = names("a", 3), .subtitleOf = {}}}));
  ASSERT_NE(sheet, nullptr);
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
  ASSERT_TRUE(processEventsUntil([&] { return closed; }, 3s));
  EXPECT_EQ(picked, std::nullopt);
  EXPECT_TRUE(taps.empty());
}

TEST_F(SelectionSheetTest, AStatusViewReplacesTheListAndNoRevealHappens) {
  container.read(pickedNameProvider.notifier())->pick("item 90");
  auto* loading = new QWidget;
  Sheet::Options o = options({{.title = QStringLiteral("All"), .items = names("item", 120), .subtitleOf = {}}});
  o.status = loading;
  Sheet* sheet = pick(std::move(o));
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->statusSwitcher()->currentView(), loading);
  EXPECT_DOUBLE_EQ(sheet->list()->pixels(), 0);
}

// Remove-on-select: the sheet over frames moved by hand, from before it is made.
class RemovingSelectionSheetTest : public SelectionSheetTest {
 protected:
  RemovingSelectionSheetTest() : previous(brisel::FrameClock::setInstance(&frames)) {}
  ~RemovingSelectionSheetTest() override {
    if (sheet) delete sheet.data();
    brisel::FrameClock::setInstance(previous);
  }

  void open(std::vector<SelectionSection<QString>> sections) {
    Sheet::Options o = options(std::move(sections));
    o.removeOnSelect = true;
    sheet = new Sheet(container, std::move(o));
    detail::showSelectionSheet(root.home(), sheet, [this] { closed = true; });
    frame(1s);
  }
  // Frame after frame, with what each of them posted.
  void frame(std::chrono::milliseconds span) {
    for (auto t = 0ms; t < span; t += 16ms) {
      clock.advance(16ms);
      async::drainMicrotasks();
      QCoreApplication::sendPostedEvents();
      async::drainMicrotasks();
    }
  }
  std::optional<brisel::ItemPosition> positionOf(SelectionPlace place) {
    QWidget* row = sheet->rowOf(place);
    auto* provider = row ? brisel::ScopeBase::nearest<brisel::ItemPositionProvider>(row) : nullptr;
    return provider ? std::optional(provider->value()) : std::nullopt;
  }

  korvel::testing::ManualClock clock;
  brisel::FrameClock frames{clock};
  brisel::FrameClock* previous;
  QPointer<Sheet> sheet;
};

TEST_F(RemovingSelectionSheetTest, PickedItemsLeaveInTurnAndTheLastPickCloses) {
  using brisel::ItemPosition;
  open({{.title = QStringLiteral("Options"), .items = names("a", 3), .subtitleOf = {}}});
  ASSERT_TRUE(sheet && sheet->isVisible());
  EXPECT_EQ(heads(sheet), std::vector<QString>{QStringLiteral("header")});
  EXPECT_EQ(positionOf({0, 2}), ItemPosition::end);

  click(itemRow(sheet, {0, 1}));
  EXPECT_EQ(taps, std::vector<QString>{QStringLiteral("a 02")});
  EXPECT_TRUE(sheet->isLeaving({0, 1}));
  EXPECT_EQ(positionOf({0, 0}), ItemPosition::start) << "places count the items that stay";
  EXPECT_EQ(positionOf({0, 2}), ItemPosition::end);
  const int fullHeight = sheet->rowOf({0, 0})->height();
  frame(150ms);
  EXPECT_FALSE(sheet->hasLeft({0, 1}));
  QWidget* leaving = sheet->list()->rowOf(2);
  ASSERT_NE(leaving, nullptr);
  EXPECT_LT(leaving->height(), fullHeight) << "the leaving row shrinks";
  EXPECT_GT(leaving->height(), 0);
  frame(200ms);
  EXPECT_TRUE(sheet->hasLeft({0, 1}));
  ASSERT_EQ(sheet->visibleSections().size(), 1u);
  EXPECT_EQ(sheet->visibleSections()[0].items, (std::vector<std::size_t>{0, 2}));

  // A tap on the row that left's place reaches the one that moved up.
  click(itemRow(sheet, {0, 0}));
  EXPECT_TRUE(sheet->isLeaving({0, 0}));
  EXPECT_EQ(positionOf({0, 2}), ItemPosition::startAndEnd);
  frame(350ms);
  EXPECT_TRUE(sheet->hasLeft({0, 0}));
  EXPECT_FALSE(closed);

  click(itemRow(sheet, {0, 2}));
  EXPECT_EQ(taps, (std::vector<QString>{QStringLiteral("a 02"), QStringLiteral("a 01"), QStringLiteral("a 03")}));
  frame(1s);
  EXPECT_TRUE(closed) << "the last pick closes the sheet";
}

TEST_F(RemovingSelectionSheetTest, ALeftItemStaysGoneWhileSearchingAndAHeadLeavesWithItsItems) {
  open({{.title = QStringLiteral("One"), .items = {QStringLiteral("solo")}, .subtitleOf = {}},
        {.title = QStringLiteral("Many"), .items = names("item", 10), .subtitleOf = {}}});
  click(itemRow(sheet, {0, 0}));
  frame(150ms);
  ASSERT_EQ(heads(sheet).size(), 2u);
  EXPECT_LT(sheet->list()->rowOf(0)->height(), sheet->list()->rowOf(2)->height()) << "the head leaves with it";
  frame(200ms);
  EXPECT_EQ(heads(sheet).size(), 1u);
  click(itemRow(sheet, {1, 3}));
  frame(350ms);
  ASSERT_TRUE(sheet->hasLeft({1, 3}));

  typeSearch(sheet, QStringLiteral("item 0"));
  ASSERT_EQ(sheet->visibleSections().size(), 1u);
  EXPECT_EQ(sheet->visibleSections()[0].items, (std::vector<std::size_t>{0, 1, 2, 4, 5, 6, 7, 8, 9}));
  QTest::keyClick(sheet->scaffold()->searchField()->editor(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(sheet->scaffold()->searchField()->editor(), QStringLiteral("solo"));
  frame(100ms);
  EXPECT_TRUE(sheet->visibleSections().empty());
}

}  // namespace
}  // namespace korvel::screens::form
