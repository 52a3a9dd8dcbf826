// The language row over a real container: what it shows for the stored text, which option its
// menu marks, and what a pick stores.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QVBoxLayout>

#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/popup_value_text.h"
#include "korvel_app/screens/components/tests/config_row_driver.h"
#include "korvel_app/screens/settings/look/locale_item.h"
#include "korvel_app/screens/settings/look/tests/look_settings_test.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

class LocaleItemTest : public LookSettingsTest {
 protected:
  void storeLocale(std::optional<std::string> locale) {
    writeApp([&locale](models::AppSettingProps& props) { props.locale = locale; });
  }
  detail::LocaleItem* placeItem() { return place(new detail::LocaleItem(container)); }
  // Opens the row's menu: its entries' labels and which are checked.
  brisel::PopupMenu* openMenu(detail::LocaleItem* item) {
    clickConfigRowTitle(item);
    brisel::AnchoredPopup* popup = nullptr;
    if (!processEventsUntil([&] { return (popup = item->row()->optionsAnchor()->popup()) != nullptr; }, 5s))
      return nullptr;
    settle();
    return static_cast<brisel::PopupMenu*>(popup->content());
  }
  static std::vector<int> checkedOf(brisel::PopupMenu* menu) {
    std::vector<int> checked;
    const auto& entries = menu->state().entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].checked.value_or(false)) checked.push_back(int(i));
    return checked;
  }
  static void closeMenu(brisel::PopupMenu* menu) {
    QTest::keyClick(menu, Qt::Key_Escape);
    settle();
  }
};

TEST_F(LocaleItemTest, TheMenuOffersTheEightOptionsAndAPickOfChineseStoresAndReadsBackAsCurrent) {
  detail::LocaleItem* item = placeItem();
  EXPECT_EQ(item->row()->valueText()->text(), QStringLiteral("Default"));
  brisel::PopupMenu* menu = openMenu(item);
  ASSERT_NE(menu, nullptr);
  std::vector<QString> labels;
  for (const auto& entry : menu->state().entries()) labels.push_back(entry.label);
  EXPECT_EQ(labels, (std::vector<QString>{"Default", "English", "Español", "Français", "日本語", "한국어", "Русский",
                                          "简体中文"}));
  EXPECT_EQ(checkedOf(menu), std::vector<int>{0});

  const std::optional<QRectF> at = menu->rowRect(0, 7);
  ASSERT_TRUE(at);
  QTest::mouseClick(menu, Qt::LeftButton, {}, at->center().toPoint());
  settle();
  EXPECT_EQ(container.read(providers::appSettingProvider).locale, std::optional<std::string>("zh_CN"));
  ASSERT_TRUE(processEventsUntil([&] { return item->row()->valueText()->text() == QStringLiteral("简体中文"); }, 2s));
  const LocaleChoice read = localeChoiceOf(std::string("zh_CN"));
  ASSERT_TRUE(read.locale);
  EXPECT_EQ(read.locale->language(), QLocale::Chinese);
  EXPECT_EQ(read.locale->territory(), QLocale::China);

  ASSERT_TRUE(processEventsUntil([&] { return !item->row()->optionsAnchor()->popup(); }, 2s));
  menu = openMenu(item);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(checkedOf(menu), std::vector<int>{7});
  closeMenu(menu);

  // Back to the system's choice: nothing stored.
  ASSERT_TRUE(processEventsUntil([&] { return !item->row()->optionsAnchor()->popup(); }, 2s));
  menu = openMenu(item);
  ASSERT_NE(menu, nullptr);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->rowRect(0, 0)->center().toPoint());
  settle();
  EXPECT_EQ(container.read(providers::appSettingProvider).locale, std::nullopt);
}

// Whatever the language in force, each language in the menu has its own name; only the
// system's choice is worded in the current language.
TEST_F(LocaleItemTest, TheMenuNamesEachLanguageInItsOwnNameInEveryLanguage) {
  struct EnglishAgain {
    ~EnglishAgain() { l10n::AppLocalizations::load("en"); }
  } again;
  for (const char* current : {"ru", "zh_CN", "fr", "ja", "ko", "es", "en"}) {
    SCOPED_TRACE(current);
    l10n::AppLocalizations::load(current);
    detail::LocaleItem* item = placeItem();
    brisel::PopupMenu* menu = openMenu(item);
    ASSERT_NE(menu, nullptr);
    std::vector<QString> labels;
    for (const auto& entry : menu->state().entries()) labels.push_back(entry.label);
    EXPECT_EQ(labels, (std::vector<QString>{l10n::currentAppLocalizations().defaultText(), "English", "Español",
                                            "Français", "日本語", "한국어", "Русский", "简体中文"}));
    closeMenu(menu);
    ASSERT_TRUE(processEventsUntil([&] { return !item->row()->optionsAnchor()->popup(); }, 2s));
    delete item;
  }
}

