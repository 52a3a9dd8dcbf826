// The port form opened from the port row, driven with real clicks and keys: the check of one
// field, messages that follow every key, saving refused while any message stands, the single
// update of a valid save, the confirmed reset, and a port change reaching the stand-in core
// as a new set-up of the configuration.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/routes/navigator_key.h"
#include "korvel_app/common/debounce.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/models/yaml_read.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/config_roads.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/config_item.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/components/tests/standin_app_test.h"
#include "korvel_app/screens/settings/general/port_form.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::screens {
namespace port_form_test {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using Field = PortFormField;

constexpr Field kAllFields[] = {Field::mixed, Field::http, Field::socks, Field::redir, Field::tproxy};

void settleFor(std::chrono::milliseconds time = 30ms) { processEventsUntil([] { return false; }, time); }

// Replaces a field's text as a user would: select all, delete, type.
void typeInto(PortForm* form, Field which, const QString& text) {
  QLineEdit* editor = form->field(which)->editor();
  editor->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_Delete);
  QTest::keyClicks(editor, text);
}

std::vector<QString> textsOf(PortForm* form) {
  std::vector<QString> texts;
  for (Field which : kAllFields) texts.push_back(form->field(which)->text());
  return texts;
}

// Opens the form as the user does: a click on the port row.
PortForm* openFromRow(brisel::BriselApp& root, PortItem* item) {
  clickWhereUserWould(item->row());
  PortForm* form = nullptr;
  processEventsUntil([&] { return (form = brisel::childOfType<PortForm>(&root)) && form->isVisible(); }, 5s);
  settleFor(100ms);
  return form;
}

// The texts the port row shows.
std::vector<QString> rowTexts(PortItem* item) {
  std::vector<QString> texts;
  if (!item->row()) return texts;
  for (QWidget* widget : item->row()->findChildren<QWidget*>())
    if (auto* text = dynamic_cast<EmojiText*>(widget); text && text->isVisible()) texts.push_back(text->text());
  return texts;
}

bool closed(const QPointer<PortForm>& form) {
  return processEventsUntil([&] { return !form || !form->isVisible(); }, 5s);
}

// ---- the check of one field ----

