// Sign-in to the home tab's first frame with the account's own content, against the stand-in
// panel's answers that road waits for, in one run.
//
// SignInAgainstAnswers takes, in turn, in each iteration:
//  - the road: a click on the login sheet's action, over the panel shell of 1280 × 800 (the wide
//    layout) with the real home tab, the e-mail and password typed beforehand; the sign-in
//    through the panel facade ("auth/login"), the token kept, the session established, the
//    sheet closed, the home tab built in its signed-in form and the account read
//    ("getSubscribe"), until the first frame in which the home tab paints the plan's expiry
//    notice from that read (the account's plan ends in two days);
//  - the floor: the same two requests alone with the same HTTP client of the panel library (a
//    second library over the same stand-in), each timed on its own, summed.
// Between turns the account signs out and the sheet opens again (not timed). The frame clock
// and the event loop run in real time, as in the application; the stand-in answers on a thread
// of its own, as a panel on another machine does, so that its work (the password hash of the
// login above all) is not done between the client's frames. Its counter "ratio" is the road's
// time over the floor's; the line after the table is its median.
//
// Sixteen iterations a repetition: on a shared machine the stand-in's password hash alone takes
// 29 ms or, after its thread slept, up to 57 ms, whichever side draws it; with four the figure
// followed which side drew the slow hashes more than the client.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The panel library's HTTP header uses the JSON type whole.
#include "platform/records/json_instances.h"

#include "bench/await.h"
#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/text/text_field.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/shell/sheets/login_sheet.h"
#include "korvel_app/xboard/shell/sheets/xb_auth_sheet_frame.h"
#include "korvel_app/xboard/shell/tabs/home/home_tab.h"
#include "korvel_app/xboard/shell/tabs/home/xb_home_cards.h"
#include "korvel_app/xboard/shell/xboard_app_shell.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_plan_details.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "outside/panel/panel_server.h"
#include "panelkit/src/core/http/http_service.h"
#include "panelkit/src/xboard_sdk.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/records/datetime.h"
#include "platform/records/json_instances.h"
#include "platform/testsupport/find_widget.h"

namespace panel_sign_in_bench {

using namespace korvel;
using namespace korvel::xboard;
using namespace std::chrono_literals;
using korvel::bench::await;
using Clock = std::chrono::steady_clock;

const QString kEmail = QStringLiteral("sign-in@example.org");
const QString kPassword = QStringLiteral("correct horse");
constexpr QSize kWindow{1280, 800};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "panel_sign_in_bench: %s\n", what.c_str());
  std::exit(1);
}

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

using korvel::testing::findIn;

// Notes the first paint of the home tab's expiry notice from a fresh read of the account.
class FirstAccountFrame : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted) {
      auto* card = dynamic_cast<XbPlanNoticeCard*>(watched);
      auto* slot = card ? dynamic_cast<XbExpiryCard*>(card->parentWidget()) : nullptr;
      if (slot && slot->notice() && !slot->notice()->body.startsWith(QStringLiteral("上次资料"))) painted = Clock::now();
    }
    return false;
  }
  std::optional<Clock::time_point> painted;
};

// The stand-in panel on a thread of its own; what is asked of it runs there.
class PanelThread {
 public:
  PanelThread() {
    _thread.start();
    _context.moveToThread(&_thread);
    run([this] {
      _panel = std::make_unique<outside::panel::PanelServer>(outside::panel::PanelOptions{.recordRequests = false});
      if (!_panel->start()) fail("the stand-in panel cannot listen");
    });
  }
  // Left running to the end of the process, as the rig is.
  template <class F>
  void run(F work) {
    QMetaObject::invokeMethod(&_context, std::move(work), Qt::BlockingQueuedConnection);
  }
  QUrl url() {
    QUrl url;
    run([&] { url = _panel->url(); });
    return url;
  }
  outside::panel::PanelServer& panel() { return *_panel; }

 private:
  QThread _thread;
  QObject _context;
  std::unique_ptr<outside::panel::PanelServer> _panel;
};