// In a small window the list keeps within it: its window, shadows and all, inside the
// application's window, its card too, and every language in the card or reached by the wheel.
TEST_F(LocaleItemTest, TheListFitsASmallWindow) {
  root.resize(560, 300);
  settle();
  detail::LocaleItem* item = placeItem();
  brisel::PopupMenu* menu = openMenu(item);
  ASSERT_NE(menu, nullptr);
  const QRect window(root.mapToGlobal(QPoint(0, 0)), root.size());
  const QRect popup = menu->window()->geometry();
  EXPECT_TRUE(window.contains(popup)) << "the popup's window inside the application's";
  const QRect card = menu->rect().marginsRemoved(menu->contentsMargins());
  EXPECT_TRUE(window.contains(QRect(menu->mapToGlobal(card.topLeft()), card.size()))) << "its card inside too";
  const int count = int(menu->state().entries().size());
  for (int i = 0; i < count; ++i) {
    const std::optional<QRectF> row = menu->rowRect(0, i);
    ASSERT_TRUE(row);
    if (QRectF(card).contains(*row)) continue;
    // Out of the card: the wheel brings it in.
    for (int step = 0; step < 20 && !QRectF(card).contains(*menu->rowRect(0, i)); ++step) {
      const QPoint at = card.center();
      const bool down = menu->rowRect(0, i)->top() > card.center().y();
      QWheelEvent wheel(at, menu->mapToGlobal(at), QPoint(), QPoint(0, down ? -60 : 60), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(menu, &wheel);
    }
    EXPECT_TRUE(QRectF(card).contains(*menu->rowRect(0, i))) << "row " << i << " reached by the wheel";
  }
  closeMenu(menu);
}

// Opened by a click, the list shows every language whole while the window has the room for
// them all, whichever is checked (the last one scrolled the list by half a row); only a window
// too low for them shows a cut row, and no more room than it has.
TEST_F(LocaleItemTest, TheListShowsEveryLanguageWhenTheWindowHasTheRoom) {
  struct Case {
    QSize window;
    std::optional<std::string> stored;
    bool allShown;
  };
  const std::vector<Case> cases{
      {{1000, 800}, std::nullopt, true},
      {{1000, 800}, "zh_CN", true},
      {{1000, 700}, "ru", true},
      {{560, 300}, std::nullopt, false},
      {{560, 300}, "zh_CN", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.window.height()) + " " + c.stored.value_or("default"));
    root.resize(c.window);
    storeLocale(c.stored);
    settle();
    detail::LocaleItem* item = placeItem();
    brisel::PopupMenu* menu = openMenu(item);
    ASSERT_NE(menu, nullptr);
    const QRectF card = menu->rect().marginsRemoved(menu->contentsMargins());
    int whole = 0;
    const int count = int(menu->state().entries().size());
    for (int i = 0; i < count; ++i) {
      const std::optional<QRectF> row = menu->rowRect(0, i);
      ASSERT_TRUE(row);
      whole += card.contains(*row);
    }
    if (c.allShown) {
      EXPECT_EQ(whole, count);
    } else {
      EXPECT_LT(whole, count);
      const QRect window(root.mapToGlobal(QPoint(0, 0)), root.size());
      EXPECT_TRUE(window.contains(menu->window()->geometry()));
    }
    closeMenu(menu);
    ASSERT_TRUE(processEventsUntil([&] { return !item->row()->optionsAnchor()->popup(); }, 2s));
    delete item;
  }
}

TEST_F(LocaleItemTest, AStoredTextOutsideTheOptionsIsNoneOfThemAndFourPartsAreNoChoice) {
  struct Case {
    const char* stored;
    const char* shown;
    std::vector<int> checked;
  };
  for (const Case& c : {Case{"de", "de", {}}, Case{"a_b_c_d", "Default", {0}}, Case{"ja", "日本語", {4}}}) {
    storeLocale(std::string(c.stored));
    detail::LocaleItem* item = placeItem();
    EXPECT_EQ(item->row()->valueText()->text(), QString::fromUtf8(c.shown)) << c.stored;
    brisel::PopupMenu* menu = openMenu(item);
    ASSERT_NE(menu, nullptr) << c.stored;
    EXPECT_EQ(checkedOf(menu), c.checked) << c.stored;
    closeMenu(menu);
    ASSERT_TRUE(processEventsUntil([&] { return !item->row()->optionsAnchor()->popup(); }, 2s));
    delete item;
  }
  EXPECT_EQ(localeChoiceOf(std::string("a_b_c_d")), LocaleChoice{});
  EXPECT_EQ(localeLabel("de"), QStringLiteral("de"));
}

}  // namespace
}  // namespace korvel::screens
