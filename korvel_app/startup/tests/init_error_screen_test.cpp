#include "korvel_app/startup/init_error_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QTest>

#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/testing/screenshot.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/controls/common_button.h"
#include "korvel_app/common/app_data.h"
#include "korvel_app/common/path.h"
#include "korvel_app/common/preferences.h"
#include "korvel_app/common/tests/unwritable_dir.h"
#include "korvel_app/startup/startup.h"
#include "platform/base/describe_error.h"
#include "platform/testsupport/temp_dir.h"
#include "platform/async/completer.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::startup {
namespace {

// Compares with the reference picture of that name, or writes it with KORVEL_WRITE_REFERENCES.
void expectReference(const QImage& picture, const char* name) {
  const QString reference = QStringLiteral(STARTUP_TEST_DATA "/") + QString::fromLatin1(name);
  if (qEnvironmentVariableIsSet("KORVEL_WRITE_REFERENCES")) {
    ASSERT_TRUE(brisel::screenshot::writePng(picture, reference));
    return;
  }
  const brisel::screenshot::Verdict verdict = brisel::screenshot::checkAgainstReference(picture, reference);
  EXPECT_TRUE(verdict.matches) << verdict.message.toStdString() << "\nregenerate with KORVEL_WRITE_REFERENCES=1";
}

StartupFailure failure() {
  return StartupFailure{nullptr, "MigrationError: Local data version 2 is newer than 1.",
                        "at start-up step: application state"};
}

// The screen inside the failure application, with counted callbacks.
struct FailureApp {
  FailureApp() {
    app = std::make_unique<InitErrorApp>(
        failure(),
        [this]() -> QCoro::Task<void> {
          ++clears;
          if (clearFails) throw std::runtime_error("the database is locked");
          co_return;
        },
        [this]() -> QCoro::Task<void> {
          ++exits;
          co_return;
        });
    screen = app->screen();
    screen->setConfirm([this](QWidget*) -> QCoro::Task<bool> {
      ++asked;
      co_return confirmAnswer;
    });
    app->resize(680, 580);
    app->show();
  }

  void settle() { QTest::qWait(1); }

  std::unique_ptr<InitErrorApp> app;
  InitErrorScreen* screen = nullptr;
  int clears = 0;
  int exits = 0;
  int asked = 0;
  bool clearFails = false;
  bool confirmAnswer = true;
};

class InitErrorScreenTest : public ::testing::Test, public FailureApp {};

TEST_F(InitErrorScreenTest, ItMatchesItsReferencePicture) {
  expectReference(brisel::screenshot::renderWidget(*app, QSize(680, 580)), "init_error_screen.png");
}

TEST(InitErrorScreen, TheBuiltInConfirmationIsTheKitAlertAndATapOnTheVeilDismissesIt) {
  // The alert moves on a frame clock driven by hand.
  korvel::testing::ManualClock clock;
  brisel::FrameClock frames(clock, std::chrono::milliseconds(16));
  brisel::FrameClock* previous = brisel::FrameClock::setInstance(&frames);
  int clears = 0;
  auto app = std::make_unique<InitErrorApp>(failure(), [&]() -> QCoro::Task<void> { ++clears; co_return; },
                              []() -> QCoro::Task<void> { co_return; });
  app->resize(680, 580);
  app->show();
  auto* screen = app->screen();
  // Scope refreshes and layouts are posted; each round may start a short fade.
  const auto settleFrames = [&] {
    for (int round = 0; round < 3; ++round) {
      QCoreApplication::sendPostedEvents();
      clock.advance(std::chrono::seconds(1));
    }
  };
  screen->runClear();
  settleFrames();
  expectReference(brisel::screenshot::renderWidget(*app, QSize(680, 580)), "init_error_confirm.png");
  ASSERT_EQ(brisel::childrenOfType<brisel::AlertRoute>(app.get()).size(), 1u);
  // A tap on the veil, away from the card, dismisses it: nothing is cleared.
  QWidget* veil = app->childAt(QPoint(5, 5));
  ASSERT_NE(veil, nullptr);
  QTest::mouseClick(veil, Qt::LeftButton, {}, veil->mapFrom(app.get(), QPoint(5, 5)));
  settleFrames();
  QTest::qWait(1);
  EXPECT_EQ(clears, 0);
  EXPECT_FALSE(screen->isBusy());

  // "Confirm" answers yes: the data is cleared.
  screen->runClear();
  settleFrames();
  const auto routes = brisel::childrenOfType<brisel::AlertRoute>(app.get());
  ASSERT_FALSE(routes.empty());
  brisel::StyledButton* confirm = nullptr;
  for (auto* button : brisel::childrenOfType<brisel::StyledButton>(routes.back()))
    if (button->text() == QStringLiteral("Confirm")) confirm = button;
  ASSERT_NE(confirm, nullptr);
  QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
  settleFrames();
  QTest::qWait(1);
  EXPECT_EQ(clears, 1);
  app.reset();
  brisel::FrameClock::setInstance(previous);
}

TEST(InitErrorScreen, TheDarkAppearanceMatchesItsReference) {
  const QPalette previous = QApplication::palette();
  QPalette dark = previous;
  dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
  QApplication::setPalette(dark);
  auto app = std::make_unique<InitErrorApp>(failure(), []() -> QCoro::Task<void> { co_return; },
                                            []() -> QCoro::Task<void> { co_return; });
  expectReference(brisel::screenshot::renderWidget(*app, QSize(680, 580)), "init_error_screen_dark.png");
  // The application follows the system back to light.
  QApplication::setPalette(previous);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(app->theme()->brightness(), brisel::Brightness::light);
}

TEST_F(InitErrorScreenTest, CopyPutsBothPartsOnTheClipboardAndShowsANotice) {
  screen->runCopy();
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            "=== ERROR ===\nMigrationError: Local data version 2 is newer than 1.\n\n=== STACK TRACE ===\n"
            "at start-up step: application state");
  EXPECT_EQ(screen->noticeText(), QStringLiteral("Copied successfully"));
  EXPECT_FALSE(screen->isBusy()) << "copying never blocks the other actions";
}