struct Rig {
  PanelThread panel;
  std::unique_ptr<panelkit::XBoardSDK> sdk = std::make_unique<panelkit::XBoardSDK>();
  // The floor's own library over the same stand-in.
  std::unique_ptr<panelkit::XBoardSDK> floorSdk = std::make_unique<panelkit::XBoardSDK>();
  std::unique_ptr<container::ProviderContainer> container;
  QWidget window;
  XboardAppShell* shell = nullptr;
  // What the shell and the home tab's banner open: the login sheet over the shell.
  std::function<void(QWidget*)> openLogin;
  FirstAccountFrame frame;

  double loginSeconds = 0;
  double accountSeconds = 0;

  Rig() {
    panel.run([this] {
      outside::panel::PanelServer& server = panel.panel();
      server.accounts().create(kEmail, kPassword);
      server.shop().setActivePlan(kEmail, 1);
      server.shop().setAllowance(kEmail, {.upload = 1LL << 30,
                                          .download = 2LL << 30,
                                          .transferEnable = 100LL << 30,
                                          .expiredAt = DateTime::now().secondsSinceEpoch() + 2 * 86400});
    });
    const std::string base = panel.url().toString().toStdString();
    for (panelkit::XBoardSDK* library : {sdk.get(), floorSdk.get()})
      await(library->initialize({.baseUrl = base, .useMemoryStorage = true, .allowLoopbackHttp = true}));

    // The panel module's wiring of the sign-in: the library, the sign-in state bound to it and
    // a finished bootstrap.
    container = std::make_unique<container::ProviderContainer>();
    container->read(providers::viewSizeProvider.notifier())->setValue({.width = 1280, .height = 800});
    container->read(xboardSdkProvider.notifier())
        ->set(std::shared_ptr<panelkit::XBoardSDK>(sdk.get(), [](panelkit::XBoardSDK*) {}));
    session()->bindSdkSessions(*sdk);
    container->read(bootstrapReadyProvider.notifier())->set(true);

    window.setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(&window, brisel::ThemeData::create({.brightness = brisel::Brightness::light}));
    openLogin = [this](QWidget* context) { async::detach(showLoginSheet(context, {.container = container.get()})); };
    XboardAppShell::Options options;
    options.login = openLogin;
    options.pages.home = [this](XbHomeTabArgs args) -> QWidget* {
      HomeTab::Props props;
      props.onLogin = std::move(args.login);
      return new HomeTab(*container, std::move(props));
    };
    shell = new XboardAppShell(*container, std::move(options), &window);
    window.resize(kWindow);
    shell->resize(kWindow);
    window.show();
    QApplication::setActiveWindow(&window);
    qApp->installEventFilter(&frame);
    turn(500ms);
  }

  std::shared_ptr<AuthStateNotifier> session() { return container->read(authStateProvider.notifier())->session(); }
  bool signedIn() { return container->read(authStateProvider) == AuthState::authenticated; }

