// One poll of the requests page's running feed with the 4,000 connections that the stand-in
// core keeps open in its busy mode: the answer decoded, ranked, merged, offered to the
// filters and shown as the table's rows, laid out; against decoding the same answer alone.
// Two answers read a quarter second apart take turns, so that rows come, go and count on as
// between real polls.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/theme/theme_data.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/l10n/app_ui_localizations.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/screens/components/polling/active_polling.h"
#include "korvel_app/screens/records/requests/requests_view.h"
#include "platform/testsupport/manual_clock.h"

namespace requests_cycle_bench {

using namespace korvel;
using namespace std::chrono_literals;
using core::CoreMethod;

constexpr std::size_t kConnections = 4000;

// The JSON texts of two `connection.list` answers of the busy stand-in, a quarter second apart.
std::vector<std::string> standInAnswers() {
  core::testing::StandInCore standIn;
  standIn.open();
  standIn.start(QStringLiteral("busy"), true,
                {{QStringLiteral("KORVEL_CORE_BUSY_RATE"), QStringLiteral("8000")},
                 {QStringLiteral("KORVEL_CORE_BUSY_OPEN"), QString::number(kConnections)}});
  standIn.init();
  const auto read = [&] {
    return korvel::testing::runUntilComplete(standIn.handler.invoke(CoreMethod::connectionList, AnyValue(), std::nullopt))
        .value()
        .json();
  };
  const auto count = [](const Json& answer) {
    const auto connections = answer.find("connections");
    return connections == answer.end() ? std::size_t(0) : connections->size();
  };
  Json list = read();
  while (count(list) < kConnections) {
    korvel::testing::processEventsUntil([] { return false; }, 100ms);
    list = read();
  }
  std::vector<std::string> answers{list.dump()};
  korvel::testing::processEventsUntil([] { return false; }, 250ms);
  answers.push_back(read().dump());
  standIn.close();
  return answers;
}

const std::vector<std::string>& answers() {
  static const std::vector<std::string> texts = standInAnswers();
  return texts;
}

// What the client does with an answer's text: parse it and make the records.
[[gnu::noinline]] List<models::TrackerInfo> decode(const std::string& text) {
  return models::trackerInfosOf(Json::parse(text));
}

// A core that answers every list with the next stored text, parsed as the client would.
class AnswerCore final : public core::CoreHandlerInterface {
 public:
  QCoro::Task<core::CoreResult> invoke(CoreMethod, AnyValue, std::optional<Duration>) override {
    const std::string& text = answers()[_next++ % answers().size()];
    co_return core::CoreResult(Json::parse(text));
  }
  std::size_t answered() const { return _next; }

 private:
  std::size_t _next = 0;
};

class ForegroundLifecycle final : public screens::AppLifecycleSource {
 public:
  std::optional<Qt::ApplicationState> state() const override { return Qt::ApplicationActive; }
  Subscription listen(std::function<void(Qt::ApplicationState)>) override { return {}; }
};

void BM_DecodeAnswer(benchmark::State& state) {
  std::size_t next = 0;
  for (auto _ : state) {
    List<models::TrackerInfo> connections = decode(answers()[next++ % answers().size()]);
    benchmark::DoNotOptimize(connections);
  }
}

// The page open on the running feed, polled by hand. It stays open across repetitions: a
// page that has just opened still makes rows and settles its ranking for some twenty polls,
// which is opening the page rather than one of its polls.
class OpenPage {
 public:
  OpenPage()
      : _core(std::make_shared<AnswerCore>()),
        _container(providers::createAppContainer(
            providers::makeInitialAppState(14, providers::Brightness::light), models::defaultConfig(),
            {providers::coreHandlerProvider.overrideWithBuild(
                [core = _core](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return core; })})),
        _root(brisel::ThemeData::fallback(),
              std::make_shared<l10n::AppUiLocalizations>(l10n::currentAppLocalizations())) {
    _container->read(providers::initProvider.notifier())->setValue(true);
    _container->read(providers::coreStatusProvider.notifier())->setValue(models::CoreStatus::connected);
    _settings = _container->listen(providers::appSettingProvider, [](const auto&, const auto&) {});
    _root.setAttribute(Qt::WA_DontShowOnScreen);
    _root.resize(1000, 680);
    _page = new screens::RequestsView(*_container, models::RequestFeed::live, nullptr, {&_clock, &_lifecycle});
    _root.setHome(_page);
    _root.show();
    for (int i = 0; i < kSettlingPolls; ++i) cycle();
  }

  void cycle() {
    const std::size_t before = _core->answered();
    _clock.advance(1s);
    while (_core->answered() == before) QCoreApplication::processEvents();
    // The rows are laid out once the page has them.
    QCoreApplication::processEvents();
  }
  std::size_t rows() const { return _page->liveRecords().size(); }

 private:
  static constexpr int kSettlingPolls = 40;

  std::shared_ptr<AnswerCore> _core;
  std::unique_ptr<container::ProviderContainer> _container;
  Subscription _settings;
  korvel::testing::ManualClock _clock;
  ForegroundLifecycle _lifecycle;
  brisel::BriselApp _root;
  screens::RequestsView* _page = nullptr;
};

std::unique_ptr<OpenPage> openPage;

void BM_PageCycle(benchmark::State& state) {
  if (!openPage) openPage = std::make_unique<OpenPage>();
  if (openPage->rows() < kConnections) {
    state.SkipWithError("the page shows fewer connections than the core reported");
    return;
  }
  for (auto _ : state) openPage->cycle();
  state.counters["rows"] = double(openPage->rows());
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_DecodeAnswer)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_PageCycle)->Unit(benchmark::kMillisecond);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  brisel::FrameClock::instance().setReducedMotion(true);
  answers();
  const int status = korvel::bench::runWithRatios(
      argc, argv, {{"page cycle / decode", "BM_PageCycle", "BM_DecodeAnswer"}},
      [] { std::printf("target: a cycle of 4,000 connections within 1.5x of decoding them\n"); });
  openPage.reset();
  return status;
}

KORVEL_BENCH_ENTRY(requests_cycle_bench, run);

}  // namespace requests_cycle_bench
