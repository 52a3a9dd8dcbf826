// Settings sections: the place each row is told, the head and the footnote a section gets, and
// the paddings that follow the text scale.

#include <gtest/gtest.h>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/lists/list_header.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using brisel::ItemPosition;
using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

std::vector<QWidget*> rows(int count, std::vector<ListItem*>& made) {
  std::vector<QWidget*> items;
  for (int i = 0; i < count; ++i) {
    made.push_back(new ListItem(QStringLiteral("Row %1").arg(i)));
    items.push_back(made.back());
  }
  return items;
}

TEST(ListSection, TellsEachRowItsPlaceInTheGroup) {
  struct Case {
    int count;
    std::vector<ItemPosition> positions;
  };
  const Case cases[] = {
      {1, {ItemPosition::startAndEnd}},
      {2, {ItemPosition::start, ItemPosition::end}},
      {5, {ItemPosition::start, ItemPosition::middle, ItemPosition::middle, ItemPosition::middle, ItemPosition::end}},
  };
  for (const Case& c : cases) {
    std::vector<ListItem*> made;
    std::unique_ptr<ListSection> section(buildListSection(rows(c.count, made)));
    ASSERT_EQ(made.size(), c.positions.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
      EXPECT_EQ(made[i]->position(), c.positions[i]) << c.count << " rows, row " << i;
      EXPECT_NE(made[i]->decoration(), nullptr) << "a row in a group is the decorated row";
    }
  }
}

TEST(ListSection, HasAHeadAndAFootnoteOnlyWithRows) {
  std::vector<ListItem*> made;
  std::unique_ptr<ListSection> empty(buildListSection({}, {.title = QStringLiteral("Title"), .footer = QStringLiteral("Note")}));
  EXPECT_EQ(empty->header(), nullptr);
  EXPECT_EQ(empty->gap(), nullptr);
  EXPECT_EQ(empty->footer(), nullptr);
  ASSERT_NE(empty->items(), nullptr);
  EXPECT_TRUE(empty->items()->columnChildren().empty());
  EXPECT_EQ(empty->columnChildren(), std::vector<QWidget*>{empty->items()}) << "only the empty column of rows";
  EXPECT_EQ(empty->heightForWidth(400), 0);

  std::unique_ptr<ListSection> untitled(buildListSection(rows(2, made)));
  ASSERT_NE(untitled->gap(), nullptr);
  EXPECT_EQ(untitled->columnChildren().front(), untitled->gap()) << "an untitled section starts with its gap";
  EXPECT_EQ(untitled->gap()->sizeHint().height(), 24);
  EXPECT_EQ(untitled->header(), nullptr);
  EXPECT_EQ(untitled->footer(), nullptr);

  std::unique_ptr<ListSection> full(
      buildListSection(rows(1, made), {.title = QStringLiteral("Network"), .footer = QStringLiteral("Applies at once.")}));
  ASSERT_NE(full->header(), nullptr);
  EXPECT_EQ(full->gap(), nullptr);
  ASSERT_NE(full->footer(), nullptr);
  EXPECT_EQ(full->columnChildren().back(), full->footer());
  EXPECT_EQ(full->footer()->text()->text(), QStringLiteral("Applies at once."));
  EXPECT_EQ(full->footer()->padding(), QMarginsF(16, 8, 16, 0));

  full->setAttribute(Qt::WA_DontShowOnScreen);
  full->show();
  full->resize(400, full->heightForWidth(400));
  int y = 0;
  for (QWidget* part : full->columnChildren()) {
    EXPECT_EQ(part->geometry(), QRect(0, y, 400, part->height())) << "stacked across the full width";
    y += part->height();
  }
  EXPECT_EQ(y, full->height());
}

TEST(SheetPadding, ShrinksWithSmallerTextAndNeverGrows) {
  struct Case {
    double textScale;
    QMarginsF padding;
  };
  const Case cases[] = {
      {1.0, {16, 24, 16, 8}},
      {0.8, {14.4, 21.6, 14.4, 7.2}},
      {1.5, {16, 24, 16, 8}},
  };
  for (const Case& c : cases) {
    const QMarginsF padding = sheetPaddingAt((c.textScale - 1) * 0.5 + 1);
    EXPECT_NEAR(padding.left(), c.padding.left(), 1e-9) << c.textScale;
    EXPECT_NEAR(padding.top(), c.padding.top(), 1e-9) << c.textScale;
    EXPECT_NEAR(padding.right(), c.padding.right(), 1e-9) << c.textScale;
    EXPECT_NEAR(padding.bottom(), c.padding.bottom(), 1e-9) << c.textScale;
  }
}

// Reads the paddings of the scopes it sits in whenever they change.
class PaddingProbe final : public QWidget {
 public:
  explicit PaddingProbe(QWidget* parent = nullptr)
      : QWidget(parent), _watcher(new brisel::ScopeWatcher(this, [this] {
          padding = sheetPaddingOf(*_watcher);
          top = topInsetInsidePaddingOf(*_watcher);
        })) {
    _watcher->refreshNow();
  }
  QMarginsF padding;
  double top = -1;

 private:
  brisel::ScopeWatcher* _watcher;
};

TEST(SheetPadding, FollowsTheTextScaleAndTheTopInsetNeverBelowZero) {
  brisel::BriselApp root(nullptr, nullptr);
  auto* home = new QWidget;
  auto* inset = new brisel::TopInsetScope(home, std::optional<double>(84));
  auto* probe = new PaddingProbe(home);
  root.setHome(home);
  root.setAttribute(Qt::WA_DontShowOnScreen);
  root.resize(600, 400);
  root.show();
  ASSERT_TRUE(processEventsUntil([&] { return probe->top == 60; }, 5s)) << probe->top;
  EXPECT_EQ(probe->padding, QMarginsF(16, 24, 16, 8));

  root.setTextScale(0.8);
  ASSERT_TRUE(processEventsUntil([&] { return std::abs(probe->padding.top() - 21.6) < 1e-9; }, 5s));
  EXPECT_NEAR(probe->top, 84 - 21.6, 1e-9);

  inset->setValue(10);
  ASSERT_TRUE(processEventsUntil([&] { return probe->top == 0; }, 5s)) << "a top inset below the padding gives 0";
}

}  // namespace
}  // namespace korvel::screens
