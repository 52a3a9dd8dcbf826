#include "brisel_ui/testing/accessible_events.h"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>

namespace brisel::test {

namespace {

AccessibleEventRecorder* current = nullptr;

QPlatformAccessibility* platformAccessibility() {
  QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
  return integration ? integration->accessibility() : nullptr;
}

}  // namespace

AccessibleEventRecorder::AccessibleEventRecorder() {
  _wasActive = QAccessible::isActive();
  _previous = QAccessible::installUpdateHandler(&AccessibleEventRecorder::record);
  current = this;
  if (QPlatformAccessibility* platform = platformAccessibility()) platform->setActive(true);
}

AccessibleEventRecorder::~AccessibleEventRecorder() {
  if (QPlatformAccessibility* platform = platformAccessibility()) platform->setActive(_wasActive);
  QAccessible::installUpdateHandler(_previous);
  current = nullptr;
}

void AccessibleEventRecorder::record(QAccessibleEvent* event) {
  if (current) current->_events.push_back({event->object(), event->type(), event->child()});
}

std::vector<int> AccessibleEventRecorder::focusedChildren(const QObject* object) const {
  std::vector<int> children;
  for (const AccessibleEventRecord& e : _events)
    if (e.object == object && e.type == QAccessible::Focus) children.push_back(e.child);
  return children;
}

bool AccessibleEventRecorder::contains(const AccessibleEventRecord& record) const {
  return std::find(_events.begin(), _events.end(), record) != _events.end();
}

}  // namespace brisel::test