TEST(InitErrorScreen, ClearingAsksFirstAndAFailureKeepsTheScreenUsable) {
  struct Case {
    const char* name;
    bool confirm;
    bool fails;
    int clears;
    int exits;
    bool busy;
    std::optional<QString> notice;
  };
  const Case cases[] = {
      {"declined", false, false, 0, 0, false, std::nullopt},
      {"failing", true, true, 1, 0, false, QStringLiteral("Couldn't clear the data: the database is locked")},
      {"cleared", true, false, 1, 1, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FailureApp fixture;
    fixture.confirmAnswer = c.confirm;
    fixture.clearFails = c.fails;
    fixture.screen->runClear();
    fixture.settle();
    EXPECT_EQ(fixture.asked, 1);
    EXPECT_EQ(fixture.clears, c.clears);
    EXPECT_EQ(fixture.exits, c.exits);
    EXPECT_EQ(fixture.screen->isBusy(), c.busy);
    if (c.notice) {
      ASSERT_TRUE(fixture.screen->noticeText());
      EXPECT_EQ(*fixture.screen->noticeText(), *c.notice);
    }
  }
}

// A data folder that cannot be written: the screen names it and what to do instead of
// advising a clear, and a clear tried anyway says that it failed.
TEST(InitErrorScreen, AnUnwritableDataFolderIsNamedAndClearingItSaysItFailed) {
  korvel::testing::TempDir dir;
  const QString data = dir.filePath(QStringLiteral("data"));
  ASSERT_TRUE(QDir().mkpath(data));
  common::testing::UnwritableDir unwritable(data);
  if (!unwritable.ok()) GTEST_SKIP() << "no way to make a folder unwritable here";
  StartupFailure failed{nullptr, "", "at start-up step: single-instance lock"};
  try {
    common::prepareDataDirectory(data);
    FAIL() << "the folder was taken as writable";
  } catch (...) {
    failed.error = std::current_exception();
    failed.errorText = describeError(failed.error);
  }
  EXPECT_NE(failed.errorText.find(data.toStdString()), std::string::npos) << failed.errorText;

  common::Preferences prefs(common::Preferences::openerAt(dir.filePath(QStringLiteral("prefs/preferences.json"))));
  int exits = 0;
  InitErrorApp app(
      failed, [&]() { return common::clearAppData(common::AppDataReset{&prefs, {}, data}); },
      [&exits]() -> QCoro::Task<void> {
        ++exits;
        co_return;
      });
  InitErrorScreen* screen = app.screen();
  screen->setConfirm([](QWidget*) -> QCoro::Task<bool> { co_return true; });
  app.resize(680, 580);
  app.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
  EXPECT_TRUE(screen->tipText().contains(data)) << screen->tipText().toStdString();
  EXPECT_TRUE(screen->tipText().contains(QStringLiteral("can't fix this"))) << screen->tipText().toStdString();

  brisel::StyledButton* clear = nullptr;
  for (auto* button : brisel::childrenOfType<brisel::StyledButton>(screen)) {
    if (button->text() == QStringLiteral("Clear data")) clear = button;
  }
  ASSERT_NE(clear, nullptr);
  QTest::mouseClick(clear, Qt::LeftButton, {}, clear->rect().center());
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return screen->noticeText().has_value(); }, std::chrono::seconds(30)));
  EXPECT_TRUE(screen->noticeText()->startsWith(QStringLiteral("Couldn't clear the data: Cannot write to the data folder ") + data))
      << screen->noticeText()->toStdString();
  const auto shown = [screen] {
    for (QWidget* child : screen->findChildren<QWidget*>()) {
      if (child->accessibleName() == screen->noticeText() && child->isVisible()) return true;
    }
    return false;
  };
  EXPECT_TRUE(korvel::testing::processEventsUntil(shown, std::chrono::seconds(30))) << "the notice is on the screen";
  EXPECT_EQ(exits, 0) << "a failed clear does not close the app";
  EXPECT_FALSE(screen->isBusy());
}

