// The panel build's start and rest: Vornix built against the stand-in panel
// (vornix_standin_panel) with an account signed in and its subscription of 30,000 rules synced
// into the current profile, from process start to its first painted window against the floor of
// startup_bench (a QMainWindow in a program linked with Qt Widgets alone), in turn
// (start_probe.h), on a real X server (xcb; run under xvfb-run) and offscreen. The last start of
// each repetition is left on the home tab until the panel's passes and the subscription's sync
// are done and it has used no processor time for 2 s, rests, and its memory is read with its
// parts (rest_*_mb), with whether the support chat's web engine is mapped (web_engine_mapped,
// which must be 0) and the TLS library (tls_mapped).
//
// The stand-in panel (KorvelPanel --subscription-rules 30000) listens on the port the build's
// base names, 8787: run under `flock /tmp/korvel-port-8787.lock`. The account is made through
// its routes, given a plan through its test controls, and its session stored as the program
// stores it where no keyring runs: the token in the user-only secret file, the record naming
// its item in the preferences. A first start signs in and syncs the subscription.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "bench/child_process.h"
#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "bench/start_probe.h"

namespace panel_startup_bench {

using korvel::bench::drain;
using korvel::bench::kStartPatienceMs;
using korvel::bench::startAndWait;
using korvel::bench::waitForMark;
using korvel::bench::waitForQuiet;

constexpr int kRules = 30'000;
// The port of the build's panel base and bootstrap mirrors.
constexpr int kPanelPort = 8787;
constexpr const char* kEmail = "rest@example.org";
constexpr const char* kPassword = "a-long-password";
// The token storage's record in the preferences and its item in the secret file, of the
// build's flavour.
constexpr const char* kTokenRecord = "xb_access_token_v1_brand_a_record_v2";
constexpr const char* kTokenItem = "xb_access_token_v1_brand_a_bench";
// The group of the stand-in's subscription.
constexpr const char* kGroup = "\"Proxy\"";
// The line the subscription's sync logs when it has ended.
constexpr const char* kSyncEnded = "[Subscription] sync stage=";
// At rest: no processor time used for this long (longer than the quiet after which the program
// gives back what a burst of work freed).
constexpr int kQuietMs = 2'000;

// The stand-in panel program on the build's port, serving the generated subscription.
class StandInPanel {
 public:
  StandInPanel() {
    _process.setProcessChannelMode(QProcess::MergedChannels);
    _process.start(QStringLiteral(KORVEL_PANEL_EXECUTABLE),
                   {QStringLiteral("--port"), QString::number(kPanelPort), QStringLiteral("--subscription-rules"),
                    QString::number(kRules)});
    QElapsedTimer waited;
    waited.start();
    while (!_output.contains("KorvelPanel: listening on") && _process.state() != QProcess::NotRunning &&
           waited.elapsed() < kStartPatienceMs) {
      _process.waitForReadyRead(100);
      _output += _process.readAll();
    }
  }
  ~StandInPanel() { korvel::bench::stopChild(_process, kStartPatienceMs); }
  bool listening() const { return _output.contains("KorvelPanel: listening on"); }
  // What it logged, read on so that it never blocks on a full pipe.
  const QByteArray& output() {
    _output += _process.readAll();
    return _output;
  }

 private:
  QProcess _process;
  QByteArray _output;
};

// One request to the stand-in, waited for: its status and body.
std::pair<int, QByteArray> send(const QByteArray& method, const QString& path, const QJsonObject& body = {}) {
  static QNetworkAccessManager* network = new QNetworkAccessManager();
  QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(kPanelPort).arg(path)));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setRawHeader("Accept", "application/json");
  QNetworkReply* reply =
      network->sendCustomRequest(request, method, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson());
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(kStartPatienceMs, &loop, &QEventLoop::quit);
  loop.exec();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QByteArray answer = reply->readAll();
  reply->deleteLater();
  return {status, answer};
}

