// The panel build on the road of a new user with one fault scripted in the stand-in panel at one
// step, as the fault table runs it beside the stand-in panel programs: the step's script is sent
// to the stand-in (POST /_control/faults) right before the step, and every step in the window is
// a click or a key as QTest sends them. The result tells what the screen showed at the end and
// what the data folder held then; a user still signed in then signs out on the mine tab.
//
// KORVEL_FAULTS_ROW: the step ("sign-in", "signed-in", "refresh-account", "refresh-nodes");
// KORVEL_FAULTS_SCRIPT: the fault script sent before it; KORVEL_FAULTS_AT: the stand-in it is
// sent to (else the panel base); KORVEL_FAULTS_REGISTER_AT: where the
// account is made (else the panel base); KORVEL_FAULTS_PLAN: a plan the account has before it
// signs in; KORVEL_PURCHASE_PANEL, KORVEL_PURCHASE_EMAIL, KORVEL_PURCHASE_PASSWORD as the
// purchase driver reads them; KORVEL_FAULTS_RESULT: the result file, {"ok": true, …} or
// {"ok": false, "failure": text}; KORVEL_FAULTS_PICTURES: where the windows are saved as
// pictures when a step fails.

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrlQuery>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/runner.h"
#include "host/tests/data_folder.h"
#include "host/tests/driver_steps.h"
#include "host/tests/panel_steps.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/xboard/shell/tabs/nodes/nodes_tab.h"
#include "korvel_app/xboard/shell/tabs/nodes/xb_node_group.h"
#include "korvel_app/xboard/shell/tabs/mine/mine_tab.h"
#include "korvel_app/xboard/widgets/xb_route_awareness.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "platform/testsupport/event_loop.h"

namespace {

using Json = nlohmann::json;
using namespace korvel;
using namespace korvel::xboard;
using namespace std::chrono_literals;
using namespace vornix::driver;
using namespace vornix::driver::panel;

// Every toast shown while the driver runs, in order: one replaces another, and each fades.
class ToastWatch {
 public:
  ToastWatch() {
    _timer.setInterval(10);
    QObject::connect(&_timer, &QTimer::timeout, [this] {
      QWidget* toast = XbCenterToast::current();
      if (toast == _last) return;
      _last = toast;
      if (toast) _seen.push_back(toast->accessibleName().toStdString());
    });
    _timer.start();
  }
  const std::vector<std::string>& seen() const { return _seen; }
  bool saw(const std::string& text) const { return std::find(_seen.begin(), _seen.end(), text) != _seen.end(); }

