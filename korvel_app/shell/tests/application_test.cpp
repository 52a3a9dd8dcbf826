// The root view over the application's container with a fake core, offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QTest>

#include <QDir>
#include <QFile>
#include <memory>

#include "brisel_ui/app/app.h"
#include "brisel_ui/app/platform_hints.h"
#include "korvel_app/common/network_interfaces.h"
#include "korvel_app/common/preferences.h"
#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/tests/actions/actions_fixture.h"
#include "korvel_app/shell/application.h"
#include "brisel_ui/navigation/navigation_sidebar.h"
#include "brisel_ui/routes/navigator.h"
#include "korvel_app/l10n/l10n.h"

namespace korvel::shell {
namespace {

using namespace std::chrono_literals;

// The root shown with a sidebar whose toggle is named in the current language.
struct RootWithSidebar {
  std::unique_ptr<Application> root;
  brisel::NavigationSidebar* sidebar = nullptr;
  bool toggleNamed(const QString& name) const {
    for (QWidget* widget : sidebar->findChildren<QWidget*>())
      if (widget->isVisible() && widget->accessibleName() == name) return true;
    return false;
  }
};

class ApplicationTest : public providers::testing::ActionsTest {
 protected:
  ApplicationTest()
      : providers::testing::ActionsTest({providers::desktopHostProvider.overrideWithBuild(
            [this](container::Ref) -> std::shared_ptr<const providers::DesktopHost> { return platformHost; })}) {
    platformHost->platformDark = [] { return brisel::platformBrightness() == brisel::Brightness::dark; };
    QDir().mkpath(assetsDir.filePath("data"));
    for (const char* name : providers::CoreAction::kGeoDataNames) {
      QFile geo(assetsDir.filePath(QStringLiteral("data/") + name));
      EXPECT_TRUE(geo.open(QIODevice::WriteOnly));
    }
  }

  void setLocale(const std::string& locale) {
    container().read(providers::appSettingProvider.notifier())->updateState([&](models::AppSettingProps settings) {
      settings.locale = locale;
      return settings;
    });
  }
  RootWithSidebar showWithSidebar() {
    RootWithSidebar shown{make()};
    shown.root->resize(1000, 700);
    shown.sidebar = new brisel::NavigationSidebar(&shown.root->kitRoot());
    shown.sidebar->setDestinations({{.glyph = nullptr, .label = QStringLiteral("Home")}});
    shown.root->show();
    settle([&] { return bootstrapped == 1; });
    return shown;
  }
  std::unique_ptr<Application> make() {
    BootstrapHooks hooks;
    hooks.environment = [](const char*) { return std::optional<std::string>("1"); };
    hooks.showWindow = [this]() -> QCoro::Task<void> {
      ++shows;
      co_return;
    };
    return std::make_unique<Application>(container(), ApplicationOptions{.bootstrap = hooks,
                                                                         .clock = &clock,
                                                                         .onBootstrapped = [this] { ++bootstrapped; },
                                                                         .state = &state,
                                                                         .preferences = &preferences,
                                                                         .bootstrapRecord = &record});
  }

  std::shared_ptr<providers::DesktopHost> platformHost = std::make_shared<providers::DesktopHost>();
  common::Preferences preferences{common::Preferences::openerAt(dataDir.filePath("preferences.json"))};
  Bootstrap record;
  int shows = 0;
  int bootstrapped = 0;
};

TEST_F(ApplicationTest, BootstrapsAfterTheFirstFrameThenArmsTheAutomaticUpdates) {
  auto root = make();
  EXPECT_EQ(bootstrapped, 0) << "nothing runs before the first frame";
  root->resize(1000, 700);
  root->show();
  settle([&] { return bootstrapped == 1; });
  EXPECT_EQ(shows, 1);
  EXPECT_TRUE(container().read(providers::initProvider));
  EXPECT_TRUE(state.bootstrapped());
  EXPECT_TRUE(root->isAutoUpdateArmed());
  // The local address needs no core and no connectivity change: it stands once started.
  EXPECT_EQ(container().read(providers::localIpProvider), std::optional(common::localIpAddress()));
  settle([&] { return container().read(providers::viewSizeProvider).width == 1000; });
  EXPECT_EQ(container().read(providers::viewSizeProvider).height, 700);
  EXPECT_EQ(clock.pendingTimerCount() > 0, true);
}

TEST_F(ApplicationTest, AResizeOfTheShownWindowIsStoredAfterItsFrame) {
  auto root = make();
  root->resize(1000, 700);
  root->show();
  settle([&] { return bootstrapped == 1; });
  for (const QSize size : {QSize(900, 600), QSize(1100, 640)}) {
    root->resize(size);
    settle([&] { return container().read(providers::viewSizeProvider).width == size.width(); });
    EXPECT_EQ(container().read(providers::viewSizeProvider).height, size.height());
  }
}

// Counts the update requests (frames) a window gets.
class FrameCounter : public QObject {
 public:
  explicit FrameCounter(QWidget* window) { window->installEventFilter(this); }
  int frames = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest) ++frames;
    return false;
  }
};

