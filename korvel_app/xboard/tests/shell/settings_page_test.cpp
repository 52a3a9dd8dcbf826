// The settings page, embedded in the wide shell and pushed as a page of its own: its sections,
// every row clicked with the mouse opening its view, and the crash-report row over a
// preference whose store, reporter and restart flag the test sets.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "brisel_ui/controls/switch.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/models/config.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/services/sentry_bootstrap.h"
#include "korvel_app/xboard/shell/xb_settings_page.h"
#include "korvel_app/xboard/tests/services/recording_transport.h"
#include "korvel_app/xboard/tests/services/sentry_preference_stand_ins.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_snack_bar.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"
#include "platform/prefs/prefs_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard {
namespace {

using container::ProviderContainer;
using korvel::testing::processEventsUntil;
using Result = SentryReportingChangeResult;
using Target = XbSettingsTarget;

constexpr Target kTargets[] = {Target::requests, Target::connections, Target::resources, Target::theme,
                               Target::backup,   Target::general,     Target::advanced};

// The labels of a row, top to bottom: its title, its subtitle, and a trailing text if any.
using Texts = std::vector<std::string>;
Texts rowTexts(QWidget* row) {
  Texts texts;
  if (!row) return texts;
  // XbLabel has no meta-object of its own: findChildren<XbLabel*> would match any widget.
  for (QWidget* child : row->findChildren<QWidget*>())
    if (auto* label = dynamic_cast<XbLabel*>(child)) texts.push_back(label->text().toStdString());
  return texts;
}
Texts sectionsOf(const XbSettingsPage& page) {
  Texts texts;
  for (const QString& title : page.sections()) texts.push_back(title.toStdString());
  return texts;
}

// A window with the kit theme of a brightness, the panel theme, and a navigator whose first
// page holds the settings page (embedded) or nothing (the page is pushed). The preference's
// store, DSN, reporter and restart flag are the test's.
class SettingsPageTest : public ::testing::Test, protected testing::SentryPreferenceStandIns {
 protected:
  void SetUp() override {
    SentryBootstrap::resetForTesting();
    frames.frames.setReducedMotion(true);
  }
  void TearDown() override {
    page = nullptr;
    window.reset();
    c.reset();
    SentryBootstrap::resetForTesting();
  }

  // The page in a window `width` wide; `pushed`: pushed over an empty first page.
  void show(int width, bool embedded, std::vector<container::Override> extra = {}) {
    if (!c) {
      std::vector<container::Override> all = extra.empty() ? overrides() : std::move(extra);
      c = std::make_unique<ProviderContainer>(std::move(all), nullptr, &clock);
      keepTheme = c->listen(providers::themeSettingProvider, [](const auto&...) {});
    }
    window = std::make_unique<QWidget>();
    window->setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(window.get(), brisel::ThemeData::create({.brightness = brisel::Brightness::light}));
    XbSettingsPage::Props props{.container = c.get(), .embedded = embedded, .makeView = [this](Target target) {
                                  opened.push_back(target);
                                  auto* view = new QLabel(QString::number(int(target)));
                                  views.push_back(view);
                                  return view;
                                }};
    QWidget* home = embedded ? static_cast<QWidget*>(page = new XbSettingsPage(props)) : new QWidget;
    navigator = new brisel::Navigator(home);
    auto* theme = new XbBrandTheme(kXbDefaultBrand, navigator, window.get());
    window->resize(width, 800);
    theme->setGeometry(window->rect());
    window->show();
    if (!embedded) {
      page = new XbSettingsPage(props);
      pushed.emplace(pushXbPage(navigator->currentPage(), page, kXbDefaultBrand, false, pushes));
    }
    settle();
  }
  void settle() {
    for (int i = 0; i < 5; ++i) {
      async::drainMicrotasks();
      QCoreApplication::processEvents();
      frames.advance(std::chrono::milliseconds(32));
    }
  }
  // A click where the user would aim: the middle of the widget, as the window delivers it.
  void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    const QPoint at = widget->mapTo(window.get(), widget->rect().center());
    xbtest::clickAt(*window, at);
    settle();
  }
  void waitFor(const std::function<bool()>& done) {
    ASSERT_TRUE(processEventsUntil(
        [&] {
          async::drainMicrotasks();
          return done();
        },
        korvel::testing::kSafetyTimeout));
    settle();
  }
  SentryReportingPreference current() { return c->read(sentryReportingPreferenceProvider).requireValue(); }
  std::string snack() {
    XbSnackBarMessenger* messenger = XbSnackBarMessenger::of(page);
    return messenger ? messenger->message().toStdString() : std::string();
  }
  brisel::Switch* toggle() { return page->crashReportSwitch(); }

