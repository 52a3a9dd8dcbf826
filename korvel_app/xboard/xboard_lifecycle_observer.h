#pragma once

// The application's state changes as the panel module hears them: the toolkit's foreground,
// background and suspension, turned into lifecycle states.

#include <functional>

#include <QMetaObject>
#include <Qt>

class QGuiApplication;

namespace korvel::xboard {

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

AppLifecycleState lifecycleStateOf(Qt::ApplicationState state);

// Registered once with the application; each change reaches `onChange` until the observer goes.
class XboardLifecycleObserver {
 public:
  XboardLifecycleObserver(QGuiApplication& application, std::function<void(AppLifecycleState)> onChange);
  ~XboardLifecycleObserver();
  XboardLifecycleObserver(const XboardLifecycleObserver&) = delete;
  XboardLifecycleObserver& operator=(const XboardLifecycleObserver&) = delete;

 private:
  QMetaObject::Connection _connection;
};

}  // namespace korvel::xboard
