#include "korvel_app/xboard/xboard_lifecycle_observer.h"

#include <QGuiApplication>
#include <utility>

namespace korvel::xboard {

AppLifecycleState lifecycleStateOf(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive:
      return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
      return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
      return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
      return AppLifecycleState::paused;
  }
  return AppLifecycleState::inactive;
}

XboardLifecycleObserver::XboardLifecycleObserver(QGuiApplication& application,
                                                 std::function<void(AppLifecycleState)> onChange)
    : _connection(QObject::connect(&application, &QGuiApplication::applicationStateChanged, &application,
                                   [onChange = std::move(onChange)](Qt::ApplicationState state) {
                                     onChange(lifecycleStateOf(state));
                                   })) {}

XboardLifecycleObserver::~XboardLifecycleObserver() { QObject::disconnect(_connection); }

}  // namespace korvel::xboard
