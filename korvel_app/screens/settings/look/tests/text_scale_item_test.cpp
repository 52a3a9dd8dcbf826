// The text scale item in the kit root over a real container, driven with clicks and mouse
// drags: what it shows for the system's scale and for a scale of its own, and what it stores.

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/segmented_control.h"
#include "brisel_ui/controls/slider.h"
#include "brisel_ui/core/children_of_type.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/settings/look/tests/look_settings_test.h"
#include "korvel_app/screens/settings/look/text_scale_item.h"
#include "korvel_app/screens/settings/look/theme_common.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using detail::TextScaleFactorItem;
using korvel::testing::processEventsUntil;

class TextScaleItemTest : public LookSettingsTest {
 protected:
  void store(models::TextScale scale) {
    writeTheme([scale](models::ThemeProps& props) { props.textScale = scale; });
  }
  models::TextScale stored() { return theme().textScale; }
  TextScaleFactorItem* placeItem() { return place(new TextScaleFactorItem(container)); }
  static void settleLonger() { processEventsUntil([] { return false; }, 60ms); }
  static void clickSegment(brisel::SegmentedControl* control, int index) {
    const int half = control->width() / 2;
    clickWhereUserWould(control, QPoint(half * index + half / 2, control->height() / 2));
    settleLonger();
  }
  static void mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
};

TEST_F(TextScaleItemTest, FollowingTheSystemShowsItsScaleClampedWithTheSliderDisabled) {
  struct Case {
    double system;
    const char* percent;
    double sample;
  };
  for (const Case c : {Case{2.0, "140%", 1.4}, Case{0.5, "80%", 0.8}, Case{1.1, "110%", 1.1}}) {
    root.setPlatformTextScale(c.system);
    TextScaleFactorItem* item = placeItem();
    EXPECT_EQ(item->chipText(), QString::fromLatin1(c.percent)) << c.system;
    EXPECT_DOUBLE_EQ(item->sampleScale(), c.sample) << c.system;
    EXPECT_DOUBLE_EQ(item->slider()->value(), c.sample) << c.system;
    EXPECT_FALSE(item->slider()->isEnabledSlider()) << c.system;
    EXPECT_EQ(item->modeControl()->selectedIndex(), 0);
    EXPECT_EQ(item->resetButton(), nullptr);
    delete item;
  }
  // The system's scale changing while the item shows: it follows.
  root.setPlatformTextScale(1.0);
  TextScaleFactorItem* item = placeItem();
  ASSERT_EQ(item->chipText(), QStringLiteral("100%"));
  root.setPlatformTextScale(1.2);
  settle();
  EXPECT_EQ(item->chipText(), QStringLiteral("120%"));
}

TEST_F(TextScaleItemTest, SwitchingToCustomStartsFromTheStoredScaleAndBackKeepsIt) {
  root.setPlatformTextScale(2.0);
  TextScaleFactorItem* item = placeItem();
  clickSegment(item->modeControl(), 1);
  EXPECT_EQ(stored(), (models::TextScale{.enable = true, .scale = 1.0})) << "never set: 1.0, not the system's";
  EXPECT_EQ(item->chipText(), QStringLiteral("100%"));
  EXPECT_TRUE(item->slider()->isEnabledSlider());

  store({.enable = false, .scale = 1.25});
  settle();
  EXPECT_EQ(item->chipText(), QStringLiteral("140%"));
  clickSegment(item->modeControl(), 1);
  EXPECT_EQ(stored(), (models::TextScale{.enable = true, .scale = 1.25}));
  EXPECT_EQ(item->chipText(), QStringLiteral("125%"));
  EXPECT_DOUBLE_EQ(item->sampleScale(), 1.25);

  clickSegment(item->modeControl(), 0);
  EXPECT_EQ(stored(), (models::TextScale{.enable = false, .scale = 1.25}));
  EXPECT_FALSE(item->slider()->isEnabledSlider());
}