 private:
  QTimer _timer;
  QPointer<QWidget> _last;
  std::vector<std::string> _seen;
};

QString panelBase() { return qEnvironmentVariable("KORVEL_PURCHASE_PANEL"); }
QString email() { return qEnvironmentVariable("KORVEL_PURCHASE_EMAIL"); }
QString password() { return qEnvironmentVariable("KORVEL_PURCHASE_PASSWORD"); }

QString at(const char* variable) {
  const QString given = qEnvironmentVariable(variable);
  return given.isEmpty() ? panelBase() : given;
}

void sendScript() {
  const QString script = qEnvironmentVariable("KORVEL_FAULTS_SCRIPT");
  if (script.isEmpty()) return;
  post(at("KORVEL_FAULTS_AT"), QStringLiteral("/_control/faults"), {},
       QJsonDocument::fromJson(script.toUtf8()).object());
}

std::string authName(AuthState state) {
  switch (state) {
    case AuthState::authenticated: return "authenticated";
    case AuthState::unauthenticated: return "unauthenticated";
    default: return "other";
  }
}

// The login sheet once its attempt ended, as it shows it; none when the attempt signed in.
Json sheetState(LoginSheet* shownSheet) {
  const QPointer<LoginSheet> sheet = shownSheet;
  waitUntil(
      [&] {
        return !sheet || authState() == AuthState::authenticated ||
               (!sheet->submitting() && !sheet->checking() && sheet->message());
      },
      "the login's end");
  if (!sheet || !sheet->message()) return nullptr;
  return Json{{"message", sheet->message()->toStdString()},
              {"banner", sheet->lineNotice() && sheet->banner()->isVisible()},
              {"error", sheet->scaffold()->error().value_or(QString()).toStdString()}};
}

vornix::testing::DataFolder dataFolder() {
  return vornix::testing::DataFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

// The current profile and its file's digest, once the panel's profile is the current one.
Json currentProfile() {
  waitUntil(
      [] {
        const auto profiles = appContainer().read(providers::profilesProvider);
        const auto current = appContainer().read(providers::currentProfileIdProvider);
        return profiles.size() == 1 && current == profiles.front().id;
      },
      "the plan's profile to become current");
  const models::Profile profile = appContainer().read(providers::profilesProvider).front();
  const std::string digest = dataFolder().sha256(profile.id);
  if (digest.empty()) throw StepFailed("the current profile has no file");
  // When it was last updated: only a stored update moves it.
  const Json updated = profile.lastUpdateDate ? Json(profile.lastUpdateDate->millisecondsSinceEpoch()) : Json();
  return Json{{"id", profile.id}, {"sha256", digest}, {"updated", updated}};
}

Json drive(const std::string& row, const ToastWatch& toasts) {
  Json result;
  if (row == "sign-in") {
    // The step's fault answers the sign-in itself.
    sendScript();
    result["sheet"] = sheetState(submitLogin(email(), password()));
    if (authState() == AuthState::authenticated) waitUntil([] { return account().has_value(); }, "the account");
  } else {
    signIn(email(), password());
    if (row == "refresh-account") {
      // The session ends on the panel while the user is signed in: the mine tab's refresh hears so.
      MineTab* mine = openMineTab();
      sendScript();
      clickFound([&] { return mine->refreshButton(); }, "the refresh button");
      waitUntil([] { return authState() == AuthState::unauthenticated; }, "the sign-out");
      waitUntil([&] { return toasts.saw("登录已过期，请重新登录"); }, "the expiry's toast");
      result["tab"] = int(shell()->tab());
    } else if (row == "refresh-nodes") {
      // The subscription's download is cut while the profile it made stays current.
      result["before"] = currentProfile();
      openTab(ShellTab::nodes);
      auto* nodes = waitForShown<NodesTab>("the nodes tab");
      waitUntil([&] { return nodes->groupView() && nodes->groupView()->isVisible(); }, "the nodes tab's groups");
      waitUntil([&] { return xbViewIsInFront(nodes); }, "the nodes tab in front");
      sendScript();
      clickFound([&] { return nodes->refreshButton(); }, "the refresh button");
      waitUntil([&] { return toasts.saw("节点信息刷新失败，请稍后重试"); }, "the refresh's failure");
      result["after"] = currentProfile();
    } else if (row != "signed-in") {
      throw StepFailed("no such row: " + row);
    }
  }
  result["auth"] = authName(authState());
  result["endpoint"] = appContainer().read(apiEndpointProvider);
  // A session that ended takes the panel's profiles with it; its clean-up is the state's own.
  const auto cleanedUp = [] {
    awaited(appContainer().read(authStateProvider.notifier())->session()->whenCleared(), "the session's clean-up");
  };
  if (authState() != AuthState::authenticated) cleanedUp();
  result["data"] = dataFolder().json();
  if (authState() == AuthState::authenticated) {
    signOut();
    cleanedUp();
    result["signedOut"] = true;
  }
  return result;
}

void run() {
  Json result;
  ToastWatch toasts;
  try {
    waitUntil([] { return providers::globalState().bootstrapped(); }, "the start");
    post(at("KORVEL_FAULTS_REGISTER_AT"), QStringLiteral("/api/v1/passport/auth/register"), {},
         QJsonObject{{"email", email()}, {"password", password()}});
    if (const QString plan = qEnvironmentVariable("KORVEL_FAULTS_PLAN"); !plan.isEmpty())
      post(at("KORVEL_FAULTS_REGISTER_AT"), QStringLiteral("/_control/accounts/plan"),
           QUrlQuery{{QStringLiteral("email"), email()}, {QStringLiteral("plan_id"), plan}});
    result = drive(qEnvironmentVariable("KORVEL_FAULTS_ROW").toStdString(), toasts);
    result["ok"] = true;
  } catch (const std::exception& error) {
    result["ok"] = false;
    result["failure"] = error.what();
    savePictures(qEnvironmentVariable("KORVEL_FAULTS_PICTURES"));
  }
  result["toasts"] = toasts.seen();
  writeResult("KORVEL_FAULTS_RESULT", result);
  quit();
}

}  // namespace

int main(int argc, char** argv) {
  return vornix::run(argc, argv, [] { run(); });
}