// The first size lets the pages build, which holds the loop for a good while: while the core is
// being connected at start-up it waits for the connection, and no longer than its limit.
TEST_F(ApplicationTest, TheFirstViewSizeWaitsWhileTheCoreConnects) {
  for (const bool connects : {true, false}) {
    SCOPED_TRACE(connects ? "the core connects" : "the core takes long");
    container().read(providers::viewSizeProvider.notifier())->setState(providers::Size{});
    container().read(providers::coreStatusProvider.notifier())->setValue(models::CoreStatus::connecting);
    // The gate finds no acceptance: the bootstrap ends there and leaves the core alone.
    BootstrapHooks hooks;
    hooks.showWindow = []() -> QCoro::Task<void> { co_return; };
    auto root = std::make_unique<Application>(
        container(), ApplicationOptions{.bootstrap = hooks, .clock = &clock, .state = &state,
                                        .preferences = &preferences, .bootstrapRecord = &record});
    FrameCounter frames(root.get());
    root->resize(1000, 700);
    root->show();
    settle([&] { return frames.frames >= 1; });
    for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
    clock.advance(149ms);
    EXPECT_EQ(container().read(providers::viewSizeProvider).width, 0) << "held while the core connects";
    if (connects) container().read(providers::coreStatusProvider.notifier())->setValue(models::CoreStatus::connected);
    else clock.advance(1ms);
    settle([&] { return container().read(providers::viewSizeProvider).width == 1000; });
  }
}

TEST_F(ApplicationTest, TheActionsPostFrameWorkRunsAfterAFrameOfTheWindowWhileItStands) {
  auto root = make();
  root->resize(800, 600);
  root->show();
  settle([&] { return bootstrapped == 1; });
  const auto environment = providers::processActionEnvironment();
  FrameCounter counter(root->window());
  const int before = counter.frames;
  int framesWhenRun = -1;
  environment->runAfterFrame([&] { framesWhenRun = counter.frames; });
  settle([&] { return framesWhenRun >= 0; });
  EXPECT_GT(framesWhenRun, before) << "ran before the window drew a frame";

  root.reset();
  bool ran = false;
  environment->runAfterFrame([&] { ran = true; });
  settle([&] { return ran; });
}

// The page area is opaque and covers the whole window, so the window itself is never painted.
TEST(RunAfterFrame, RunsAfterTheFrameOfAWindowThatOpaquePagesCover) {
  QWidget window;
  window.resize(300, 200);
  auto* page = new QWidget(&window);
  page->setAttribute(Qt::WA_OpaquePaintEvent);
  page->setAutoFillBackground(true);
  page->setGeometry(window.rect());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  for (QWidget* target : {&window, page}) {
    bool ran = false;
    runAfterFrame(target, [&] { ran = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 5000));
  }
  bool ran = false;
  window.hide();
  runAfterFrame(&window, [&] { ran = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 5000)) << "no frames are drawn: at once";
}


TEST_F(ApplicationTest, ALanguageChosenLaterRedrawsTheShownTexts) {
  const RootWithSidebar shown = showWithSidebar();
  setLocale("zh_CN");
  settle([&] { return container().read(providers::loadedLocaleProvider) == std::optional<std::string>("zh_CN"); });
  settle([&] { return shown.toggleNamed(QStringLiteral("展开")); });
  EXPECT_EQ(l10n::currentTableName(), "zh_CN");
  // A bare language has no table of its own: English.
  setLocale("zh");
  settle([&] { return shown.toggleNamed(QStringLiteral("Expand")); });
  EXPECT_EQ(l10n::currentTableName(), "");
  l10n::AppLocalizations::load("en");
}

TEST_F(ApplicationTest, ALanguageChosenBeforeTheRootViewIsTheOneItShows) {
  // Start-up loaded the stored language; the panel build then sets its own before the root view.
  l10n::AppLocalizations::load("en");
  setLocale("zh_CN");
  const RootWithSidebar shown = showWithSidebar();
  EXPECT_EQ(l10n::currentTableName(), "zh_CN");
  settle([&] { return shown.toggleNamed(QStringLiteral("展开")); });
  EXPECT_TRUE(shown.toggleNamed(QStringLiteral("展开"))) << "the kit's texts follow";
  l10n::AppLocalizations::load("en");
}

TEST_F(ApplicationTest, ClosingTheRootViewCancelsThePendingAutomaticUpdate) {
  auto root = make();
  root->show();
  settle([&] { return bootstrapped == 1; });
  const std::size_t withRoot = clock.pendingTimerCount();
  root.reset();
  EXPECT_LT(clock.pendingTimerCount(), withRoot);
  clock.advance(40min);
}

