#include "platform/async/before_frame.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <string>
#include <vector>

namespace korvel::async {
namespace {

// Takes the frames it is sent, as a window does.
struct Window : QObject {
  int frames = 0;
  bool event(QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest) ++frames;
    return QObject::event(event);
  }
};

// The hooks stay for the process: they act only while a test points them at its state.
std::vector<std::string>* ran = nullptr;
QObject* doomed = nullptr;

TEST(BeforeFrame, HooksRunByStageThenInTheirOrderBeforeEachFrameAndOnlyThen) {
  static const bool added = [] {
    runBeforeEachFrame(FrameStage::builds, [] {
      if (ran) ran->push_back("build 1");
    });
    runBeforeEachFrame(FrameStage::answers, [] {
      if (ran) ran->push_back("answers");
    });
    runBeforeEachFrame(FrameStage::builds, [] {
      if (ran) ran->push_back("build 2");
      delete std::exchange(doomed, nullptr);
    });
    return true;
  }();
  (void)added;
  std::vector<std::string> log;
  ran = &log;
  Window window;
  QEvent other(QEvent::User);
  QCoreApplication::sendEvent(&window, &other);
  EXPECT_TRUE(log.empty()) << "run for an event that is no frame";

  QEvent frame(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(&window, &frame);
  EXPECT_EQ(log, (std::vector<std::string>{"answers", "build 1", "build 2"}));
  EXPECT_EQ(window.frames, 1);

  // A hook that ends the window the frame was for: the frame is dropped, nothing reaches it.
  auto* gone = new Window;
  const QPointer<Window> watch(gone);
  doomed = gone;
  QCoreApplication::sendEvent(gone, &frame);
  EXPECT_TRUE(watch.isNull());
  ran = nullptr;
}

}  // namespace
}  // namespace korvel::async