// A home for the panel build, signed in to the stand-in.
class Installation {
 public:
  Installation() {
    QDir().mkpath(dataDir());
    QDir().mkpath(_home.filePath(QStringLiteral("run")));
    QFile::setPermissions(_home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  // Makes the account, gives it a plan and stores its session; the problem, or empty.
  QString signIn() {
    const auto [registered, answer] = send("POST", QStringLiteral("/api/v1/passport/auth/register"),
                                           {{"email", kEmail}, {"password", kPassword}});
    if (registered != 200) return QStringLiteral("registration answered %1").arg(registered);
    const QString token =
        QJsonDocument::fromJson(answer).object().value("data").toObject().value("auth_data").toString();
    if (token.isEmpty()) return QStringLiteral("registration answered no token");
    if (send("POST", QStringLiteral("/_control/accounts/plan?email=%1&plan_id=1").arg(kEmail)).first != 200)
      return QStringLiteral("the account was given no plan");
    // The secret file and the record, as the token storage writes them without a keyring.
    QFile secrets(dataDir() + QStringLiteral("/xb_token_store.json"));
    if (!secrets.open(QIODevice::WriteOnly) ||
        !secrets.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
      return QStringLiteral("cannot write the secret file");
    secrets.write(QByteArray::fromStdString(nlohmann::json{{kTokenItem, token.toStdString()}}.dump()));
    secrets.close();
    const nlohmann::json record{{"version", 4}, {"backend", "fallback"}, {"key", kTokenItem}};
    QFile prefs(dataDir() + QStringLiteral("/preferences.json"));
    if (!prefs.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write the preferences");
    prefs.write(QByteArray::fromStdString(nlohmann::json{{kTokenRecord, record.dump()}}.dump()));
    return {};
  }

  QProcessEnvironment environment(const QString& platform = QStringLiteral("offscreen")) const {
    QProcessEnvironment env = korvel::bench::homeEnvironment(_home, platform);
    // No keyring: the token stays in the secret file, and no session bus of the machine's.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
  }

  // Whether the subscription's profile is current and applied (its group is in the state).
  bool synced() const {
    QFile file(_home.filePath(QStringLiteral("state.json")));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const nlohmann::json state = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    return state.is_object() && state.contains("currentProfileId") && !state["currentProfileId"].is_null() &&
           state.dump().find(kGroup) != std::string::npos;
  }

  // Empty once the first start has signed in and synced; else what went wrong.
  QString problem = QStringLiteral("not prepared");

 private:
  QString dataDir() const { return _home.filePath(QStringLiteral("data/Vornix")); }
  QTemporaryDir _home;
};

QString program() { return QStringLiteral(VORNIX_STANDIN_PANEL); }

struct Prepared {
  StandInPanel panel;
  Installation installation;
};

// Made on first use; ended by run(), so that the stand-in never outlives the bench.
std::unique_ptr<Prepared>& preparedSlot() {
  static std::unique_ptr<Prepared> slot;
  return slot;
}

Prepared& prepared() {
  std::unique_ptr<Prepared>& made = preparedSlot();
  if (made) return *made;
  made = std::make_unique<Prepared>();
  if (!made->panel.listening()) {
    made->installation.problem = QStringLiteral("the stand-in panel cannot listen on its port %1").arg(kPanelPort);
    return *made;
  }
  made->installation.problem = made->installation.signIn();
  if (!made->installation.problem.isEmpty()) return *made;
  // The first start signs in with the stored session and syncs the subscription.
  QProcess process;
  process.setProcessEnvironment(made->installation.environment());
  QByteArray trace;
  if (startAndWait(process, program(), {})) {
    QElapsedTimer waited;
    waited.start();
    while (!(made->installation.synced() && trace.contains(kSyncEnded)) && waited.elapsed() < 2 * kStartPatienceMs &&
           process.state() == QProcess::Running) {
      drain(process, trace, 100);
      made->panel.output();
    }
  }
  made->installation.problem =
      made->installation.synced() ? QString() : QStringLiteral("the subscription was not synced");
  if (!made->installation.problem.isEmpty()) std::fprintf(stderr, "%s\n", trace.constData());
  korvel::bench::stopChild(process, kStartPatienceMs);
  return *made;
}

// Whether the process has a library whose path holds `name` mapped.
bool maps(qint64 pid, const QByteArray& name) {
  QFile file(QStringLiteral("/proc/%1/maps").arg(pid));
  // Read whole: a file of /proc has no size, so QFile would see its end at once.
  return file.open(QIODevice::ReadOnly) && file.readAll().contains(name);
}

void measure(benchmark::State& state, const QString& platform) {
  if (platform == QLatin1String("xcb") && qEnvironmentVariableIsEmpty("DISPLAY"))
    return state.SkipWithError("needs an X server: run under xvfb-run");
  Prepared& at = prepared();
  if (!at.installation.problem.isEmpty()) {
    const std::string problem = at.installation.problem.toStdString();
    return state.SkipWithError(problem.c_str());
  }
  bool webEngine = false;
  const auto settle = [&at](QProcess& process, QByteArray& trace) {
    waitForMark(process, trace, "panel: second pass done");
    QElapsedTimer waited;
    waited.start();
    while (!trace.contains(kSyncEnded) && process.state() == QProcess::Running && waited.elapsed() < kStartPatienceMs) {
      drain(process, trace, 100);
      at.panel.output();
    }
    // The profile the sync wrote is applied after it, and what follows the work.
    waitForQuiet(process, trace, kQuietMs);
    at.panel.output();
  };
  const auto atRest = [&webEngine](benchmark::State& measured, qint64 pid) {
    webEngine = maps(pid, "libQt6WebEngine");
    measured.counters["web_engine_mapped"] = webEngine ? 1 : 0;
    measured.counters["tls_mapped"] = maps(pid, "libssl.so") ? 1 : 0;
  };
  korvel::bench::measureAgainstFloor(state, {.program = program(),
                                             .floor = QStringLiteral(STARTUP_FLOOR_EXECUTABLE),
                                             .environment = at.installation.environment(platform),
                                             .settle = settle,
                                             .atRest = atRest});
  if (webEngine) state.SkipWithError("the support chat's web engine was mapped at rest");
}

void PanelFirstFrameOnX(benchmark::State& state) { measure(state, QStringLiteral("xcb")); }
void PanelFirstFrameOffscreen(benchmark::State& state) { measure(state, QStringLiteral("offscreen")); }

int run(int argc, char** argv) {
  for (auto* benchmark : {KORVEL_BENCHMARK(PanelFirstFrameOnX), KORVEL_BENCHMARK(PanelFirstFrameOffscreen)})
    benchmark->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
  QCoreApplication app(argc, argv);
  const int status = korvel::bench::runInTurns(
      argc, argv, 10,
      {{"the panel build signed in with a synced 30,000-rule subscription against a Qt Widgets window, on X (goal <= 1.5)",
        "PanelFirstFrameOnX/iterations:5/manual_time", ""},
       {"the same offscreen", "PanelFirstFrameOffscreen/iterations:5/manual_time", ""}},
      [] { std::printf("process start to first painted window, round by round (a round: five starts of each, in turn)\n"); });
  preparedSlot().reset();
  return status;
}

KORVEL_BENCH_ENTRY(panel_startup_bench, run);

}  // namespace panel_startup_bench