  // Both wait in the loop as the application does, asleep between events: processEvents with
  // a time limit never waits, and a loop spinning on it took a core beside the stand-in's.
  static void turn(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
  }
  template <class Done>
  static void turnUntil(Done done, const char* what) {
    const auto end = Clock::now() + 20s;
    // Wakes the loop now and then to look at the time.
    QTimer watch;
    watch.start(250ms);
    while (!done()) {
      if (Clock::now() > end) fail(std::string("gave up waiting for ") + what);
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
  }

  LoginSheet* currentSheet() {
    const std::optional<XbOpenSheet> sheet = xbOpenSheetIn(&window);
    LoginSheet* found = sheet ? findIn<LoginSheet>(sheet->frame) : nullptr;
    return found && xbSheetIsCurrent(found) && !found->submitting() ? found : nullptr;
  }

  void click(QWidget* target) {
    const QPoint at = target->mapTo(&window, target->rect().center());
    QWidget* under = window.childAt(at);
    if (!under) under = &window;
    const QPoint local = under->mapFrom(&window, at);
    QTest::mousePress(under, Qt::LeftButton, {}, local);
    QTest::mouseRelease(under, Qt::LeftButton, {}, local);
  }
  void type(brisel::TextField* field, const QString& text) {
    field->editor()->setFocus();
    QTest::keyClicks(field->editor(), text);
  }

  // The sheet open over the shell with the account typed in, its motion over.
  LoginSheet* prepare() {
    openLogin(shell);
    turnUntil([&] { return currentSheet() != nullptr; }, "the login sheet");
    turn(700ms);
    LoginSheet* sheet = currentSheet();
    if (!sheet) fail("the login sheet went away");
    type(sheet->emailField(), kEmail);
    type(sheet->passwordField(), kPassword);
    turn(100ms);
    return sheet;
  }

  // From the click to the first frame with the account's notice.
  double signIn() {
    LoginSheet* sheet = prepare();
    frame.painted.reset();
    const auto start = Clock::now();
    click(sheet->action());
    turnUntil([&] { return frame.painted.has_value(); }, "the home tab's signed-in frame");
    const double seconds = std::chrono::duration<double>(*frame.painted - start).count();
    if (!signedIn()) fail("painted before the sign-in");
    return seconds;
  }
  void signOut() {
    turn(800ms);
    await(session()->logout());
    turnUntil([&] { return !signedIn() && !xbOpenSheetIn(&window); }, "the sign-out");
    turn(300ms);
  }

  // The floor: the same two answers alone, each timed on its own.
  double answers() {
    panelkit::HttpService& http = floorSdk->httpService();
    auto start = Clock::now();
    const Json login = await(http.postRequest(
        "/api/v1/passport/auth/login", Json{{"email", kEmail.toStdString()}, {"password", kPassword.toStdString()}}));
    const double loginTime = since(start);
    const std::string token = login.at("data").at("auth_data").get<std::string>();
    if (!await(floorSdk->saveTokenIfRevision(token, floorSdk->sessionRevision().revision))) fail("no floor session");
    start = Clock::now();
    const Json account = await(http.getRequest("/api/v1/user/getSubscribe"));
    const double accountTime = since(start);
    if (!account.at("data").is_object()) fail("no account answer");
    loginSeconds += loginTime;
    accountSeconds += accountTime;
    return loginTime + accountTime;
  }
};

Rig& rig() {
  static Rig* instance = new Rig;
  return *instance;
}

void SignInAgainstAnswers(benchmark::State& state) {
  Rig& r = rig();
  r.loginSeconds = r.accountSeconds = 0;
  double roadSeconds = 0, floorSeconds = 0;
  bool roadFirst = true;
  for (auto _ : state) {
    if (roadFirst) {
      roadSeconds += r.signIn();
      r.signOut();
      floorSeconds += r.answers();
    } else {
      floorSeconds += r.answers();
      roadSeconds += r.signIn();
      r.signOut();
    }
    roadFirst = !roadFirst;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["road ms"] = roadSeconds * 1e3 / n;
  state.counters["floor ms"] = floorSeconds * 1e3 / n;
  state.counters["floor: login ms"] = r.loginSeconds * 1e3 / n;
  state.counters["floor: getSubscribe ms"] = r.accountSeconds * 1e3 / n;
  state.counters[korvel::bench::kRatioCounter] = roadSeconds / floorSeconds;
}

int run(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  KORVEL_BENCHMARK(SignInAgainstAnswers)->Iterations(16)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"sign-in to the home tab's first frame with the account vs the stand-in's answers it waits for (goal <= 1.3)",
        "SignInAgainstAnswers/iterations:16/real_time"}},
      [] { std::printf("sign-in: login and getSubscribe of the stand-in panel, the shell %dx%d\n", kWindow.width(), kWindow.height()); });
}

KORVEL_BENCH_ENTRY(panel_sign_in_bench, run);

}  // namespace panel_sign_in_bench
