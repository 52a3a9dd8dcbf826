#pragma once

// The automatic updates of profiles and resources every 20 minutes: one run of the due
// profiles, then the due resources, then the inspection modules' start, each waited for; the
// next run is armed when this one has ended, whatever its steps did.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/base/subscription.h"

namespace korvel::async {
class Clock;
}
namespace korvel::container {
class ProviderContainer;
}

namespace korvel::shell {

// Owned by the root view; destroying it cancels the pending run. Event-loop thread only.
class AutoUpdateTimer {
 public:
  static constexpr std::chrono::seconds kInterval{1200};

  struct Step {
    std::string label;
    std::function<QCoro::Task<void>()> run;
  };

  AutoUpdateTimer(std::vector<Step> steps, async::Clock& clock);
  ~AutoUpdateTimer();
  AutoUpdateTimer(const AutoUpdateTimer&) = delete;
  AutoUpdateTimer& operator=(const AutoUpdateTimer&) = delete;

  // Arms the first run.
  void start();
  bool isArmed() const;
  bool isRunning() const { return *_running; }

  // The three steps of the application: profiles, resources, inspection modules.
  static std::vector<Step> applicationSteps(container::ProviderContainer& container);

 private:
  static QCoro::Task<void> _run(AutoUpdateTimer* self, std::weak_ptr<bool> alive);
  void _arm();

  std::vector<Step> _steps;
  async::Clock& _clock;
  Subscription _timer;
  std::shared_ptr<bool> _running = std::make_shared<bool>(false);
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::shell