  xbtest::ManualFrames frames;
  korvel::testing::ManualClock clock;

  std::unique_ptr<ProviderContainer> c;
  Subscription keepTheme;
  std::unique_ptr<QWidget> window;
  brisel::Navigator* navigator = nullptr;
  XbSettingsPage* page = nullptr;
  XbPushRecord pushes{clock};
  std::optional<korvel::testing::TaskProbe<QVariant>> pushed;
  std::vector<Target> opened;
  std::vector<QWidget*> views;
};

TEST_F(SettingsPageTest, TheWideTabShowsMoreAboveSettingsAndThePushedNarrowPageDataBelowIt) {
  show(1280, true);
  EXPECT_TRUE(page->wide());
  EXPECT_FALSE(page->compact());
  EXPECT_EQ(sectionsOf(*page), (Texts{"更多", "设置", "隐私"}));
  EXPECT_EQ(rowTexts(page->row(Target::requests)), (Texts{"请求", "查看最近请求记录"}));
  EXPECT_EQ(rowTexts(page->row(Target::theme)), (Texts{"主题", "设置深色模式，调整色彩"}));
  EXPECT_EQ(page->row(Target::theme)->trailingKind(), XbListRow::Trailing::none);

  show(560, false);
  EXPECT_FALSE(page->wide());
  EXPECT_TRUE(page->compact());
  EXPECT_EQ(sectionsOf(*page), (Texts{"设置", "数据与诊断", "隐私"}));
  const struct {
    Target target;
    Texts texts;
  } compact[] = {
      {Target::requests, {"请求", "实时流量请求记录"}},
      {Target::connections, {"连接", "当前活动连接"}},
      {Target::resources, {"资源", "GEOIP / GEOSITE / MMDB / ASN 数据"}},
      {Target::theme, {"主题", "深浅色 / 主题色 / 字号", "跟随系统"}},
      {Target::backup, {"备份与恢复", "导出 / 导入应用数据"}},
      {Target::general, {"通用设置", "启动、连接及应用设置"}},
      {Target::advanced, {"进阶配置", "提供多样化配置"}},
  };
  for (const auto& row : compact) EXPECT_EQ(rowTexts(page->row(row.target)), row.texts) << int(row.target);
  EXPECT_EQ(page->row(Target::theme)->trailingKind(), XbListRow::Trailing::component);

  // The theme row follows the theme mode.
  c->read(providers::themeSettingProvider.notifier())->updateState([](models::ThemeProps props) {
    props.themeMode = models::ThemeMode::dark;
    return props;
  });
  settle();
  EXPECT_EQ(rowTexts(page->row(Target::theme)).back(), "深色");

  // Widening the window past 600 turns the pushed page wide.
  window->resize(700, 800);
  brisel::childOfType<XbBrandTheme>(window.get())->setGeometry(window->rect());
  settle();
  EXPECT_FALSE(page->compact());
  EXPECT_EQ(sectionsOf(*page).front(), "更多");
}

TEST_F(SettingsPageTest, EveryRowOpensItsViewOnTheNavigatorEmbeddedAndPushed) {
  for (const auto& [width, embedded] : {std::pair{1280, true}, std::pair{560, false}}) {
    SCOPED_TRACE(embedded ? "embedded" : "pushed");
    opened.clear();
    views.clear();
    show(width, embedded);
    const int depth = navigator->depth();
    for (const Target target : kTargets) {
      click(page->row(target));
      ASSERT_EQ(opened.size(), views.size());
      ASSERT_FALSE(opened.empty());
      EXPECT_EQ(opened.back(), target);
      EXPECT_EQ(navigator->depth(), depth + 1);
      EXPECT_EQ(navigator->currentPage(), views.back());
      ASSERT_TRUE(navigator->pop());
      settle();
      EXPECT_EQ(navigator->depth(), depth);
    }
    EXPECT_EQ(opened.size(), std::size(kTargets));
  }
}

