// One frame of a card push and of a container transform of a 1280 × 800 page, painted from
// the pictures taken when the motion started, against the floor of such a frame in the same
// run: the two pages' pictures drawn plainly, one over the other. One QWidget::grab of the
// page, what the motion pays once at its start, is timed too. The budget of a frame is a
// quarter of a 60 Hz frame, about 4 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <cstdio>
#include <chrono>
#include <memory>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/routes/navigator.h"

namespace kit_routes_bench {

constexpr QSize kPage{1280, 800};

// A page of ordinary widgets: a grid of labels and buttons.
QWidget* makePage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  for (int i = 0; i < 60; ++i) {
    if (i % 3 == 0) grid->addWidget(new QPushButton(QStringLiteral("Action %1").arg(i)), i / 6, i % 6);
    else grid->addWidget(new QLabel(QStringLiteral("Row %1 of the page").arg(i)), i / 6, i % 6);
  }
  page->resize(kPage);
  return page;
}

struct Setup {
  QWidget window;
  brisel::Navigator* navigator;
  QWidget* card;
  QImage target{kPage, QImage::Format_ARGB32_Premultiplied};
  Setup() {
    QWidget* home = makePage();
    card = home->findChild<QPushButton*>();
    navigator = new brisel::Navigator(home, &window);
    navigator->resize(kPage);
    window.resize(kPage);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    QCoreApplication::processEvents();
  }
  void hold(brisel::RouteKind kind) {
    navigator->finishTransition();
    while (navigator->depth() > 1) {
      navigator->pop();
      navigator->finishTransition();
    }
    if (kind == brisel::RouteKind::container) navigator->openContainer(makePage(), card, 12);
    else navigator->push(makePage(), kind);
    navigator->holdTransitionAt(0.5);
  }
};

// Made and destroyed in main, inside the application's life.
Setup* gSetup = nullptr;
Setup& setup() { return *gSetup; }

void BM_GrabPage(benchmark::State& state) {
  Setup& s = setup();
  s.navigator->finishTransition();
  QWidget* page = s.navigator->currentPage();
  for (auto _ : state) {
    QPixmap shot = page->grab();
    benchmark::DoNotOptimize(shot.cacheKey());
  }
}

void BM_TwoPictures(benchmark::State& state) {
  Setup& s = setup();
  s.navigator->finishTransition();
  const QPixmap below = s.navigator->currentPage()->grab();
  const std::unique_ptr<QWidget> other(makePage());
  const QPixmap above = other->grab();
  for (auto _ : state) {
    QPainter painter(&s.target);
    painter.drawPixmap(0, 0, below);
    painter.drawPixmap(0, 0, above);
    painter.end();
    benchmark::DoNotOptimize(s.target.constBits());
  }
}

void frame(benchmark::State& state, brisel::RouteKind kind) {
  Setup& s = setup();
  s.hold(kind);
  // The frame's budget is wall time: the painting may hand work to other threads.
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    QPainter painter(&s.target);
    s.navigator->paintTransition(painter);
    painter.end();
    benchmark::DoNotOptimize(s.target.constBits());
  }
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  state.counters["frame_ms"] = benchmark::Counter(spent.count(), benchmark::Counter::kAvgIterations);
  s.navigator->finishTransition();
}

void BM_CardFrame(benchmark::State& state) { frame(state, brisel::RouteKind::card); }
void BM_ContainerFrame(benchmark::State& state) { frame(state, brisel::RouteKind::container); }

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_GrabPage)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_TwoPictures)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_CardFrame)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_ContainerFrame)->Unit(benchmark::kMillisecond);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  auto owned = std::make_unique<Setup>();
  gSetup = owned.get();
  return korvel::bench::runInTurns(
      argc, argv, 10,
      {{"card frame / two pictures drawn", "BM_CardFrame", "BM_TwoPictures"},
       {"container frame / two pictures drawn", "BM_ContainerFrame", "BM_TwoPictures"},
       {"one grab of the page / two pictures drawn", "BM_GrabPage", "BM_TwoPictures"},
       {.label = "card frame, ms (goal <= 4)", .measured = "BM_CardFrame", .baseline = "", .counter = "frame_ms", .quantity = "ms"},
       {.label = "container frame, ms (goal <= 4)",
        .measured = "BM_ContainerFrame",
        .baseline = "",
        .counter = "frame_ms",
        .quantity = "ms"}},
      [] { std::printf("Page 1280 x 800; budget of one frame: 4 ms.\n"); });
}

KORVEL_BENCH_ENTRY(kit_routes_bench, run);

}  // namespace kit_routes_bench