TEST_F(TextScaleItemTest, TheResetShowsOnlyForACustomScaleOtherThanOneAndSetsOne) {
  store({.enable = false, .scale = 1.2});
  TextScaleFactorItem* item = placeItem();
  EXPECT_EQ(item->resetButton(), nullptr) << "following the system";
  store({.enable = true, .scale = 1.0});
  settle();
  EXPECT_EQ(item->resetButton(), nullptr) << "already 100 %";
  store({.enable = true, .scale = 1.15});
  settle();
  ASSERT_NE(item->resetButton(), nullptr);
  EXPECT_EQ(item->chipText(), QStringLiteral("115%"));

  detail::ResetButton* reset = item->resetButton();
  QTest::mouseClick(reset->button(), Qt::LeftButton, {}, reset->button()->rect().center());
  settleLonger();
  EXPECT_EQ(stored(), (models::TextScale{.enable = true, .scale = 1.0}));
  EXPECT_EQ(item->resetButton(), nullptr);
  EXPECT_EQ(item->chipText(), QStringLiteral("100%"));
}

TEST_F(TextScaleItemTest, ADragMovesTheChipAndTheSampleAndStoresOnlyOnRelease) {
  store({.enable = true, .scale = 1.0});
  TextScaleFactorItem* item = placeItem();
  brisel::Slider* slider = item->slider();
  const int y = slider->height() / 2;
  const QPoint start(int(slider->width() * slider->fraction()), y);
  mouse(slider, QEvent::MouseButtonPress, start, Qt::LeftButton);
  for (int step = 1; step <= 6; ++step) {
    mouse(slider, QEvent::MouseMove, QPoint(start.x() + (slider->width() - start.x()) * step / 6, y), Qt::LeftButton);
    settle();
  }
  ASSERT_TRUE(item->dragValue());
  EXPECT_DOUBLE_EQ(*item->dragValue(), 1.4);
  EXPECT_EQ(item->chipText(), QStringLiteral("140%"));
  EXPECT_DOUBLE_EQ(item->sampleScale(), 1.4);
  EXPECT_EQ(stored(), (models::TextScale{.enable = true, .scale = 1.0})) << "nothing stored while dragging";
  EXPECT_EQ(item->resetButton(), nullptr);

  mouse(slider, QEvent::MouseButtonRelease, QPoint(slider->width(), y), Qt::NoButton);
  settleLonger();
  EXPECT_EQ(stored(), (models::TextScale{.enable = true, .scale = 1.4}));
  EXPECT_FALSE(item->dragValue());
  EXPECT_EQ(item->chipText(), QStringLiteral("140%"));
  EXPECT_NE(item->resetButton(), nullptr);
}

TEST_F(TextScaleItemTest, TheSampleGrowsWithTheScaleAndTheSliderLettersKeepTheirSize) {
  store({.enable = true, .scale = 0.8});
  TextScaleFactorItem* item = placeItem();
  std::vector<EmojiText*> letters;
  for (EmojiText* text : brisel::childrenOfType<EmojiText>(item))
    if (text->text() == QStringLiteral("A")) letters.push_back(text);
  ASSERT_EQ(letters.size(), 2u);
  const int smallHeight = letters[0]->sizeHint().height();
  const int largeHeight = letters[1]->sizeHint().height();
  const int sampleHeight = item->sample()->height();

  store({.enable = true, .scale = 1.4});
  ASSERT_TRUE(processEventsUntil([&] { return item->sample()->height() > sampleHeight; }, 2s));
  settleLonger();
  EXPECT_GT(item->sample()->height(), sampleHeight);
  EXPECT_EQ(letters[0]->sizeHint().height(), smallHeight);
  EXPECT_EQ(letters[1]->sizeHint().height(), largeHeight);
}

// The page opened under an application text scale of 115 % and 125 %, as the setting makes
// it: the percent chip is as wide as its text, which it showed cut at both ends (it was
// measured before it joined the page, at 100 %, and kept that size).
TEST_F(TextScaleItemTest, ThePercentChipKeepsItsTextWholeUnderTheApplicationsScale) {
  for (const double scale : {1.15, 1.25}) {
    SCOPED_TRACE(scale);
    store({.enable = true, .scale = scale});
    root.setTextScale(scale, 0.5, 2.0);
    settleLonger();
    TextScaleFactorItem* item = placeItem();
    settleLonger();
    EmojiText* percent = nullptr;
    for (EmojiText* text : brisel::childrenOfType<EmojiText>(item))
      if (text->text() == item->chipText()) percent = text;
    ASSERT_NE(percent, nullptr);
    EXPECT_EQ(item->chipText(), TextScaleFactorItem::percentText(scale));
    EXPECT_GE(percent->width(), percent->sizeHint().width());
    const QRect shown(percent->mapTo(item, QPoint()), percent->size());
    EXPECT_TRUE(item->rect().contains(shown));
    delete item;
  }
}

}  // namespace
}  // namespace korvel::screens