TEST_F(SettingsPageTest, WithoutADsnTheRowSaysSoAndCannotBeSwitched) {
  configured = false;
  show(1280, true);
  EXPECT_EQ(page->crashReportSubtitle().toStdString(), "当前版本未配置崩溃信息上报");
  EXPECT_EQ(rowTexts(page->crashReportRow()),
            (Texts{"崩溃信息上报", "当前版本未配置崩溃信息上报"}));
  EXPECT_FALSE(toggle()->value());
  EXPECT_FALSE(toggle()->isEnabledSwitch());
  click(toggle());
  click(page->crashReportRow());
  EXPECT_TRUE(applied.empty());
  EXPECT_FALSE(store.contains(startup::kCrashReportingEnabledKey));
  EXPECT_TRUE(snack().empty());
}

// The subtitle for each state of the preference, first match first.
TEST_F(SettingsPageTest, TheSubtitleFollowsThePreference) {
  show(1280, true);
  const auto notifier = c->read(sentryReportingPreferenceProvider.notifier());
  const struct {
    SentryReportingPreference value;
    const char* subtitle;
    bool changeable;
  } cases[] = {
      {{.enabled = true, .configured = true}, "发送原始错误与设备诊断信息，帮助排查故障；选择将在重启后保留", true},
      {{.enabled = true, .configured = true, .saving = true}, "正在保存设置…", false},
      {{.enabled = false, .configured = true, .syncFailed = true}, "偏好已保存，当前状态同步失败；点击重试或重启应用",
       true},
      {{.enabled = false, .configured = true, .syncFailed = true, .restartRequired = true},
       "偏好已保存，重启应用后生效；请完全退出后重新打开应用", false},
      {{.enabled = true, .configured = false, .restartRequired = true}, "当前版本未配置崩溃信息上报", false},
  };
  for (const auto& row : cases) {
    notifier->setState(container::AsyncValue<SentryReportingPreference>::data(row.value));
    settle();
    EXPECT_EQ(page->crashReportSubtitle().toStdString(), row.subtitle);
    EXPECT_EQ(toggle()->isEnabledSwitch(), row.changeable) << row.subtitle;
    EXPECT_EQ(toggle()->value(), row.value.enabled && row.value.configured) << row.subtitle;
  }
}

TEST_F(SettingsPageTest, FlippingTheSwitchStoresAppliesAndTellsFor4Seconds) {
  show(560, false);
  EXPECT_TRUE(toggle()->value());
  click(toggle());
  waitFor([&] { return !snack().empty(); });
  EXPECT_EQ(snack(), "已关闭崩溃信息上报");
  EXPECT_EQ(store.getBool(startup::kCrashReportingEnabledKey), false);
  EXPECT_EQ(applied, std::vector<bool>{true});
  EXPECT_FALSE(toggle()->value());
  // Tapping the row flips it back.
  click(page->crashReportRow());
  waitFor([&] { return snack() == "已开启崩溃信息上报"; });
  EXPECT_EQ(store.getBool(startup::kCrashReportingEnabledKey), true);
  clock.advance(std::chrono::milliseconds(3999));
  EXPECT_FALSE(snack().empty());
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(snack().empty());
}

TEST_F(SettingsPageTest, ARefusingStoreKeepsThePreviousStateAndSaysSaveFailed) {
  show(1280, true);
  storeMissing = true;
  click(toggle());
  waitFor([&] { return !snack().empty(); });
  EXPECT_EQ(snack(), "设置保存失败，请重试");
  EXPECT_EQ(current(), (SentryReportingPreference{.enabled = true, .configured = true}));
  EXPECT_TRUE(toggle()->value());
  EXPECT_TRUE(toggle()->isEnabledSwitch());
  EXPECT_TRUE(applied.empty());
}

TEST_F(SettingsPageTest, WhileSavingTheSwitchIsLockedAChangeIsBusyAndNothingIsTold) {
  show(1280, true);
  holdApply.emplace();
  click(toggle());
  EXPECT_EQ(page->crashReportSubtitle().toStdString(), "正在保存设置…");
  EXPECT_FALSE(toggle()->isEnabledSwitch());
  EXPECT_TRUE(toggle()->value()) << "the old value shows until it is stored";
  // Neither a click on the switch nor one on the row reaches the store; a direct call is busy.
  click(toggle());
  click(page->crashReportRow());
  EXPECT_EQ(applied.size(), 1u);
  korvel::testing::TaskProbe<Result> direct(c->read(sentryReportingPreferenceProvider.notifier())->setEnabled(true));
  async::drainMicrotasks();
  ASSERT_TRUE(direct.done());
  EXPECT_EQ(direct.get(), Result::busy);
  EXPECT_TRUE(snack().empty());
  holdApply->complete();
  waitFor([&] { return !snack().empty(); });
  EXPECT_EQ(snack(), "已关闭崩溃信息上报");
}

