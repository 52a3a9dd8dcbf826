#pragma once

// Records the accessibility events that widgets send while it lives. Assistive technology is
// switched on meanwhile: without it (as on the offscreen platform) Qt drops every event.

#include <QAccessible>
#include <vector>

namespace brisel::test {

struct AccessibleEventRecord {
  const QObject* object = nullptr;
  QAccessible::Event type = QAccessible::InvalidEvent;
  int child = -1;
  friend bool operator==(const AccessibleEventRecord&, const AccessibleEventRecord&) = default;
};

class AccessibleEventRecorder {
 public:
  AccessibleEventRecorder();
  ~AccessibleEventRecorder();
  AccessibleEventRecorder(const AccessibleEventRecorder&) = delete;
  AccessibleEventRecorder& operator=(const AccessibleEventRecorder&) = delete;

  const std::vector<AccessibleEventRecord>& events() const { return _events; }
  void clear() { _events.clear(); }
  // The children of `object` that were announced as focused, in order.
  std::vector<int> focusedChildren(const QObject* object) const;
  bool contains(const AccessibleEventRecord& record) const;

 private:
  static void record(QAccessibleEvent* event);

  std::vector<AccessibleEventRecord> _events;
  QAccessible::UpdateHandler _previous = nullptr;
  bool _wasActive = false;
};

}  // namespace brisel::test
