#pragma once

// The steps of a test driver, a build of the program that drives its own window with QTest's
// mouse and key events: waiting for the application, finding its shown widgets, clicking them,
// and handing the result file back before a quit as a user's.

#include <QApplication>
#include <QPointer>
#include <QSaveFile>
#include <QScrollArea>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "korvel_app/providers/actions/system.h"
#include "korvel_app/providers/global_state.h"
#include "platform/async/detach.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/find_widget.h"

namespace vornix::driver {

// Waiting for the application: generous, never a measure.
inline constexpr std::chrono::seconds kPatience{60};

struct StepFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline void waitUntil(const std::function<bool()>& done, const std::string& what) {
  if (!korvel::testing::processEventsUntil(done, kPatience)) throw StepFailed("still waiting for " + what);
}

// Runs `task` on the loop until it ends; its value.
template <class T>
T awaited(QCoro::Task<T> task, const std::string& what) {
  using Held = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  auto done = std::make_shared<std::optional<Held>>();
  auto failure = std::make_shared<std::exception_ptr>();
  korvel::async::detach([](QCoro::Task<T> task, std::shared_ptr<std::optional<Held>> done,
                           std::shared_ptr<std::exception_ptr> failure) -> QCoro::Task<> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        *done = std::monostate{};
      } else {
        *done = co_await std::move(task);
      }
    } catch (...) {
      *failure = std::current_exception();
    }
  }(std::move(task), done, failure));
  waitUntil([&] { return done->has_value() || *failure; }, what);
  if (*failure) std::rethrow_exception(*failure);
  if constexpr (!std::is_void_v<T>) return std::move(**done);
}

// Lets the application run a while: an entrance animation ends, a double-tap window passes.
inline void pause(std::chrono::milliseconds span) {
  korvel::testing::processEventsUntil([] { return false; }, span);
}

inline korvel::container::ProviderContainer& appContainer() { return korvel::providers::globalState().container(); }

// Every widget of type T in the application's windows that is shown.
template <class T>
std::vector<T*> shown() {
  std::vector<T*> found;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* widget = dynamic_cast<T*>(top); widget && widget->isVisible()) found.push_back(widget);
    for (QWidget* child : top->findChildren<QWidget*>())
      if (auto* widget = dynamic_cast<T*>(child); widget && widget->isVisible()) found.push_back(widget);
  }
  return found;
}

using korvel::testing::findIn;

template <class T>
T* waitForShown(const std::string& what) {
  T* found = nullptr;
  waitUntil(
      [&] {
        const auto all = shown<T>();
        found = all.empty() ? nullptr : all.front();
        return found != nullptr;
      },
      what);
  return found;
}

inline void click(QWidget* widget, QPoint at) {
  QTest::mouseMove(widget, at);
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}
inline void click(QWidget* widget) { click(widget, widget->rect().center()); }

// Scrolls the scroll area around `widget` until it shows, then clicks its centre: a click goes
// where the window shows something, and a widget scrolled away is not there.
// A widget that a rebuild of its page replaced meanwhile fails the step instead of being clicked.
inline void clickInView(QWidget* widget) {
  const QPointer<QWidget> target = widget;
  for (QWidget* at = widget->parentWidget(); at; at = at->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(at)) {
      area->ensureWidgetVisible(widget, 8, 8);
      break;
    }
  pause(std::chrono::milliseconds(100));
  if (!target) throw StepFailed("the widget to click went away");
  click(target);
}

// Clicks what `find` answers once it shows: a page that makes its controls again after a load
// gets its new ones clicked, one replaced before the click looked up again.
inline void clickFound(const std::function<QWidget*()>& find, const std::string& what) {
  waitUntil(
      [&] {
        QWidget* now = find();
        if (!now || !now->isVisible()) return false;
        try {
          clickInView(now);
          return true;
        } catch (const StepFailed&) {
          return false;
        }
      },
      what);
}

// The shown windows as pictures beside `path` (path-1.png, …), to see where a run stopped.
inline void savePictures(const QString& path) {
  int n = 0;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->width() > 1) top->grab().save(path + QStringLiteral("-%1.png").arg(++n));
}

// Writes the result file named by `variable` at once (it is read after the exit).
inline void writeResult(const char* variable, const nlohmann::json& result) {
  QSaveFile file(qEnvironmentVariable(variable));
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(QByteArray::fromStdString(result.dump()));
  file.commit();
}

// Ends as a user's quit does: the exit handler, then the process.
inline void quit() {
  auto system = appContainer().read(korvel::providers::systemActionProvider.notifier());
  korvel::async::detach(system->handleExit());
}

}  // namespace vornix::driver