TEST_F(SettingsPageTest, AFailedSyncIsRetriedWithTheSavedChoiceByATapOnTheRow) {
  show(1280, true);
  applyError = std::make_exception_ptr(std::runtime_error("client busy"));
  click(toggle());
  waitFor([&] { return !snack().empty(); });
  EXPECT_EQ(snack(), "偏好已保存，当前状态同步失败，请重试或重启应用");
  EXPECT_EQ(page->crashReportSubtitle().toStdString(), "偏好已保存，当前状态同步失败；点击重试或重启应用");
  EXPECT_FALSE(toggle()->value());
  applyError = nullptr;
  click(page->crashReportRow());
  waitFor([&] { return snack() == "已关闭崩溃信息上报"; });
  EXPECT_EQ(applied, (std::vector<bool>{true, true})) << "the saved choice, not its opposite";
  EXPECT_FALSE(current().syncFailed);
  // The same choice again changes nothing and still reports success.
  korvel::testing::TaskProbe<Result> again(c->read(sentryReportingPreferenceProvider.notifier())->setEnabled(false));
  async::drainMicrotasks();
  ASSERT_TRUE(again.done());
  EXPECT_EQ(again.get(), Result::success);
  EXPECT_EQ(applied.size(), 2u);
}

TEST_F(SettingsPageTest, AfterALoadFailureATapReloadsAndAppliesTheLoadedChoice) {
  failRead = true;
  show(1280, true);
  EXPECT_EQ(page->crashReportSubtitle().toStdString(), "读取设置失败，点击重试");
  EXPECT_FALSE(toggle()->isEnabledSwitch());
  // A retry that fails again leaves the row as it is.
  click(page->crashReportRow());
  waitFor([&] { return page->crashReportSubtitle().toStdString() == "读取设置失败，点击重试"; });
  EXPECT_TRUE(applied.empty());
  failRead = false;
  ASSERT_TRUE(store.setBool(startup::kCrashReportingEnabledKey, true).ok());
  click(page->crashReportRow());
  waitFor([&] { return !snack().empty(); });
  EXPECT_EQ(snack(), "已开启崩溃信息上报");
  EXPECT_EQ(applied, std::vector<bool>{false}) << "forced: the same choice is applied again";
  EXPECT_TRUE(toggle()->isEnabledSwitch());
}

// The real switch of a configured build with a recording reporter: turning reporting off
// needs a restart, and so does turning it on again; the row then locks.
TEST_F(SettingsPageTest, WithAConfiguredReporterTwoFlipsBothAnswerRestartRequired) {
  SentryBootstrap::setTransportFactory([](const CrashClientOptions&) {
    return std::make_unique<testing::RecordingTransport>(std::make_shared<testing::Events>());
  });
  startup::XboardConfig config = startup::XboardConfig::placeholder();
  config.crashReportDsn = "https://public@crash.example/42";
  korvel::testing::runUntilComplete(
      SentryBootstrap::startEarly(config, []() -> QCoro::Task<bool> { co_return true; }, true));
  ASSERT_TRUE(SentryBootstrap::enabled());
  show(1280, true, {sentryReportingPreferenceStoreProvider.overrideWithBuild([this](container::Ref) {
                      return std::make_shared<const SentryReportingPreferenceStore>([this] { return &store; });
                    })});
  EXPECT_TRUE(toggle()->value());
  click(toggle());
  waitFor([&] { return !snack().empty(); });
  EXPECT_EQ(snack(), "偏好已保存，重启应用后生效");
  EXPECT_EQ(page->crashReportSubtitle().toStdString(), "偏好已保存，重启应用后生效；请完全退出后重新打开应用");
  EXPECT_FALSE(toggle()->isEnabledSwitch());
  EXPECT_FALSE(SentryBootstrap::enabled());
  korvel::testing::TaskProbe<Result> second(c->read(sentryReportingPreferenceProvider.notifier())->setEnabled(true));
  waitFor([&] { return second.done(); });
  EXPECT_EQ(second.get(), Result::restartRequired);
  EXPECT_EQ(store.getBool(startup::kCrashReportingEnabledKey), true) << "the next start takes the last choice";
  EXPECT_FALSE(SentryBootstrap::enabled());
  startup::XboardConfig::setCurrent(startup::XboardConfig::placeholder());
}

}  // namespace
}  // namespace korvel::xboard
