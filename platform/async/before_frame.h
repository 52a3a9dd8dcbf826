#pragma once

// Work no frame may overtake. A frame of the application's thread (a window's update request)
// begun in the same pass of the event loop as the work was readied would otherwise paint first,
// and a full-window frame takes its time. The hooks run just before each frame, by stage, and
// in the order they were added within a stage; the frame then paints what they left.

#include <functional>

namespace korvel::async {

enum class FrameStage {
  // Answers come in that another thread holds (the network side of the HTTP client).
  answers,
  // What the state readied is built (the widget refreshes the providers scheduled).
  builds,
};

// For the process's life; on the application's thread.
void runBeforeEachFrame(FrameStage stage, std::function<void()> hook);

}  // namespace korvel::async