TEST(PortFieldCheck, RefusesWithTheFirstFailingRule) {
  const QString mixed = QStringLiteral("Mixed port");
  const QString socks = QStringLiteral("SOCKS port");
  const std::vector<QString> free{"0", "0", "0", "0"};
  struct Case {
    QString label;
    bool zeroAllowed;
    QString text;
    std::vector<QString> others;
    std::optional<QString> message;
  };
  const Case cases[] = {
      {mixed, false, "", free, "Mixed port cannot be empty"},
      {mixed, false, "   ", free, "Mixed port cannot be empty"},
      {mixed, false, "78a0", free, "Mixed port must be a number"},
      {mixed, false, "0", free, "Mixed port must be between 1024 and 49151"},
      {mixed, false, "1023", free, "Mixed port must be between 1024 and 49151"},
      {mixed, false, "1024", free, std::nullopt},
      {mixed, false, " 8080 ", free, std::nullopt},
      {mixed, false, "49151", free, std::nullopt},
      {mixed, false, "49152", free, "Mixed port must be between 1024 and 49151"},
      {mixed, false, "9999999999", free, "Mixed port must be between 1024 and 49151"},
      // Off is off: any number of listeners may be at 0.
      {socks, true, "0", {"7890", "0", "0", "0"}, std::nullopt},
      {socks, true, "80", free, "SOCKS port must be between 1024 and 49151"},
      // The range is told before the clash.
      {mixed, false, "80", {"80", "0", "0", "0"}, "Mixed port must be between 1024 and 49151"},
      {socks, true, "7890", {"7890", "0", "0", "0"}, "Please enter a different port"},
      {socks, true, "7890", {" 7890 ", "0", "0", "0"}, "Please enter a different port"},
      // Another field that holds no number clashes with nothing.
      {socks, true, "7890", {"", "abc", "0", "7891"}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(portFieldError(c.label, c.zeroAllowed, c.text, c.others), c.message)
        << c.label.toStdString() << " '" << c.text.toStdString() << "'";
}

// ---- the form ----

// Declared first so that it outlives the root and everything shown on it.
struct PortFormState {
  container::ProviderContainer container;
};

class PortFormTest : public PortFormState, public KitRootTest {
 protected:
  void SetUp() override {
    KitRootTest::SetUp();
    setPorts({7890, 0, 1080, 0, 0});
    item = new PortItem(container);
    item->setParent(root.home());
    item->setGeometry(0, 0, 600, 56);
    item->show();
    _updates = container.listen(providers::patchClashConfigProvider, [this](const models::PatchClashConfig&) { ++updates; });
    settleFor();
  }
  void TearDown() override {
    _updates.cancel();
    KitRootTest::TearDown();
  }

  void setPorts(std::array<std::int64_t, 5> ports) {
    container.read(providers::patchClashConfigProvider.notifier())->updateState([&](models::PatchClashConfig p) {
      p.mixedPort = ports[0];
      p.port = ports[1];
      p.socksPort = ports[2];
      p.redirPort = ports[3];
      p.tproxyPort = ports[4];
      return p;
    });
  }
  std::array<std::int64_t, 5> storedPorts() {
    const models::PatchClashConfig p = container.read(providers::patchClashConfigProvider);
    return {p.mixedPort, p.port, p.socksPort, p.redirPort, p.tproxyPort};
  }
  static std::optional<QString> banner(PortForm* form) { return form->page()->errorBanner()->message(); }

  PortFormRegistration registration{container};
  PortItem* item = nullptr;
  int updates = 0;

 private:
  Subscription _updates;
};

TEST_F(PortFormTest, OpensOnTheStoredPortsAndMarksBothFieldsOfAClash) {
  PortForm* form = openFromRow(root, item);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(textsOf(form), (std::vector<QString>{"7890", "0", "1080", "0", "0"}));
  EXPECT_EQ(banner(form), std::nullopt);

  typeInto(form, Field::socks, QStringLiteral("7890"));
  for (Field which : {Field::mixed, Field::socks}) {
    EXPECT_EQ(form->messageOf(which), QStringLiteral("Please enter a different port"));
    EXPECT_TRUE(form->row(which)->hasError());
  }
  EXPECT_FALSE(form->row(Field::http)->hasError()) << "two listeners at 0 do not clash";
  EXPECT_EQ(banner(form), QStringLiteral("Please enter a different port")) << "the same message is listed once";

  // Each key brings every message up to date; a second message joins the list.
  typeInto(form, Field::redir, QStringLiteral("80"));
  EXPECT_TRUE(form->row(Field::redir)->hasError());
  EXPECT_EQ(banner(form), QStringLiteral("Please enter a different port") + QChar(QChar::LineSeparator) +
                              QStringLiteral("Redir port must be between 1024 and 49151"));
  // Letters never reach the field.
  typeInto(form, Field::tproxy, QStringLiteral("ab"));
  EXPECT_EQ(form->field(Field::tproxy)->text(), QString());
  EXPECT_EQ(form->messageOf(Field::tproxy), QStringLiteral("TProxy port cannot be empty"));
  // Nor an eleventh digit.
  typeInto(form, Field::http, QStringLiteral("12345678901"));
  EXPECT_EQ(form->field(Field::http)->text(), QStringLiteral("1234567890"));
  EXPECT_EQ(form->messageOf(Field::http), QStringLiteral("Port must be between 1024 and 49151"));
  typeInto(form, Field::http, QStringLiteral("0"));

  // Saving is refused while any message stands: nothing is stored, the form stays.
  clickWhereUserWould(form->page()->submitButton());
  settleFor(100ms);
  EXPECT_EQ(updates, 0);
  EXPECT_EQ(storedPorts(), (std::array<std::int64_t, 5>{7890, 0, 1080, 0, 0}));
  ASSERT_TRUE(form->isVisible());

  typeInto(form, Field::socks, QStringLiteral("7891"));
  typeInto(form, Field::redir, QStringLiteral("0"));
  typeInto(form, Field::tproxy, QStringLiteral("0"));
  EXPECT_EQ(banner(form), std::nullopt);
  for (Field which : kAllFields) EXPECT_FALSE(form->row(which)->hasError());
}

TEST_F(PortFormTest, AValidSaveStoresAllFivePortsInOneUpdateAndCloses) {
  QPointer<PortForm> form = openFromRow(root, item);
  ASSERT_TRUE(form);
  typeInto(form, Field::mixed, QStringLiteral("1024"));
  typeInto(form, Field::http, QStringLiteral("49151"));
  typeInto(form, Field::socks, QStringLiteral("0"));
  typeInto(form, Field::redir, QStringLiteral("7892"));
  // Return goes on to the next field; on the last one it saves.
  QTest::keyClick(form->field(Field::redir)->editor(), Qt::Key_Return);
  EXPECT_TRUE(form->field(Field::tproxy)->editor()->hasFocus());
  EXPECT_EQ(updates, 0);
  // The field taken over by the keyboard has its text selected: typing replaces it.
  QTest::keyClicks(form->field(Field::tproxy)->editor(), QStringLiteral("7893"));
  EXPECT_EQ(form->field(Field::tproxy)->text(), QStringLiteral("7893"));
  QTest::keyClick(form->field(Field::tproxy)->editor(), Qt::Key_Return);
  ASSERT_TRUE(closed(form));
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(storedPorts(), (std::array<std::int64_t, 5>{1024, 49151, 0, 7892, 7893}));
  EXPECT_TRUE(processEventsUntil([&] { return rowTexts(item) == std::vector<QString>{"Port", "1024"}; }, 5s));
}

TEST_F(PortFormTest, AResetAsksFirstAndThenStoresTheFreshInstallPorts) {
  setPorts({20000, 8080, 1080, 7892, 7893});
  QPointer<PortForm> form = openFromRow(root, item);
  ASSERT_TRUE(form);
  // What was typed is not what the reset stores.
  typeInto(form, Field::mixed, QStringLiteral("30000"));
  updates = 0;

  clickWhereUserWould(form->resetRow());
  EXPECT_EQ(question(), QStringLiteral("Are you sure you want to reset?"));
  answer(QStringLiteral("Cancel"));
  settleFor(100ms);
  EXPECT_EQ(updates, 0);
  ASSERT_TRUE(form && form->isVisible());

  clickWhereUserWould(form->resetRow());
  EXPECT_EQ(question(), QStringLiteral("Are you sure you want to reset?"));
  answer(QStringLiteral("Reset"));
  ASSERT_TRUE(closed(form));
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(storedPorts(), (std::array<std::int64_t, 5>{7890, 0, 0, 0, 0}));

  PortForm* again = openFromRow(root, item);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(textsOf(again), (std::vector<QString>{"7890", "0", "0", "0", "0"}));
}

// ---- the road to the core ----

class PortFormStandInTest : public database::testing::DbTest {
 protected:
  void SetUp() override {
    _wasReduced = brisel::FrameClock::instance().reducedMotion();
    brisel::FrameClock::instance().setReducedMotion(true);
    standIn.open();
    standIn.start();
    if (HasFatalFailure()) return;
    standIn.init();

    state.setPackageInfo({.appName = "Korvel", .version = "1.0.0"});
    state.setErrorPresenter([this](const providers::ErrorNotice& notice) { banners.push_back(notice.message); });
    auto environment = std::make_shared<providers::ActionEnvironment>(*providers::processActionEnvironment());
    environment->state = &state;
    environment->debouncer = &debouncer;
    environment->dataDir = [this] { return standIn.home.path(); };
    state.setContainer(providers::createAppContainer(
        providers::makeInitialAppState(14, providers::Brightness::light), models::defaultConfig(),
        {providers::databaseBindingProvider.overrideWithBuild(
             [this](container::Ref) { return providers::DatabaseBinding{.db = &db()}; }),
         providers::coreHandlerProvider.overrideWithBuild(
             [handler = recorder](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return handler; }),
         providers::actionEnvironmentProvider.overrideWithBuild(
             [environment](container::Ref) -> std::shared_ptr<const providers::ActionEnvironment> { return environment; })},
        &clock));
    // The settings stay as they are changed, as the application's saving keeps them.
    _keepSettings = state.container().listen(providers::configProvider, [](const models::Config&) {});
    registration = std::make_unique<PortFormRegistration>(state.container());

    root = std::make_unique<brisel::BriselApp>(nullptr, nullptr);
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(1000, 720);
    root->setHome(new QWidget);
    root->show();
    QApplication::setActiveWindow(root.get());
  }
  void TearDown() override {
    root.reset();
    _keepSettings.cancel();
    registration.reset();
    roads.reset();
    standIn.close();
    brisel::FrameClock::instance().setReducedMotion(_wasReduced);
  }

  container::ProviderContainer& container() { return state.container(); }
  std::size_t calls(core::CoreMethod method) const {
    return std::size_t(std::count_if(recorder->calls.begin(), recorder->calls.end(),
                                     [method](const auto& call) { return call.first == method; }));
  }

  // A custom profile, stored and current: its whole configuration is the application's.
  void makeCustomProfileCurrent(std::int64_t id) {
    await(insertProfile(id, models::ProfileType::custom));
    ASSERT_TRUE(processEventsUntil(
        [&] {
          for (const auto& p : container().read(providers::profilesProvider))
            if (p.id == id) return true;
          return false;
        },
        korvel::testing::kSafetyTimeout));
    container().read(providers::currentProfileIdProvider.notifier())->setValue(id);
  }

  // A port of the configuration the core was last set up with (a custom profile's whole
  // document is the written file); -1 when there is none.
  std::int64_t appliedPort(const char* key) {
    QFile file(QDir(standIn.home.path()).filePath(QStringLiteral("config.yaml")));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const std::string bytes = file.readAll().toStdString();
    const Json document = models::readYaml(bytes);
    return document.is_object() ? document.value(key, std::int64_t(-1)) : -1;
  }

  korvel::testing::ManualClock clock;
  common::Debouncer debouncer{clock};
  core::testing::StandInCore standIn;
  std::shared_ptr<StandInCallRecorder> recorder = std::make_shared<StandInCallRecorder>(standIn.handler);
  std::vector<std::string> banners;
  providers::GlobalState state;
  std::unique_ptr<providers::CoreConfigRoads> roads;
  std::unique_ptr<PortFormRegistration> registration;
  std::unique_ptr<brisel::BriselApp> root;

 private:
  bool _wasReduced = false;
  Subscription _keepSettings;
};

TEST_F(PortFormStandInTest, ASavedPortChangeSetsTheCoreUpAgainRatherThanUpdatingIt) {
  makeCustomProfileCurrent(3);
  if (HasFatalFailure()) return;
  // The core runs the configuration of the start.
  ASSERT_TRUE(runUntilComplete(container().read(providers::setupActionProvider.notifier())->applyProfile({.force = true})));
  ASSERT_EQ(calls(core::CoreMethod::configSetup), 1u) << (banners.empty() ? "" : banners.front());
  ASSERT_EQ(appliedPort("socks-port"), 0);
  // From now on the changes of the state travel to the core, as in the application.
  roads = std::make_unique<providers::CoreConfigRoads>(container(), debouncer,
                                                        providers::CoreConfigRoads::setupActions(container()));
  clock.advance(10s);
  settleFor(100ms);
  recorder->calls.clear();

  auto* item = new PortItem(container());
  item->setParent(root->home());
  item->setGeometry(0, 0, 600, 56);
  item->show();
  settleFor();
  QPointer<PortForm> form = openFromRow(*root, item);
  ASSERT_TRUE(form);
  typeInto(form, Field::socks, QStringLiteral("7891"));
  typeInto(form, Field::http, QStringLiteral("7892"));
  clickWhereUserWould(form->page()->submitButton());
  ASSERT_TRUE(closed(form));

  // The re-apply waits at least two seconds after the last change.
  ASSERT_TRUE(processEventsUntil(
      [&] {
        clock.advance(500ms);
        return calls(core::CoreMethod::configSetup) == 1u && state.appliedConfigMd5.has_value();
      },
      20s))
      << "no new set-up reached the core; calls " << recorder->calls.size()
      << (banners.empty() ? "" : ", banner: " + banners.front());
  // Long enough for a live update, had the save scheduled one.
  clock.advance(10s);
  settleFor(100ms);

  EXPECT_TRUE(banners.empty()) << banners.front();
  EXPECT_EQ(calls(core::CoreMethod::configSetup), 1u);
  EXPECT_EQ(calls(core::CoreMethod::configUpdate), 0u);
  EXPECT_EQ(appliedPort("socks-port"), 7891);
  EXPECT_EQ(appliedPort("port"), 7892);
}

}  // namespace port_form_test
}  // namespace korvel::screens