// A notice fades in and stays drawn over the screen through its fade, frames driven by hand.
TEST(InitErrorScreen, ANoticeFadesInAndStaysOnTheScreen) {
  korvel::testing::ManualClock clock;
  brisel::FrameClock frames(clock, std::chrono::milliseconds(16));
  // Put back also when an assertion leaves early.
  struct Restore {
    brisel::FrameClock* previous;
    ~Restore() { brisel::FrameClock::setInstance(previous); }
  } restore{brisel::FrameClock::setInstance(&frames)};
  {
    FailureApp fixture;
    const QImage before = brisel::screenshot::renderWidget(*fixture.app, QSize(680, 580));
    brisel::StyledButton* copy = nullptr;
    for (auto* button : brisel::childrenOfType<brisel::StyledButton>(fixture.screen)) {
      if (button->text() == QStringLiteral("Copy")) copy = button;
    }
    ASSERT_NE(copy, nullptr);
    QTest::mouseClick(copy, Qt::LeftButton, {}, copy->rect().center());
    ASSERT_EQ(fixture.screen->noticeText(), QStringLiteral("Copied successfully"));
    for (int round = 0; round < 3; ++round) {
      QCoreApplication::sendPostedEvents();
      clock.advance(std::chrono::milliseconds(100));
    }
    QWidget* notice = nullptr;
    for (QWidget* child : fixture.screen->findChildren<QWidget*>()) {
      if (child->accessibleName() == fixture.screen->noticeText()) notice = child;
    }
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    // Inside the pill, above its text.
    const QPoint inside = notice->mapTo(fixture.app.get(), QPoint(notice->width() / 2, 2));
    const QImage after = brisel::screenshot::renderWidget(*fixture.app, QSize(680, 580));
    EXPECT_NE(after.pixel(inside), before.pixel(inside)) << "the notice is drawn";
  }
}

TEST_F(InitErrorScreenTest, ExitMarksTheScreenBusyAndLeavesOnlyCopyActive) {
  std::vector<QString> labels;
  for (auto* button : brisel::childrenOfType<brisel::StyledButton>(screen)) labels.push_back(button->text());
  EXPECT_EQ(labels, (std::vector<QString>{"Clear data", "Copy", "Exit"}));
  screen->runExit();
  settle();
  EXPECT_EQ(exits, 1);
  EXPECT_TRUE(screen->isBusy());
  for (auto* button : brisel::childrenOfType<brisel::StyledButton>(screen))
    EXPECT_EQ(button->isActive(), button->text() == QStringLiteral("Copy")) << button->text().toStdString();
  screen->runClear();
  settle();
  EXPECT_EQ(asked, 0) << "no clearing once the exit runs";
}

TEST(InitFailureWindow, AHiddenWindowIsSizedAndCentredAVisibleOneKeepsItsGeometry) {
  QWidget hidden;
  bool exited = false;
  showInitFailureWindow(hidden, [&] { exited = true; });
  EXPECT_EQ(hidden.size(), QSize(680, 580));
  const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(hidden.pos(), visible.topLeft() + QPoint((visible.width() - 680) / 2, (visible.height() - 580) / 2));
  EXPECT_TRUE(hidden.isVisible());
  hidden.close();
  EXPECT_TRUE(exited) << "closing the window ends the process";
  EXPECT_TRUE(hidden.isVisible());

  QWidget shown;
  shown.setGeometry(10, 20, 300, 200);
  shown.show();
  showInitFailureWindow(shown, [] {});
  EXPECT_EQ(shown.geometry(), QRect(10, 20, 300, 200));
}

}  // namespace
}  // namespace korvel::startup
