#pragma once

#include <QPointer>
#include <QWidget>

namespace brisel {

// Reaches a navigator without a widget of one's own: the navigator's widget attaches itself,
// and readers get it while it lives.
class NavigatorKey {
 public:
  NavigatorKey() = default;
  NavigatorKey(const NavigatorKey&) = delete;
  NavigatorKey& operator=(const NavigatorKey&) = delete;

  // Null before a widget attached and after it went.
  QWidget* currentWidget() const { return _widget; }
  void attach(QWidget* widget) { _widget = widget; }

 private:
  QPointer<QWidget> _widget;
};

// The key of the application's root navigator, for the life of the process.
inline NavigatorKey& rootNavigatorKey() {
  static NavigatorKey key;
  return key;
}

}  // namespace brisel
