// The three account sheets typed into with real key events against the stand-in panel.

#include "korvel_app/xboard/widgets/xb_snack_bar.h"
#include "korvel_app/xboard/tests/standin/auth_sheets_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <stdexcept>

#include "brisel_ui/controls/common_button.h"
#include "korvel_app/common/preferences.h"
#include "korvel_app/xboard/sdk/secure_storage_token_storage.h"
#include "korvel_app/xboard/services/endpoint_race_controller.h"
#include "korvel_app/xboard/services/sentry_bootstrap.h"
#include "korvel_app/xboard/tests/services/recording_transport.h"
#include "platform/base/describe_error.h"
#include "platform/securestore/file_secure_store.h"
#include "platform/securestore/memory_secure_store.h"
#include "korvel_app/xboard/widgets/xb_auth_parts.h"
#include "platform/async/completer.h"

namespace korvel::xboard::sheettest {
namespace {

using outside::panel::Fault;

constexpr const char* kEmail = "ada@example.org";
constexpr const char* kPassword = "two words pass";

QJsonObject json(const std::string& body) { return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object(); }

class LoginSheetStandIn : public SheetsStandIn {
 protected:
  LoginSheet* openLogin() { return open<LoginSheet>(&showLoginSheet); }
  void fill(LoginSheet* sheet, const QString& email, const QString& password) {
    type(sheet->emailField(), email);
    type(sheet->passwordField(), password);
  }
};

TEST_F(LoginSheetStandIn, AnAddressIsSentTrimmedAndLowerCasedAndThePasswordAsTyped) {
  server->accounts().create(kEmail, kPassword);
  LoginSheet* sheet = openLogin();
  ASSERT_TRUE(sheet);
  fill(sheet, QStringLiteral("  Ada@Example.ORG "), QString::fromUtf8(kPassword));
  click(sheet->action());
  ASSERT_TRUE(waitFor([&] { return !anySheetOpen(); }));
  EXPECT_EQ(authState(), AuthState::authenticated);
  const QJsonObject sent = json(bodyOf(kLoginRoute));
  EXPECT_EQ(sent.value("email").toString(), QString::fromUtf8(kEmail));
  EXPECT_EQ(sent.value("password").toString(), QString::fromUtf8(kPassword));
}

TEST_F(LoginSheetStandIn, ADoubleClickStartsOneAttempt) {
  server->accounts().create(kEmail, kPassword);
  server->addFaults(kLoginRoute, {Fault::delayed(200ms)});
  LoginSheet* sheet = openLogin();
  fill(sheet, QString::fromUtf8(kEmail), QString::fromUtf8(kPassword));
  click(sheet->action());
  EXPECT_TRUE(sheet->submitting());
  EXPECT_EQ(sheet->action()->look(), XbGradientAction::Look::busy);
  click(sheet->action());
  ASSERT_TRUE(waitFor([&] { return !anySheetOpen(); }));
  EXPECT_EQ(sentTo(kLoginRoute), 1u);
  EXPECT_EQ(authState(), AuthState::authenticated);
}

TEST_F(LoginSheetStandIn, LocalRefusalsSendNothing) {
  struct Case {
    const char* email;
    const char* password;
    const char* message;
  };
  for (const Case& c : {Case{"", "whatever1", "请输入邮箱和密码"}, Case{"   ", "whatever1", "请输入邮箱和密码"},
                        Case{kEmail, "", "请输入邮箱和密码"}, Case{kEmail, "seven77", "密码至少需要 8 位"}}) {
    LoginSheet* sheet = openLogin();
    ASSERT_TRUE(sheet) << c.email;
    fill(sheet, QString::fromUtf8(c.email), QString::fromUtf8(c.password));
    click(sheet->action());
    ASSERT_TRUE(waitFor([&] { return !sheet->submitting() && sheet->message(); })) << c.password;
    EXPECT_EQ(sheet->scaffold()->error(), QString::fromUtf8(c.message)) << c.password;
    EXPECT_FALSE(sheet->lineNotice());
    EXPECT_EQ(sentTo(kLoginRoute), 0u) << c.password;
    EXPECT_EQ(authState(), AuthState::unauthenticated);
    closeXbSheet(sheet);
    settle();
  }
}

TEST_F(LoginSheetStandIn, ALoginUnansweredFor15SecondsShowsTheBannerAndItsLateAnswerSignsNobodyIn) {
  server->accounts().create(kEmail, kPassword);
  server->addFaults(kLoginRoute, {Fault::delayed(400ms)});
  LoginSheet* sheet = openLogin();
  fill(sheet, QString::fromUtf8(kEmail), QString::fromUtf8(kPassword));
  click(sheet->action());
  ASSERT_TRUE(waitFor([&] { return sentTo(kLoginRoute) == 1; }));
  sheetClock.advance(LoginSheet::kLoginLimit);
  ASSERT_TRUE(waitFor([&] { return !sheet->submitting(); }));
  EXPECT_TRUE(sheet->lineNotice());
  EXPECT_EQ(sheet->message(), QStringLiteral("暂时无法连接登录服务，可重新检测线路。"));
  EXPECT_TRUE(sheet->banner()->isVisible());
  EXPECT_EQ(sheet->banner()->button()->text(), QStringLiteral("重新检测"));
  EXPECT_FALSE(sheet->scaffold()->error());
  EXPECT_EQ(authState(), AuthState::unauthenticated);
  // The panel answers late, with a token: nobody is signed in by it, and it leaves no session.
  QTest::qWait(700);
  settle();
  EXPECT_EQ(authState(), AuthState::unauthenticated);
  EXPECT_NE(sdk->sessionRevision().state, panelkit::AuthState::authenticated);
  EXPECT_TRUE(anySheetOpen());
}

// A failed login as its banner or error line shows it; the panel answers the same way to every try.
struct LoginFailure {
  const char* name;
  Fault fault;
  bool lineNotice;
  const char* message;
};

class LoginFailures : public LoginSheetStandIn, public ::testing::WithParamInterface<LoginFailure> {};

TEST_P(LoginFailures, AreShownByKindAndKeepTheInputs) {
  const LoginFailure& c = GetParam();
  server->accounts().create(kEmail, kPassword);
  server->addFaults(kLoginRoute, std::vector<Fault>(8, c.fault));
  LoginSheet* sheet = openLogin();
  ASSERT_TRUE(sheet);
  fill(sheet, QString::fromUtf8(kEmail), QString::fromUtf8(kPassword));
  click(sheet->action());
  // The library's own waits between tries pass at once.
  ASSERT_TRUE(waitFor([&] {
    if (clock.pendingTimerCount() > 0) clock.advance(5s);
    return !sheet->submitting() && sheet->message();
  }));
  EXPECT_EQ(sheet->lineNotice(), c.lineNotice);
  EXPECT_EQ(sheet->message(), QString::fromUtf8(c.message));
  EXPECT_EQ(sheet->scaffold()->error().has_value(), !c.lineNotice);
  EXPECT_EQ(sheet->banner()->isVisible(), c.lineNotice);
  EXPECT_EQ(sheet->passwordField()->text(), QString::fromUtf8(kPassword));
  EXPECT_EQ(sheet->emailField()->text(), QString::fromUtf8(kEmail));
  EXPECT_EQ(authState(), AuthState::unauthenticated);
}

INSTANTIATE_TEST_SUITE_P(
    LoginSheet, LoginFailures,
    ::testing::Values(
        LoginFailure{"Refused", Fault::rejected(QStringLiteral("Incorrect email or password")), false, "邮箱或密码错误"},
        LoginFailure{"ServerDown", Fault::serverStatus(502), true, "暂时无法连接登录服务，可重新检测线路。"},
        LoginFailure{"RateLimited", Fault::rateLimited(3), false, "请求过于频繁，请 3 分钟后重试"},
        LoginFailure{"Banned", Fault::rejected(QStringLiteral("该账户已被停止使用")), false, "账号已被封禁，请联系客服"},
        LoginFailure{"HtmlPage", Fault::htmlPage(), true, "暂时无法连接登录服务，可重新检测线路。"},
        LoginFailure{"Invalid", Fault::invalid(QJsonObject{{"email", QJsonArray{QStringLiteral("The given data was invalid.")}}}),
                     false, "请检查输入项"},
        LoginFailure{"Unmatched", Fault::rejected(QStringLiteral("Something odd happened")), false, "Something odd happened"}),
    [](const ::testing::TestParamInfo<LoginFailure>& info) { return std::string(info.param.name); });

TEST_F(LoginSheetStandIn, ARecheckWithoutARaceControllerFindsNoneAtOnceAndTypingInvalidatesASuccess) {
  LoginSheet* sheet = openLogin();
  sheet->showBannerState(QStringLiteral("暂时无法连接登录服务，可重新检测线路。"), false, false);
  settle();
  click(sheet->banner()->button());
  EXPECT_FALSE(sheet->checking());
  EXPECT_EQ(sheet->message(), QStringLiteral("暂未找到可用线路，请稍后重试或向客服反馈。"));
  EXPECT_FALSE(sheet->checkSucceeded());

  // A banner that reports success turns stale with the next keystroke.
  container->read(networkRecoveryProvider.notifier())->bump();
  QCoreApplication::processEvents();
  EXPECT_TRUE(sheet->checkSucceeded());
  EXPECT_EQ(sheet->message(), QStringLiteral("网络已恢复，请重新登录。"));
  type(sheet->emailField(), QStringLiteral("a"));
  EXPECT_FALSE(sheet->checkSucceeded());
  EXPECT_TRUE(sheet->lineNotice());
  EXPECT_EQ(sheet->message(), QStringLiteral("账号或连接状态已变化，请重新检测线路。"));
}

TEST_F(LoginSheetStandIn, TypingDuringARecheckStopsItAndItsLateResultIsIgnored) {
  // A controller whose line probes answer only when the test lets them.
  korvel::testing::ManualClock raceClock;
  auto gate = std::make_shared<async::Completer<void>>();
  auto controller = std::make_shared<EndpointRaceController>(
      EndpointRaceHooks{}, EndpointRaceSettings{.clock = &raceClock, .probe = [gate](std::string, http::CancelToken) -> QCoro::Task<bool> {
                                                  co_await gate->future();
                                                  co_return true;
                                                }});
  controller->setEndpoints({BootstrapEndpoint{.url = "https://a.example.test"}}, {});
  container->read(injectedRaceControllerProvider.notifier())->set(controller);
  LoginSheet* sheet = openLogin();
  sheet->showBannerState(QStringLiteral("暂时无法连接登录服务，可重新检测线路。"), false, false);
  settle();
  click(sheet->banner()->button());
  ASSERT_TRUE(sheet->checking());
  EXPECT_EQ(sheet->message(), QStringLiteral("正在检测可用线路，请稍候…"));
  EXPECT_EQ(sheet->banner()->button()->text(), QStringLiteral("检测中…"));
  EXPECT_FALSE(sheet->banner()->button()->isEnabled());
  EXPECT_EQ(sheet->action()->look(), XbGradientAction::Look::disabled);

  type(sheet->emailField(), QStringLiteral("x"));
  EXPECT_FALSE(sheet->checking());
  EXPECT_EQ(sheet->message(), QStringLiteral("账号或连接状态已变化，请重新检测线路。"));
  // The line answers after all: the stale check changes nothing.
  gate->complete();
  raceClock.advance(0ms);
  settle();
  EXPECT_FALSE(sheet->checkSucceeded());
  EXPECT_EQ(sheet->message(), QStringLiteral("账号或连接状态已变化，请重新检测线路。"));

  // A check left alone reports the line it found, in the success tint.
  click(sheet->banner()->button());
  ASSERT_TRUE(waitFor([&] {
    raceClock.advance(0ms);
    return !sheet->checking();
  }));
  EXPECT_TRUE(sheet->checkSucceeded());
  EXPECT_TRUE(sheet->banner()->succeeded());
  EXPECT_EQ(sheet->message(), QStringLiteral("线路已更新，请重新登录。"));
}

TEST_F(LoginSheetStandIn, ARecheckOvertakenByAnotherSaysTheStateChanged) {
  korvel::testing::ManualClock raceClock;
  auto gate = std::make_shared<async::Completer<void>>();
  auto controller = std::make_shared<EndpointRaceController>(
      EndpointRaceHooks{}, EndpointRaceSettings{.clock = &raceClock, .probe = [gate](std::string, http::CancelToken) -> QCoro::Task<bool> {
                                                  co_await gate->future();
                                                  co_return true;
                                                }});
  controller->setEndpoints({BootstrapEndpoint{.url = "https://a.example.test"}}, {});
  container->read(injectedRaceControllerProvider.notifier())->set(controller);
  // Another part of the application is rechecking already.
  auto elsewhere = controller->recheck([] { return true; });
  LoginSheet* sheet = openLogin();
  sheet->showBannerState(QStringLiteral("暂时无法连接登录服务，可重新检测线路。"), false, false);
  settle();
  click(sheet->banner()->button());
  settle();
  EXPECT_FALSE(sheet->checking());
  EXPECT_TRUE(sheet->lineNotice());
  EXPECT_FALSE(sheet->checkSucceeded());
  EXPECT_EQ(sheet->message(), QStringLiteral("连接状态已变化，请重新检测线路。"));
  gate->complete();
  raceClock.advance(0ms);
  settle();
}

TEST_F(LoginSheetStandIn, WithoutANetworkInterfaceNothingIsSent) {
  container->read(interfaceUnavailableProvider.notifier())->set(true);
  LoginSheet* sheet = openLogin();
  EXPECT_TRUE(sheet->offlineLine()->isVisible());
  fill(sheet, QString::fromUtf8(kEmail), QString::fromUtf8(kPassword));
  click(sheet->action());
  EXPECT_TRUE(sheet->lineNotice());
  EXPECT_EQ(sheet->message(), QStringLiteral("未检测到网络连接，请连接网络后重新登录。"));
  EXPECT_EQ(sentTo(kLoginRoute), 0u);
}

TEST_F(LoginSheetStandIn, BeforeTheBootstrapTheButtonWaits) {
  container->read(bootstrapReadyProvider.notifier())->set(false);
  LoginSheet* sheet = openLogin();
  EXPECT_EQ(sheet->action()->props().label, QStringLiteral("准备中…"));
  EXPECT_EQ(sheet->action()->look(), XbGradientAction::Look::disabled);
  container->read(bootstrapReadyProvider.notifier())->set(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(sheet->action()->props().label, QStringLiteral("登录"));
  EXPECT_EQ(sheet->action()->look(), XbGradientAction::Look::gradient);
}

TEST_F(LoginSheetStandIn, SheetsSwitchByTheirLinksButNotWhileALoginRuns) {
  server->accounts().create(kEmail, kPassword);
  server->addFaults(kLoginRoute, {Fault::delayed(300ms)});
  LoginSheet* sheet = openLogin();
  fill(sheet, QString::fromUtf8(kEmail), QString::fromUtf8(kPassword));
  click(sheet->action());
  ASSERT_TRUE(sheet->submitting());
  click(sheet->links()->buttons()[0]);
  settle();
  EXPECT_EQ(current<LoginSheet>(), sheet);
  EXPECT_FALSE(current<RegisterSheet>());
  ASSERT_TRUE(waitFor([&] { return !anySheetOpen(); }));

  // Signed out again, the links lead to registration and on to login.
  korvel::testing::runUntilComplete(session()->logout());
  sheet = openLogin();
  click(sheet->links()->buttons()[1]);
  settle();
  ForgotPwdSheet* reset = current<ForgotPwdSheet>();
  ASSERT_TRUE(reset);
  click(reset->links()->buttons()[0]);
  settle();
  EXPECT_FALSE(current<ForgotPwdSheet>());
  EXPECT_TRUE(current<LoginSheet>());
}

TEST_F(LoginSheetStandIn, WhenTheSuffixesCannotBeReadRegistrationTakesAnyCompleteAddress) {
  server->addFaults("GET /api/v1/guest/comm/config", std::vector<Fault>(8, Fault::serverStatus(502)));
  RegisterSheet* sheet = open<RegisterSheet>(&showRegisterSheet);
  ASSERT_TRUE(waitFor([&] {
    if (clock.pendingTimerCount() > 0) clock.advance(5s);
    return sheet->notLoadedHint()->isVisible();
  }));
  EXPECT_EQ(sheet->notLoadedHint()->text(), QStringLiteral("邮箱后缀暂未加载，请输入完整邮箱；网络恢复后会重新获取。"));
  EXPECT_FALSE(sheet->suffixHint()->isVisible());
  type(sheet->accountField(), QStringLiteral("Ada@Anywhere.example"));
  click(sheet->verifyField()->button());
  ASSERT_TRUE(waitFor([&] { return !server->accounts().mailbox().empty(); }));
  EXPECT_EQ(server->accounts().mailbox().back().email, QStringLiteral("ada@anywhere.example"));
}

class CodeSheetsStandIn : public SheetsStandIn {
 protected:
  void SetUp() override {
    start({.guest = {.emailVerify = true, .emailSuffixes = {"example.org", "mail.example.net"}}});
    korvel::testing::runUntilComplete(container->read(emailSuffixesProvider.future()));
  }
  QString lastCode() const { return server->accounts().mailbox().back().code; }
};

TEST_F(CodeSheetsStandIn, TheRegistrationSheetOffersTheStandInsSuffixes) {
  RegisterSheet* sheet = open<RegisterSheet>(&showRegisterSheet);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->suffixes(), (QStringList{QStringLiteral("example.org"), QStringLiteral("mail.example.net")}));
  ASSERT_TRUE(sheet->emailField()->chooser());
  EXPECT_EQ(sheet->emailField()->chooser()->chosen(), QStringLiteral("example.org"));
  EXPECT_TRUE(sheet->suffixHint()->isVisible());
  EXPECT_EQ(sheet->suffixHint()->text(), QStringLiteral("邮箱后缀由服务端提供，请从列表中选择"));
  EXPECT_FALSE(sheet->notLoadedHint()->isVisible());
}

TEST_F(CodeSheetsStandIn, ANewUserRegistersWithTheMailedCodeAndIsSignedIn) {
  RegisterSheet* sheet = open<RegisterSheet>(&showRegisterSheet);
  type(sheet->accountField(), QStringLiteral("Newbie"));
  click(sheet->verifyField()->button());
  ASSERT_TRUE(waitFor([&] { return !server->accounts().mailbox().empty(); }));
  EXPECT_EQ(sheet->cooldownSeconds(), 60);
  EXPECT_EQ(server->accounts().mailbox().back().email, QStringLiteral("newbie@example.org"));
  // A second press within the minute sends nothing.
  click(sheet->verifyField()->button());
  QCoreApplication::processEvents();
  EXPECT_EQ(sentTo(kCodeRoute), 1u);
  sheetClock.advance(1s);
  EXPECT_EQ(sheet->cooldownSeconds(), 59);

  type(sheet->codeField(), lastCode());
  type(sheet->passwordField(), QString::fromUtf8(kPassword));
  click(sheet->action());
  ASSERT_TRUE(waitFor([&] { return !anySheetOpen(); }));
  EXPECT_EQ(authState(), AuthState::authenticated);
  ASSERT_TRUE(server->accounts().find(QStringLiteral("newbie@example.org")));
  EXPECT_TRUE(server->accounts().checkPassword(QStringLiteral("newbie@example.org"), QString::fromUtf8(kPassword)));
  EXPECT_EQ(sentTo(kLoginRoute), 1u);
}

TEST_F(CodeSheetsStandIn, ASentCodeClearsTheEarlierErrorAndSaysItWasSent) {
  RegisterSheet* sheet = open<RegisterSheet>(&showRegisterSheet);
  // Pressed with no address: the rule of the addresses, and nothing sent.
  click(sheet->verifyField()->button());
  const QString rule = QStringLiteral("请输入有效邮箱，允许的后缀：@example.org、@mail.example.net");
  EXPECT_EQ(sheet->message(), rule);
  EXPECT_EQ(sheet->scaffold()->error(), rule);
  EXPECT_EQ(sentTo(kCodeRoute), 0u);

  type(sheet->accountField(), QStringLiteral("newbie"));
  click(sheet->verifyField()->button());
  ASSERT_TRUE(waitFor([&] { return !server->accounts().mailbox().empty() && !sheet->message(); }));
  EXPECT_FALSE(sheet->scaffold()->error());
  XbSnackBarMessenger* bar = XbSnackBarMessenger::of(sheet);
  ASSERT_TRUE(bar);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->message(), QStringLiteral("验证码已发送，请查收邮箱"));
  EXPECT_EQ(sheet->cooldownSeconds(), 60);
}

TEST_F(CodeSheetsStandIn, ARateLimitedSendKeepsTheCountdownAndAnotherFailureFreesTheButton) {
  RegisterSheet* sheet = open<RegisterSheet>(&showRegisterSheet);
  type(sheet->accountField(), QStringLiteral("grace"));
  struct Case {
    Fault fault;
    bool keepsWaiting;
  };
  const Case cases[] = {
      {Fault::rateLimited(2), true},
      {Fault::rejected(QStringLiteral("请稍后再试")), true},
      {Fault::rejected(QStringLiteral("Email already exists")), false},
      {Fault::invalid(QJsonObject{{"email", QJsonArray{QStringLiteral("The email must be a valid email address.")}}}), false},
      {Fault::json(200, QByteArray(R"({"status":"success","data":false})")), true},
  };
  sheet->showMessage(QStringLiteral("-"), false);
  for (const Case& c : cases) {
    server->addFaults(kCodeRoute, {c.fault});
    const std::size_t before = sentTo(kCodeRoute);
    // A free button: a failure before cancelled the wait, or the last wait ran out.
    sheetClock.advance(61s);
    QCoreApplication::processEvents();
    ASSERT_EQ(sheet->cooldownSeconds(), 0);
    click(sheet->verifyField()->button());
    ASSERT_TRUE(waitFor([&] { return sentTo(kCodeRoute) > before && sheet->message() != QStringLiteral("-"); }))
        << int(c.fault.kind);
    EXPECT_EQ(sheet->cooldownSeconds() > 0, c.keepsWaiting) << sheet->message()->toStdString();
    EXPECT_EQ(sheet->verifyField()->countdown() > 0, c.keepsWaiting);
    sheet->showMessage(QStringLiteral("-"), false);
  }
}

TEST_F(CodeSheetsStandIn, RegisteredButTheLoginFailedSaysSoAndStaysSignedOut) {
  RegisterSheet* sheet = open<RegisterSheet>(&showRegisterSheet);
  type(sheet->accountField(), QStringLiteral("late"));
  click(sheet->verifyField()->button());
  ASSERT_TRUE(waitFor([&] { return !server->accounts().mailbox().empty(); }));
  server->addFaults(kLoginRoute, {Fault::rejected(QStringLiteral("Incorrect email or password"))});
  type(sheet->codeField(), lastCode());
  type(sheet->passwordField(), QString::fromUtf8(kPassword));
  click(sheet->action());
  ASSERT_TRUE(waitFor([&] { return !sheet->submitting() && sheet->message(); }));
  EXPECT_EQ(sheet->message(), QStringLiteral("注册成功，请手动登录"));
  EXPECT_EQ(authState(), AuthState::unauthenticated);
  EXPECT_TRUE(server->accounts().find(QStringLiteral("late@example.org")));
}

TEST_F(CodeSheetsStandIn, LocalChecksOfTheFormsSendNothing) {
  struct Case {
    XbShowAuthSheet show;
    const char* account;
    const char* code;
    const char* password;
    const char* message;
  };
  const Case cases[] = {
      {&showRegisterSheet, "ada@other.com", "123456", "password1", "请输入有效邮箱，允许的后缀：@example.org、@mail.example.net"},
      {&showRegisterSheet, "ada", "", "password1", "请完整填写邮箱、验证码和密码"},
      {&showRegisterSheet, "ada", "123456", "seven77", "密码至少需要 8 位"},
      {&showForgotPwdSheet, "ada", "123456", "", "请完整填写邮箱、验证码和新密码"},
      {&showForgotPwdSheet, "ada", "123456", "seven77", "密码至少需要 8 位"},
  };
  for (const Case& c : cases) {
    XbCodeSheet* sheet = open<XbCodeSheet>(c.show);
    ASSERT_TRUE(sheet);
    type(sheet->accountField(), QString::fromUtf8(c.account));
    type(sheet->codeField(), QString::fromUtf8(c.code));
    type(sheet->passwordField(), QString::fromUtf8(c.password));
    click(sheet->action());
    EXPECT_EQ(sheet->message(), QString::fromUtf8(c.message));
    EXPECT_EQ(sheet->scaffold()->error(), QString::fromUtf8(c.message));
    closeXbSheet(sheet);
    settle();
  }
  EXPECT_EQ(sentTo(kRegisterRoute) + sentTo(kResetRoute), 0u);
}

TEST_F(CodeSheetsStandIn, AConfirmedResetClosesTheSheetWithItsSnackBarAndTouchesNoSession) {
  server->accounts().create(kEmail, QStringLiteral("old password"));
  const int generation = session()->sessionGeneration();
  ForgotPwdSheet* sheet = open<ForgotPwdSheet>(&showForgotPwdSheet);
  EXPECT_EQ(sheet->suffixHint()->text(), QStringLiteral("请选择注册时使用的邮箱后缀"));
  type(sheet->accountField(), QStringLiteral("ada"));
  click(sheet->verifyField()->button());
  ASSERT_TRUE(waitFor([&] { return !server->accounts().mailbox().empty(); }));
  type(sheet->codeField(), lastCode());
  type(sheet->passwordField(), QString::fromUtf8(kPassword));
  click(sheet->action());
  ASSERT_TRUE(waitFor([&] { return !anySheetOpen(); }));
  XbSnackBarMessenger* bar = XbSnackBarMessenger::of(window->page);
  ASSERT_TRUE(bar);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->message(), QStringLiteral("密码已重置，请用新密码登录"));
  EXPECT_EQ(bar->messageDuration(), 4000ms);
  EXPECT_TRUE(server->accounts().checkPassword(kEmail, QString::fromUtf8(kPassword)));
  EXPECT_EQ(authState(), AuthState::unauthenticated);
  EXPECT_EQ(session()->sessionGeneration(), generation);
  EXPECT_FALSE(korvel::testing::runUntilComplete(sdk->getToken()));
  // The login sheet does not open by itself; the snack bar goes after its 4 s.
  EXPECT_FALSE(anySheetOpen());
  sheetClock.advance(4s);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(bar->message().isEmpty());
  EXPECT_FALSE(bar->isVisible());
}

