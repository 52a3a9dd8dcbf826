#include "korvel_app/screens/settings/look/preview_choices.h"

#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "brisel_ui/controls/surface.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/tests/widget_test_support.h"

namespace korvel::screens {
namespace preview_choices_test {

using brisel::Brightness;
using brisel::Color;
using brisel::ColorScheme;
using brisel::SurfaceLevel;

ColorScheme choicesSchemeOf(Brightness brightness) { return ColorScheme::fromSeed(brightness, Color(0xFF8A4FFF)); }

QImage grabbed(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  widget.render(&image, {}, {}, QWidget::DrawChildren);
  return image;
}

TEST(MiniSplitScreen, TheDarkSideLiesRightOfTheDiagonalFromSeventyToThirtyPercent) {
  EXPECT_EQ(detail::diagonalPolygon({200, 100}), QPolygonF({{140, 0}, {200, 0}, {200, 100}, {60, 100}}));
  const MiniScreenProps light{.scheme = choicesSchemeOf(Brightness::light), .floating = false};
  const MiniScreenProps dark{.scheme = choicesSchemeOf(Brightness::dark), .floating = false};
  MiniSplitScreen split({light, dark});
  split.resize(200, 100);
  const QImage image = grabbed(split);
  // The top margin shows the page fill, the bottom row the docked bar.
  const Color lightPage = light.scheme.surfaceForLevel(SurfaceLevel::page);
  const Color darkPage = dark.scheme.surfaceForLevel(SurfaceLevel::page);
  const Color lightBar = light.scheme.surfaceForLevel(SurfaceLevel::card);
  const Color darkBar = dark.scheme.surfaceForLevel(SurfaceLevel::block);
  EXPECT_EQ(Color(image.pixel(137, 1)), lightPage);
  EXPECT_EQ(Color(image.pixel(143, 1)), darkPage);
  EXPECT_EQ(Color(image.pixel(57, 98)), lightBar);
  EXPECT_EQ(Color(image.pixel(63, 98)), darkBar);
  EXPECT_EQ(Color(image.pixel(2, 1)), lightPage) << "light at the top-left corner";
  EXPECT_EQ(Color(image.pixel(197, 98)), darkBar) << "dark at the bottom-right corner";
}

TEST(MiniScreenThumb, ShowsTheBottomOfTheMiniatureScaledAndRounded) {
  const MiniScreenProps props{.scheme = choicesSchemeOf(Brightness::light), .floating = false};
  MiniScreenThumb thumb(props);
  EXPECT_EQ(thumb.sizeHint(), QSize(44, 30));
  thumb.resize(thumb.sizeHint());
  const QImage image = grabbed(thumb);
  const ColorScheme& scheme = props.scheme;
  EXPECT_EQ(Color(image.pixel(0, 0)).alpha(), 0) << "rounded 8";
  // The docked bar along the bottom, left of the first tab's marks and between two tabs.
  EXPECT_EQ(Color(image.pixel(1, 24)), scheme.surfaceForLevel(SurfaceLevel::card));
  EXPECT_EQ(Color(image.pixel(22, 28)), scheme.surfaceForLevel(SurfaceLevel::card));
  // The top row is the traffic card, 66 pixels above the bottom of the miniature; the whole
  // miniature scaled down would show the page's top margin there.
  const Color top(image.pixel(4, 1));
  const Color card = scheme.surfaceForLevel(SurfaceLevel::card);
  const Color page = scheme.surfaceForLevel(SurfaceLevel::page);
  const auto distance = [](Color a, Color b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
  };
  EXPECT_LT(distance(top, card), distance(top, page));
}

// A group of the transition styles, on the frames of a manual clock.
class PreviewChoiceGroupTest : public ::testing::Test {
 protected:
  using Group = PreviewChoiceGroup<models::TabAnimation>;

  Group* show(std::vector<PreviewChoice<models::TabAnimation>> choices, models::TabAnimation value) {
    auto* group = new Group({QStringLiteral("Transition")}, std::move(choices), value,
                            [this](const models::TabAnimation& chosen) { reported.push_back(chosen); }, &window);
    group->setGeometry(0, 0, 400, group->heightForWidth(400));
    brisel::test::showOffscreen(window, {400, 400});
    return group;
  }
  static std::vector<PreviewChoice<models::TabAnimation>> both() {
    const MiniScreenProps mini{.scheme = choicesSchemeOf(Brightness::light)};
    return {{models::TabAnimation::slide, QStringLiteral("Slide"), mini},
            {models::TabAnimation::fade, QStringLiteral("Fade"), mini}};
  }
  static std::optional<brisel::ItemPosition> positionOf(QWidget* row) {
    std::optional<brisel::ItemPosition> position;
    brisel::test::Reader reader(row, [&](brisel::ScopeWatcher& watcher) { position = brisel::ItemPositionProvider::of(watcher); });
    return position;
  }
  static void tap(brisel::DecorationListItem* row) {
    QTest::mouseClick(&row->card(), Qt::LeftButton, {}, row->card().rect().center());
    brisel::test::settle();
  }

  brisel::test::ManualFrames frames;
  QWidget window;
  std::vector<models::TabAnimation> reported;
};

TEST_F(PreviewChoiceGroupTest, TheEntryOfTheValueIsCheckedAndATapReportsAnEntrysValue) {
  Group* group = show(both(), models::TabAnimation::fade);
  ASSERT_EQ(group->rows().size(), 2u);
  EXPECT_EQ(group->checkedIndex(), 1u);
  EXPECT_EQ(brisel::childrenOfType<brisel::SelectionCheck>(group->rows()[0]).size(), 0u);
  EXPECT_EQ(brisel::childrenOfType<brisel::SelectionCheck>(group->rows()[1]).size(), 1u);
  EXPECT_EQ(positionOf(group->rows()[0]), brisel::ItemPosition::start);
  EXPECT_EQ(positionOf(group->rows()[1]), brisel::ItemPosition::end);
  EXPECT_NE(brisel::childOfType<MiniScreenThumb>(group->rows()[0]), nullptr);

  tap(group->rows()[0]);
  tap(group->rows()[1]);
  EXPECT_EQ(reported, (std::vector{models::TabAnimation::slide, models::TabAnimation::fade}))
      << "the current entry reports its value as well";
  EXPECT_EQ(group->checkedIndex(), 1u) << "the caller decides what changes";
  group->setValue(models::TabAnimation::slide);
  EXPECT_EQ(brisel::childrenOfType<brisel::SelectionCheck>(group->rows()[0]).size(), 1u);
  EXPECT_EQ(brisel::childrenOfType<brisel::SelectionCheck>(group->rows()[1]).size(), 0u);
}

TEST_F(PreviewChoiceGroupTest, AValueOfNoEntryChecksNothingAndASingleEntryIsRoundedAtBothEnds) {
  std::vector<PreviewChoice<models::TabAnimation>> one = both();
  one.pop_back();
  Group* group = show(std::move(one), models::TabAnimation::fade);
  EXPECT_EQ(group->checkedIndex(), std::nullopt);
  EXPECT_EQ(brisel::childOfType<brisel::SelectionCheck>(group), nullptr);
  ASSERT_EQ(group->rows().size(), 1u);
  EXPECT_EQ(positionOf(group->rows()[0]), brisel::ItemPosition::startAndEnd);
}

}  // namespace preview_choices_test
}  // namespace korvel::screens
