#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/async/microtask.h"
#include "platform/container/providers.h"
#include "platform/container/widget_watcher.h"

namespace {

using namespace korvel::container;

class Level : public Notifier<int> {
 public:
  int build() override { return 0; }
};
inline const auto volumeProvider = NotifierProvider<Level>("volumeProvider");
inline const auto balanceProvider = NotifierProvider<Level>("balanceProvider", Lifetime::autoDispose);
inline const auto volumeTextProvider =
    Provider<std::string>("volumeTextProvider", [](Ref ref) { return std::to_string(ref.watch(volumeProvider)); });

// A widget that shows the volume (as text), the balance and whether the volume is loud.
class Meter : public QWidget {
 public:
  explicit Meter(ProviderContainer& container)
      : watcher(new WidgetWatcher(this, container, [this] { refresh(); })) {
    watcher->refreshNow();
  }
  void refresh() {
    ++refreshes;
    text = watcher->watch(volumeTextProvider);
    balance = watcher->watch(balanceProvider);
    loud = watcher->watch(volumeProvider.select([](int v) { return v > 10; }));
  }

  WidgetWatcher* watcher;
  int refreshes = 0;
  std::string text;
  int balance = 0;
  bool loud = false;
};

void runOneTurn() {
  korvel::async::drainMicrotasks();
  QCoreApplication::processEvents();
}

TEST(WidgetWatcher, ManyChangesInOneTurnGiveOneRefresh) {
  ProviderContainer container;
  Meter meter(container);
  auto volume = container.read(volumeProvider.notifier());
  auto balance = container.read(balanceProvider.notifier());
  volume->setState(3);
  balance->setState(-2);
  volume->setState(12);
  runOneTurn();
  EXPECT_EQ(meter.refreshes, 2);
  EXPECT_EQ(meter.text, "12");
  EXPECT_EQ(meter.balance, -2);
  EXPECT_TRUE(meter.loud);
  runOneTurn();
  EXPECT_EQ(meter.refreshes, 2) << "nothing changed since";
}

TEST(WidgetWatcher, AnUnchangedSelectionAloneRefreshesNothing) {
  ProviderContainer container;
  const auto loud = volumeProvider.select([](int v) { return v > 10; });
  int refreshes = 0;
  QWidget widget;
  WidgetWatcher* watcher = nullptr;
  watcher = new WidgetWatcher(&widget, container, [&] {
    ++refreshes;
    watcher->watch(loud);
  });
  watcher->refreshNow();
  container.read(volumeProvider.notifier())->setState(5);
  runOneTurn();
  EXPECT_EQ(refreshes, 1);
  container.read(volumeProvider.notifier())->setState(11);
  runOneTurn();
  EXPECT_EQ(refreshes, 2);
}

TEST(WidgetWatcher, WatchingEndsWithTheWidget) {
  ProviderContainer container;
  auto meter = std::make_unique<Meter>(container);
  runOneTurn();
  EXPECT_TRUE(container.exists(balanceProvider));
  meter.reset();
  runOneTurn();
  EXPECT_FALSE(container.exists(balanceProvider));
  container.read(volumeProvider.notifier())->setState(1);
  runOneTurn();  // no refresh of a destroyed widget
}

// A frame due when a refresh was scheduled paints the refreshed widget, not the one before.
TEST(WidgetWatcher, AScheduledRefreshRunsBeforeTheNextFrame) {
  ProviderContainer container;
  QWidget window;
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.resize(200, 100);
  struct Painted : Meter {
    using Meter::Meter;
    void paintEvent(QPaintEvent*) override { paintedText.push_back(text); }
    std::vector<std::string> paintedText;
  };
  auto* meter = new Painted(container);
  meter->setParent(&window);
  meter->setGeometry(window.rect());
  window.show();
  runOneTurn();
  meter->paintedText.clear();

  container.read(volumeProvider.notifier())->setState(7);
  korvel::async::drainMicrotasks();
  meter->update();
  QEvent frame(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(&window, &frame);
  EXPECT_EQ(meter->paintedText, std::vector<std::string>{"7"});
  const int refreshes = meter->refreshes;
  runOneTurn();
  EXPECT_EQ(meter->refreshes, refreshes) << "the queued refresh ran again";
}

}  // namespace