// The whole sign-in road as the application wires it: the token in the keyring behind the
// token record in a preferences file, the library's log lines forwarded to crash reporting, its
// refusals as breadcrumbs. Registration with a mailed code and its automatic sign-in, a wrong
// password, a login the server fails, a password reset and the sign-in with the new one: no
// password and no token reaches the library's log, the preferences, a crash report or the
// stand-in's log, and the password fields show only dots.
class SignInRoadStandIn : public SheetsStandIn {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    preferences = std::make_unique<common::Preferences>(common::Preferences::openerAt(prefsPath()));
    storage = std::make_shared<RecoveringTokenStorage>(TokenStorageSettings{
        .flavourId = "brand_a",
        .preferences = preferences.get(),
        .secure = std::make_shared<securestore::MemorySecureStore>(),
        .fallback = std::make_shared<securestore::FileSecureStore>(folder.filePath(QStringLiteral("secrets")))});
    start({.guest = {.emailVerify = true, .emailSuffixes = {"example.org"}}}, {1280, 1000}, storage);
    korvel::testing::runUntilComplete(container->read(emailSuffixesProvider.future()));

    SentryBootstrap::resetForTesting();
    SentryBootstrap::setTransportFactory(
        [events = events](const CrashClientOptions&) { return std::make_unique<testing::RecordingTransport>(events); });
    startup::XboardConfig config = startup::XboardConfig::placeholder();
    config.crashReportDsn = "https://public@crash.example/42";
    korvel::testing::runUntilComplete(
        SentryBootstrap::startEarly(config, []() -> QCoro::Task<bool> { co_return true; }));
    ASSERT_TRUE(SentryBootstrap::enabled());
    previousLog = panelkit::SdkLogger::setOnLog(
        [this](panelkit::LogLevel level, const std::string& message, const std::exception_ptr& error) {
          logged.push_back(message + (error ? " | " + describeError(error) : std::string()));
          static constexpr std::string_view names[] = {"debug", "info", "warning", "error"};
          SentryBootstrap::forwardLog(names[static_cast<int>(level)], message, error);
        });
    previousRejection = panelkit::SdkLogger::setOnBusinessRejection(
        [](const panelkit::SdkBusinessRejection& rejection) { SentryBootstrap::recordBusinessRejection(rejection); });
  }
  void TearDown() override {
    SheetsStandIn::TearDown();
    panelkit::SdkLogger::setOnLog(std::move(previousLog));
    panelkit::SdkLogger::setOnBusinessRejection(std::move(previousRejection));
    SentryBootstrap::resetForTesting();
    startup::XboardConfig::setCurrent(startup::XboardConfig::placeholder());
  }
  QString prefsPath() const { return folder.filePath(QStringLiteral("preferences.json")); }
  QString lastCode() const { return server->accounts().mailbox().back().code; }
  std::string token() {
    const std::optional<std::string> current = korvel::testing::runUntilComplete(sdk->getToken());
    EXPECT_TRUE(current && !current->empty());
    return current.value_or("");
  }
  // Fills the sheet's fields with real keys and submits; waits for the sheet to go or to answer.
  void submitLogin(const QString& email, const QString& password) {
    LoginSheet* sheet = open<LoginSheet>(&showLoginSheet);
    ASSERT_TRUE(sheet);
    type(sheet->emailField(), email);
    type(sheet->passwordField(), password);
    EXPECT_TRUE(sheet->passwordField()->obscureText());
    EXPECT_FALSE(sheet->passwordField()->editor()->displayText().contains(password));
    click(sheet->action());
    ASSERT_TRUE(waitFor([&] {
      if (clock.pendingTimerCount() > 0) clock.advance(5s);
      return !anySheetOpen() || (!sheet->submitting() && sheet->message());
    }));
    if (anySheetOpen()) {
      closeXbSheet(sheet);
      settle();
    }
  }
  void fillCodeSheet(XbCodeSheet* sheet, const QString& account, const QString& password) {
    type(sheet->accountField(), account);
    const std::size_t mailed = server->accounts().mailbox().size();
    click(sheet->verifyField()->button());
    ASSERT_TRUE(waitFor([&] { return server->accounts().mailbox().size() > mailed; }));
    type(sheet->codeField(), lastCode());
    type(sheet->passwordField(), password);
    EXPECT_FALSE(sheet->passwordField()->editor()->displayText().contains(password));
    click(sheet->action());
    ASSERT_TRUE(waitFor([&] { return !anySheetOpen(); }));
  }

  QTemporaryDir folder;
  std::unique_ptr<common::Preferences> preferences;
  std::shared_ptr<RecoveringTokenStorage> storage;
  std::shared_ptr<testing::Events> events = std::make_shared<testing::Events>();
  std::vector<std::string> logged;
  panelkit::SdkLogger::Hook previousLog;
  panelkit::SdkLogger::RejectionHook previousRejection;
};

