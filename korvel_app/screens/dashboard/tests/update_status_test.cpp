#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <vector>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/overlays/alert_dialog.h"
#include "brisel_ui/status/loading.h"
#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/screens/dashboard/dashboard_grid.h"
#include "korvel_app/screens/dashboard/dashboard_view.h"
#include "korvel_app/screens/dashboard/tests/dashboard_cards_fixture.h"
#include "korvel_app/screens/dashboard/update_status.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_rows.h"

namespace korvel::screens {
namespace update_status_test {

using namespace std::chrono_literals;
using models::UpdateDownload;
using models::UpdateDownloading;
using models::UpdateReady;

constexpr std::int64_t kTotal = 52'428'800;

TEST(UpdateStatusTexts, PercentRoundsDownAndAnUnknownSizeShowsTheAmount) {
  EXPECT_EQ(updateButtonLabel(UpdateDownloading{.version = "v2", .received = 13'107'200, .total = kTotal}), "25%");
  EXPECT_EQ(updateButtonLabel(UpdateDownloading{.version = "v2", .received = 524'287, .total = kTotal}), "0%");
  EXPECT_EQ(updateButtonLabel(UpdateDownloading{.version = "v2", .received = 7'340'032, .total = 0}), "7MB");
  EXPECT_EQ(updateButtonLabel(UpdateReady{.version = "v2"}), "Update ready");
  EXPECT_EQ(updateProgressText({.version = "v2", .received = 13'107'200, .total = kTotal}), "12.5MB / 50MB");
  EXPECT_EQ(updateProgressText({.version = "v2", .received = 7'340'032, .total = -1}), "7MB");
}

class UpdateStatusTest : public cards_fixture::DashboardCardsTest {
 protected:
  void setDownload(std::optional<UpdateDownload> download) {
    fixture.container().read(providers::updateDownloadStateProvider.notifier())->setValue(std::move(download));
    settle();
  }
  std::optional<UpdateDownload> download() { return fixture.container().read(providers::updateDownloadStateProvider); }
  UpdateStatusSlot* placeSlot() {
    return place(new UpdateStatusSlot(fixture.container(), 8), QRect(16, 16, 400, 300), DashboardDensity::mobile);
  }
  // The alert's button reading `text`, or null.
  brisel::StyledButton* alertButton(const QString& text) {
    for (auto* dialog : brisel::childrenOfType<brisel::AlertDialog>(root.get()))
      for (auto* button : brisel::childrenOfType<brisel::TextButton>(dialog))
        if (button->text() == text) return button;
    return nullptr;
  }
};

TEST_F(UpdateStatusTest, TheSlotGrowsOpenAndClosesOver300Milliseconds) {
  UpdateStatusSlot* slot = placeSlot();
  EXPECT_EQ(slot->heightForWidth(400), 0);
  EXPECT_EQ(slot->card(), nullptr);

  setDownload(UpdateDownloading{.version = "v2.0.0"});
  ASSERT_NE(slot->card(), nullptr);
  const int full = slot->card()->heightForWidth(400) + 8;
  settle(150ms);
  EXPECT_GT(slot->openness(), 0.2);
  EXPECT_LT(slot->openness(), 0.8);
  EXPECT_LT(slot->heightForWidth(400), full);
  settle(200ms);
  EXPECT_EQ(slot->openness(), 1);
  EXPECT_EQ(slot->heightForWidth(400), full);

  // Ready replaces the card's content in place.
  detail::UpdateStatusCard* card = slot->card();
  setDownload(UpdateReady{.version = "v2.0.0"});
  EXPECT_EQ(slot->card(), card);
  EXPECT_EQ(card->bodyText(), "The update has downloaded. Tap to install it.");
  EXPECT_EQ(card->progress(), nullptr);

  // Closing keeps the card until the end.
  setDownload(std::nullopt);
  settle(150ms);
  EXPECT_EQ(slot->card(), card);
  EXPECT_LT(slot->openness(), 1);
  settle(200ms);
  EXPECT_EQ(slot->openness(), 0);
  EXPECT_EQ(slot->card(), nullptr);
  EXPECT_EQ(slot->shown(), std::nullopt);
}

TEST_F(UpdateStatusTest, ANewDownloadWhileClosingReopensWithTheSameCard) {
  setDownload(UpdateReady{.version = "v2.0.0"});
  UpdateStatusSlot* slot = placeSlot();
  EXPECT_EQ(slot->openness(), 1);
  detail::UpdateStatusCard* card = slot->card();
  setDownload(std::nullopt);
  settle(150ms);
  setDownload(UpdateDownloading{.version = "v2.0.0", .received = 1, .total = 4});
  settle(400ms);
  EXPECT_EQ(slot->openness(), 1);
  EXPECT_EQ(slot->card(), card);
  EXPECT_EQ(card->bodyText(), "1B / 4B");
}

TEST_F(UpdateStatusTest, UnderReducedMotionTheSlotJumps) {
  frames.setReducedMotion(true);
  UpdateStatusSlot* slot = placeSlot();
  setDownload(UpdateReady{.version = "v2.0.0"});
  EXPECT_EQ(slot->openness(), 1);
  // The cross that discards the update closes the slot at once, its own card with it.
  ASSERT_NE(slot->card(), nullptr);
  click(slot->card()->closeButton()->button());
  settle();
  EXPECT_EQ(download(), std::nullopt);
  EXPECT_EQ(slot->openness(), 0);
  EXPECT_EQ(slot->card(), nullptr);
}

TEST_F(UpdateStatusTest, TheCardShowsProgressAndItsCrossDiscardsOrCancels) {
  setDownload(UpdateDownloading{.version = "v2.0.0", .received = 13'107'200, .total = kTotal});
  UpdateStatusSlot* slot = placeSlot();
  detail::UpdateStatusCard* card = slot->card();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->bodyText(), "12.5MB / 50MB");
  ASSERT_NE(card->progress(), nullptr);
  EXPECT_DOUBLE_EQ(*card->progress()->value(), 0.25);
  // A tap on the downloading card does nothing.
  click(card->card());
  settle();
  EXPECT_TRUE(download().has_value());

  setDownload(UpdateDownloading{.version = "v2.0.0", .received = 5, .total = 0});
  EXPECT_TRUE(card->progress()->isSweeping());
  EXPECT_EQ(card->bodyText(), "5B");

  // Ready: the cross discards it.
  setDownload(UpdateReady{.version = "v2.0.0"});
  ASSERT_NE(slot->card(), nullptr);
  click(slot->card()->closeButton()->button());
  settle();
  EXPECT_EQ(download(), std::nullopt);
}

TEST_F(UpdateStatusTest, TheButtonAsksBeforeItInstalls) {
  setDownload(UpdateDownloading{.version = "v2.0.0", .received = 13'107'200, .total = kTotal});
  auto* button = place(new UpdateStatusButton(fixture.container()), QRect(500, 20, 200, 40));
  ASSERT_NE(button->button(), nullptr);
  EXPECT_EQ(button->label(), "25%");
  setDownload(UpdateDownloading{.version = "v2.0.0", .received = kTotal, .total = kTotal});
  EXPECT_EQ(button->label(), "100%");

  // Downloading: the question is a destructive one; cancelling it leaves the download.
  click(button->button());
  settle(400ms);
  auto* dialog = brisel::childOfType<brisel::AlertDialog>(root.get());
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isDestructiveAction(1));
  brisel::StyledButton* cancel = alertButton(QStringLiteral("Cancel"));
  ASSERT_NE(cancel, nullptr);
  QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
  settle(400ms);
  EXPECT_TRUE(download().has_value());

  setDownload(UpdateReady{.version = "v2.0.0"});
  settle(400ms);
  EXPECT_EQ(button->label(), "Update ready");
  click(button->button());
  settle(400ms);
  brisel::StyledButton* update = alertButton(QStringLiteral("Update"));
  ASSERT_NE(update, nullptr);
  QTest::mouseClick(update, Qt::LeftButton, {}, update->rect().center());
  settle(400ms);
  // Installing opens the release page (no browser in the fixture) and keeps the update ready.
  EXPECT_EQ(download(), std::optional<UpdateDownload>(UpdateReady{.version = "v2.0.0"}));

  setDownload(std::nullopt);
  settle(400ms);
  EXPECT_EQ(button->button(), nullptr);
}

TEST_F(UpdateStatusTest, TheButtonSitsInTheWideBarAndTheSlotAtopTheNarrowList) {
  setDownload(UpdateDownloading{.version = "v2.0.0", .received = 1, .total = 2});
  showRoot();
  auto* view = new DashboardView(fixture.container(), root->home());
  view->setGeometry(root->home()->rect());
  view->show();
  settle(400ms);
  ASSERT_NE(view->updateStatusButton(), nullptr);
  EXPECT_TRUE(view->updateStatusButton()->isVisibleTo(view));
  EXPECT_EQ(view->updateStatusButton()->label(), "50%");

  view->setGeometry(0, 0, 480, 800);
  settle(400ms);
  EXPECT_EQ(view->updateStatusButton(), nullptr);
  auto* mobile = brisel::childOfType<detail::MobileDashboard>(view);
  ASSERT_NE(mobile, nullptr);
  ASSERT_NE(mobile->updateSlot()->card(), nullptr);
  EXPECT_TRUE(mobile->updateSlot()->isVisibleTo(view));

  // Wide again: a new button, with the same progress.
  view->setGeometry(root->home()->rect());
  settle(400ms);
  ASSERT_NE(view->updateStatusButton(), nullptr);
  EXPECT_EQ(view->updateStatusButton()->label(), "50%");
}

}  // namespace update_status_test
}  // namespace korvel::screens
