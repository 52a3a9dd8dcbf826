// The panel build against the stand-in panel, driven for the rest bench (panel_rest_bench.cpp):
// an account with a plan made over the stand-in's routes, the sign-in on the home tab's banner,
// the plan's subscription synced into the current profile; then it takes lines on its standard
// input, one at a time:
//
//   tab <name>   the shell's tab of that name brought up with a click on the rail
//   watch <ms>   what the process does over the next <ms>
//   quit         the exit, as a user's
//
// and answers each on its standard output with a line "rest> ready <what>", "rest> watched
// <json>" or "rest> failed <text>". With --bare-window WxH it is the bench's floor instead: a bare
// QWidget of that size shown, watched the same way.
//
// What a watch reads: the processor time of the whole process (all its threads) and its
// voluntary context switches (each a thread waiting again, woken or not), the times the GUI
// thread's event loop went back to waiting (its wake-ups), the timer events and paints that
// reached the application's objects (the watch's own timer apart) and who took the timer events,
// the frames of the kit's frame clock, and the threads that woke.
//
// KORVEL_REST_PANEL: the stand-in's base address; KORVEL_REST_EMAIL and KORVEL_REST_PASSWORD: the
// account; KORVEL_REST_PICTURES: where the windows are saved as pictures when a step fails.

#include <sys/resource.h>
#include <unistd.h>

#include <QtGui/private/qfont_p.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <QTimerEvent>
#include <QUrlQuery>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "brisel_ui/motion/frame_clock.h"
#include "host/runner.h"
#include "host/tests/driver_steps.h"
#include "host/tests/panel_steps.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/xboard/shell/tabs/home/home_tab.h"
#include "korvel_app/xboard/shell/tabs/home/xb_home_cards.h"

namespace {

using Json = nlohmann::json;
using namespace korvel;
using namespace korvel::xboard;
using namespace vornix::driver;
using namespace vornix::driver::panel;

void say(const std::string& line) {
  std::fprintf(stdout, "rest> %s\n", line.c_str());
  std::fflush(stdout);
}

std::int64_t processCpuNs() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

long voluntarySwitches() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw;
}

// The voluntary context switches of each thread alive, by its name and id.
std::map<std::string, long> threadSwitches() {
  std::map<std::string, long> threads;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile status(tasks.filePath(task + QStringLiteral("/status")));
    if (!status.open(QIODevice::ReadOnly)) continue;
    QString name;
    long switches = 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("Name:")) name = QString::fromUtf8(line.mid(5).trimmed());
      if (line.startsWith("voluntary_ctxt_switches:")) switches = line.mid(24).trimmed().toLong();
    }
    threads[(name + QLatin1Char(' ') + task).toStdString()] = switches;
  }
  return threads;
}

// What reaches the application over one watch.
class Watch final : public QObject {
 public:
  Watch(int ms, std::function<void(Json)> done) : _done(std::move(done)) {
    _end.setSingleShot(true);
    connect(&_end, &QTimer::timeout, this, &Watch::finish);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] { ++_waits; });
    qApp->installEventFilter(this);
    _frames = brisel::FrameClock::instance().frameCount();
    _switches = voluntarySwitches();
    _threads = threadSwitches();
    _cpu = processCpuNs();
    _end.start(ms);
  }
  ~Watch() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Timer && watched != &_end) {
      ++_timers;
      // Qt's font cache has no class name of its own: its sweep after new font engines would
      // read as a bare QObject.
      std::string name = watched == QFontCache::instance() ? "the font cache" : watched->metaObject()->className();
      if (!watched->objectName().isEmpty()) name.append(" ").append(watched->objectName().toStdString());
      if (const QObject* parent = watched->parent()) name += std::string(" in ") + parent->metaObject()->className();
      // The interval tells apart the clock's timers, which have no class of their own.
      const int id = static_cast<QTimerEvent*>(event)->timerId();
      for (const auto& timer : QAbstractEventDispatcher::instance()->registeredTimers(watched))
        if (timer.timerId == id) name += ", " + std::to_string(timer.interval) + " ms";
      ++_receivers[name];
    } else if (event->type() == QEvent::Paint) {
      ++_paints;
    }
    return false;
  }

 private:
  void finish() {
    const std::int64_t cpu = processCpuNs() - _cpu;
    const long switches = voluntarySwitches() - _switches;
    // The threads that woke, and how often.
    std::map<std::string, long> woke;
    for (const auto& [thread, count] : threadSwitches())
      if (const long since = count - (_threads.contains(thread) ? _threads[thread] : 0); since > 0) woke[thread] = since;
    qApp->removeEventFilter(this);
    disconnect(QAbstractEventDispatcher::instance(), nullptr, this, nullptr);
    Json result{{"cpuNs", cpu},
                {"switches", switches},
                // The watch's own timer woke the loop once.
                {"wakes", std::max(0, _waits - 1)},
                {"timers", _timers},
                {"paints", _paints},
                {"frames", brisel::FrameClock::instance().frameCount() - _frames},
                {"receivers", _receivers},
                {"threads", woke}};
    _done(std::move(result));
  }

  std::function<void(Json)> _done;
  QTimer _end;
  std::int64_t _cpu = 0;
  long _switches = 0;
  std::map<std::string, long> _threads;
  std::uint64_t _frames = 0;
  int _waits = 0;
  int _timers = 0;
  int _paints = 0;
  std::map<std::string, int> _receivers;
};