TEST_F(SignInRoadStandIn, NoPasswordOrTokenReachesALogThePreferencesACrashReportOrTheStandInsLog) {
  const QString first = QStringLiteral("first secret words");
  const QString wrong = QStringLiteral("wrong secret words");
  const QString renewed = QStringLiteral("renewed secret words");
  const QString email = QStringLiteral("secretive@example.org");
  std::vector<std::string> tokens;

  // Registered and signed in by the sheet itself.
  fillCodeSheet(open<XbCodeSheet>(&showRegisterSheet), QStringLiteral("secretive"), first);
  ASSERT_EQ(authState(), AuthState::authenticated);
  tokens.push_back(token());
  korvel::testing::runUntilComplete(session()->logout());

  submitLogin(email, wrong);
  EXPECT_EQ(authState(), AuthState::unauthenticated);
  server->addFaults(kLoginRoute, std::vector<Fault>(3, Fault::serverStatus(502)));
  submitLogin(email, first);
  EXPECT_EQ(authState(), AuthState::unauthenticated);
  submitLogin(email, first);
  ASSERT_EQ(authState(), AuthState::authenticated);
  tokens.push_back(token());
  korvel::testing::runUntilComplete(session()->logout());

  fillCodeSheet(open<XbCodeSheet>(&showForgotPwdSheet), QStringLiteral("secretive"), renewed);
  submitLogin(email, renewed);
  ASSERT_EQ(authState(), AuthState::authenticated);
  tokens.push_back(token());
  // Whatever crash reporting holds by now goes out with one report.
  SentryBootstrap::captureError(std::make_exception_ptr(std::runtime_error("end of the road")), {}, "test");

  // Each place was used: the log and the stand-in's log have lines, reports were sent (the failed
  // login's warning among them), the preferences hold the token record.
  ASSERT_FALSE(logged.empty());
  ASSERT_FALSE(server->logLines().empty());
  ASSERT_GE(events->size(), 2U);
  QFile prefsFile(prefsPath());
  ASSERT_TRUE(prefsFile.open(QIODevice::ReadOnly));
  const QByteArray prefs = prefsFile.readAll();
  EXPECT_TRUE(prefs.contains(QByteArray::fromStdString(xbTokenRecordKey("brand_a"))));

  std::vector<std::string> secrets = {first.toStdString(), wrong.toStdString(), renewed.toStdString()};
  secrets.insert(secrets.end(), tokens.begin(), tokens.end());
  for (const std::string& secret : secrets) {
    SCOPED_TRACE(secret);
    for (const std::string& line : logged) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    for (const nlohmann::json& event : *events) {
      const std::string report = event.dump();
      EXPECT_EQ(report.find(secret), std::string::npos) << report;
    }
    EXPECT_FALSE(prefs.contains(QByteArray::fromStdString(secret)));
    // Nor the application's own preferences and data files.
    for (const auto location : {QStandardPaths::AppConfigLocation, QStandardPaths::AppDataLocation}) {
      QDirIterator files(QStandardPaths::writableLocation(location), QDir::Files | QDir::Hidden,
                         QDirIterator::Subdirectories);
      while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly)) {
          EXPECT_FALSE(file.readAll().contains(QByteArray::fromStdString(secret))) << file.fileName().toStdString();
        }
      }
    }
    for (const QString& line : server->logLines()) {
      EXPECT_FALSE(line.contains(QString::fromStdString(secret))) << line.toStdString();
    }
  }
}

}  // namespace
}  // namespace korvel::xboard::sheettest
