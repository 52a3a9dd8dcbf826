#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/overlays/snap_sheet.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

using namespace std::chrono_literals;

class ArrivalRow : public QWidget {
 public:
  using QWidget::QWidget;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override { return 50; }
};

// A page with a list of 1,000 rows 50 high that waits for the routes around it.
class ListPage : public QWidget {
 public:
  ListPage() : list(new BriselListView) {
    list->setRowFactory([](QWidget* parent) { return new ArrivalRow(parent); });
    list->setRowBinder([](QWidget*, std::size_t) {});
    list->setWaitsForArrival(true);
    list->setItemCount(1000);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(list);
  }
  QSize sizeHint() const override { return {360, 400}; }

  BriselListView* list;
};

enum class Opening { snapSheet, sideSheet, formSheet, pagedSheet, cardPage };

struct ArrivalCase {
  const char* name;
  Opening opening;
};

void PrintTo(const ArrivalCase& c, std::ostream* out) { *out << c.name; }

// A window whose button opens a list page in one kind of route, on the manual clock.
class ListArrival : public ::testing::TestWithParam<ArrivalCase> {
 protected:
  test::ManualFrames frames;
  QWidget window;
  Navigator* navigator = nullptr;
  ModalRoute* sheet = nullptr;
  ListPage* page = nullptr;

  ListArrival() {
    auto* home = new QWidget;
    // A plain button: no press effect of its own keeps frames running when the page opens.
    auto* button = new QPushButton(QStringLiteral("Open"), home);
    button->setGeometry(20, 20, 120, 44);
    QObject::connect(button, &QPushButton::clicked, [this] { open(); });
    navigator = new Navigator(home, &window);
    test::showOffscreen(window, {1000, 800});
    navigator->setGeometry(window.rect());
    test::settle();
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(60, 22));
    test::settle();
  }

  void open() {
    page = new ListPage;
    switch (GetParam().opening) {
      case Opening::snapSheet: sheet = showSnapSheet(&window, page, {}); break;
      case Opening::sideSheet: sheet = dynamic_cast<ModalRoute*>(showSideSheet(&window, page)); break;
      case Opening::formSheet: sheet = dynamic_cast<ModalRoute*>(showSheet(&window, page)); break;
      case Opening::pagedSheet: sheet = showSnapSheet(&window, new NestedPagedSheet(page), {}); break;
      case Opening::cardPage: navigator->push(page, RouteKind::card); break;
    }
  }

  bool routeComingIn() const {
    if (!sheet) return navigator->isMoving();
    return sheet->routeAnimation().status() != AnimationStatus::completed;
  }

  void frame() {
    frames.clock.advance(16ms);
    test::settle();
  }

  // Rows that reach into the list's view.
  std::size_t rowsInView() const { return std::size_t(std::ceil(page->list->viewport()->height() / 50.0)); }
};

TEST_P(ListArrival, TheListBuildsOnlyWhatIsInViewUntilItsRouteHasComeIn) {
  ASSERT_TRUE(page) << "the button opened it";
  BriselListView* list = page->list;
  int framesIn = 0;
  for (; routeComingIn() && framesIn < 200; ++framesIn) {
    ASSERT_FALSE(list->hasArrived()) << "frame " << framesIn;
    list->layoutNow();
    ASSERT_LE(list->liveRowCount(), rowsInView() + 1) << "frame " << framesIn << ": nothing built ahead";
    frame();
  }
  ASSERT_FALSE(routeComingIn());
  EXPECT_GT(framesIn, 5) << "the route took its time to come in";

  // Then the animations settle (at most half a second) and the cache area is built.
  for (auto t = 0ms; t < 520ms; t += 16ms) frame();
  ASSERT_TRUE(list->hasArrived());
  list->layoutNow();
  EXPECT_GE(list->liveRowCount(), rowsInView() + 4) << "250 px ahead";
}

INSTANTIATE_TEST_SUITE_P(Routes, ListArrival,
                         ::testing::Values(ArrivalCase{"snapSheet", Opening::snapSheet},
                                           ArrivalCase{"sideSheet", Opening::sideSheet},
                                           ArrivalCase{"formSheet", Opening::formSheet},
                                           ArrivalCase{"pagedSheet", Opening::pagedSheet},
                                           ArrivalCase{"cardPage", Opening::cardPage}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brisel