// The lines on the standard input, each answered in turn; `tab` may be empty (the floor).
class Commands final : public QObject {
 public:
  Commands(QObject* parent, std::function<void(const std::string&)> tab) : QObject(parent), _tab(std::move(tab)) {
    connect(&_input, &QSocketNotifier::activated, this, &Commands::read);
  }

 private:
  void read() {
    char chunk[512];
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got <= 0) {
      // The bench is gone: so is the reason to stay.
      _input.setEnabled(false);
      return end();
    }
    _pending.append(chunk, std::size_t(got));
    for (std::size_t at; (at = _pending.find('\n')) != std::string::npos;) {
      const std::string line = _pending.substr(0, at);
      _pending.erase(0, at + 1);
      run(line);
    }
  }

  void run(const std::string& line) {
    const std::string verb = line.substr(0, line.find(' '));
    const std::string argument = line.size() > verb.size() ? line.substr(verb.size() + 1) : std::string();
    try {
      if (verb == "watch") {
        _watch = std::make_unique<Watch>(std::stoi(argument), [this](Json result) {
          say("watched " + result.dump());
          _watch.release()->deleteLater();
        });
      } else if (verb == "tab" && _tab) {
        _tab(argument);
        say("ready " + argument);
      } else if (verb == "quit") {
        end();
      } else {
        say("failed no such command: " + line);
      }
    } catch (const std::exception& error) {
      say(std::string("failed ") + error.what());
    }
  }

  void end() {
    if (_tab) return quit();
    qApp->quit();
  }

  std::function<void(const std::string&)> _tab;
  QSocketNotifier _input{STDIN_FILENO, QSocketNotifier::Read};
  std::string _pending;
  std::unique_ptr<Watch> _watch;
};

const std::map<std::string, ShellTab> kTabs = {{"home", ShellTab::home},
                                               {"nodes", ShellTab::nodes},
                                               {"shop", ShellTab::shop},
                                               {"mine", ShellTab::mine},
                                               {"settings", ShellTab::settings}};

void bringUp(const std::string& name) {
  const auto tab = kTabs.find(name);
  if (tab == kTabs.end()) throw StepFailed("no tab " + name);
  openTab(tab->second);
}

// Signed in with a plan whose subscription is the current profile, on the home tab with its line.
void signInSynced() {
  const QString panel = qEnvironmentVariable("KORVEL_REST_PANEL");
  const QString email = qEnvironmentVariable("KORVEL_REST_EMAIL");
  const QString password = qEnvironmentVariable("KORVEL_REST_PASSWORD");
  waitUntil([] { return providers::globalState().bootstrapped(); }, "the start");
  post(panel, QStringLiteral("/api/v1/passport/auth/register"), {},
       QJsonObject{{"email", email}, {"password", password}});
  post(panel, QStringLiteral("/_control/accounts/plan"),
       QUrlQuery{{QStringLiteral("email"), email}, {QStringLiteral("plan_id"), QString::number(kPlanId)}});
  signIn(email, password);
  waitUntil(
      [] {
        const auto profiles = appContainer().read(providers::profilesProvider);
        const auto current = appContainer().read(providers::currentProfileIdProvider);
        return profiles.size() == 1 && current == profiles.front().id;
      },
      "the plan's profile to become current");
  openTab(ShellTab::home);
  auto* home = waitForShown<HomeTab>("the home tab");
  waitUntil([&] { return home->lineCard() && !home->lineCard()->title().isEmpty() && !home->noLinesHint(); },
            "the home tab's line");
}

int bareWindow(int argc, char** argv, const QString& size) {
  QApplication app(argc, argv);
  QWidget window;
  const QStringList sides = size.split(QLatin1Char('x'));
  window.resize(sides.value(0).toInt(), sides.value(1).toInt());
  window.show();
  Commands commands(nullptr, {});
  say("ready bare");
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--bare-window") return bareWindow(argc, argv, QString::fromLatin1(argv[2]));
  return vornix::run(argc, argv, [] {
    try {
      signInSynced();
      const QWidget* window = shell()->window();
      // It ends with the application.
      new Commands(qApp, bringUp);
      say("ready signed-in " + std::to_string(window->width()) + "x" + std::to_string(window->height()));
    } catch (const std::exception& error) {
      savePictures(qEnvironmentVariable("KORVEL_REST_PICTURES"));
      say(std::string("failed ") + error.what());
      quit();
    }
  });
}