TEST_F(ApplicationTest, TheKitRootFollowsTheThemeSettings) {
  auto root = make();
  // A widget measured before it joins the window measures in the application's fonts.
  EXPECT_EQ(brisel::ThemeData::fallback(), root->kitRoot().theme());
  auto theme = container().read(providers::themeSettingProvider.notifier());
  models::ThemeProps props = theme->state();
  props.themeMode = models::ThemeMode::dark;
  props.textScale = {.enable = true, .scale = 2.0};
  theme->setState(props);
  EXPECT_EQ(root->kitRoot().theme()->colorScheme().brightness, brisel::Brightness::dark);
  EXPECT_DOUBLE_EQ(root->kitRoot().textScaleFactor(), 1.4) << "the text scale is kept within 0.8 ... 1.4";
  props.themeMode = models::ThemeMode::light;
  props.textScale.enable = false;
  theme->setState(props);
  EXPECT_EQ(root->kitRoot().theme()->colorScheme().brightness, brisel::Brightness::light);

  // The system mode follows the platform's brightness (the application palette) both ways;
  // the dark theme is built only once it is wanted.
  const QPalette day = QApplication::palette();
  props.themeMode = models::ThemeMode::system;
  theme->setState(props);
  EXPECT_EQ(root->kitRoot().theme()->colorScheme().brightness, brisel::Brightness::light);
  QPalette night = day;
  night.setColor(QPalette::Window, QColor(0x1c, 0x1c, 0x1e));
  QApplication::setPalette(night);
  EXPECT_EQ(root->kitRoot().theme()->colorScheme().brightness, brisel::Brightness::dark);
  // The application state takes the platform's brightness after the next frame.
  for (auto& callback : std::exchange(afterFrame, {})) callback();
  EXPECT_EQ(container().read(providers::systemBrightnessProvider), providers::Brightness::dark);
  QApplication::setPalette(day);
  EXPECT_EQ(root->kitRoot().theme()->colorScheme().brightness, brisel::Brightness::light);
  for (auto& callback : std::exchange(afterFrame, {})) callback();
  EXPECT_EQ(container().read(providers::systemBrightnessProvider), providers::Brightness::light);
  const brisel::ThemeDataPtr light = root->kitRoot().theme();
  root.reset();
  EXPECT_NE(brisel::ThemeData::fallback(), light) << "the kit's own again";
}

TEST_F(ApplicationTest, FontsMadeWithoutAFamilyFallBackLikeTheTheme) {
  const QStringList platform = QFont().families();
  auto root = make();
  const std::optional<QStringList> fallback = root->kitRoot().theme()->fontFamilyFallback();
  ASSERT_TRUE(fallback && !fallback->isEmpty());
  const QStringList families = QFont().families();
  EXPECT_EQ(families.mid(0, platform.size()), platform) << "the platform's face first";
  EXPECT_EQ(families.mid(families.size() - fallback->size()), *fallback);
  root.reset();
  EXPECT_EQ(QFont().families(), platform) << "the platform's font again";
}

TEST_F(ApplicationTest, OnlyAPanelBuildHoldsItsContentInThePanelEnvironment) {
  for (const bool panel : {false, true}) {
    QWidget* environment = nullptr;
    auto root = std::make_unique<Application>(
        container(), ApplicationOptions{.panelEnabled = panel,
                                        .clock = &clock,
                                        .state = &state,
                                        .preferences = &preferences,
                                        .bootstrapRecord = &record,
                                        .panelEnvironment = [&](QWidget* content) {
                                          environment = new QWidget;
                                          content->setParent(environment);
                                          return environment;
                                        }});
    EXPECT_EQ(environment != nullptr, panel);
    if (panel) {
      EXPECT_TRUE(environment->isAncestorOf(root->home()));
    }
    EXPECT_TRUE(root->kitRoot().isAncestorOf(root->home()));
  }
}

TEST(ApplicationTitle, IsTheAppNameOfThePanelBuildElseVornix) {
  EXPECT_EQ(Application::title(true, "Brand"), "Brand");
  EXPECT_EQ(Application::title(false, "Brand"), "Vornix");
  EXPECT_EQ(Application::title(true, ""), "Vornix");
}

// Escape that nothing on the page took goes back one route, as the window's back key.
TEST_F(ApplicationTest, EscapeOnAPageGoesBackOneRoute) {
  auto root = make();
  root->resize(1000, 700);
  root->show();
  settle([&] { return bootstrapped == 1; });
  brisel::Navigator& navigator = root->kitRoot().navigator();
  const int home = navigator.depth();
  auto* page = new QWidget;
  navigator.push(page);
  settle([&] { return navigator.depth() == home + 1 && page->isVisible(); });
  QTest::keyClick(page, Qt::Key_Escape);
  settle([&] { return navigator.depth() == home; });
  EXPECT_EQ(navigator.depth(), home);
}

}  // namespace
}  // namespace korvel::shell
