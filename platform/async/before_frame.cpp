#include "platform/async/before_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <algorithm>
#include <vector>

namespace korvel::async {
namespace {

class FrameGate : public QObject {
 public:
  static FrameGate& instance() {
    static auto* gate = [] {
      auto* made = new FrameGate;
      QCoreApplication::instance()->installEventFilter(made);
      return made;
    }();
    return *gate;
  }

  void add(FrameStage stage, std::function<void()> hook) {
    const auto at = std::upper_bound(_hooks.begin(), _hooks.end(), stage,
                                     [](FrameStage s, const Hook& hook) { return s < hook.stage; });
    _hooks.insert(at, {stage, std::move(hook)});
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::UpdateRequest) return false;
    const QPointer<QObject> receiver(watched);
    for (const Hook& hook : _hooks) hook.run();
    // What ran may have ended the window the frame was for.
    return !receiver;
  }

 private:
  struct Hook {
    FrameStage stage;
    std::function<void()> run;
  };
  std::vector<Hook> _hooks;
};

}  // namespace

void runBeforeEachFrame(FrameStage stage, std::function<void()> hook) {
  FrameGate::instance().add(stage, std::move(hook));
}

}  // namespace korvel::async
