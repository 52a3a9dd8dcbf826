#pragma once

// The frame every shell page runs in. Qt has no hook for a widget failing while it is built, so
// the boundary builds its page itself: an exception escaping the page's construction or a
// rebuild is logged and the page replaced by the friendly error view, while the other pages
// keep working.

#include <QString>
#include <QWidget>
#include <exception>
#include <functional>

#include "brisel_ui/core/scope.h"

namespace korvel::xboard {

// The label of the boundary around a subtree: the name of the tab it guards. Readers refresh
// only when the label changes.
class XbErrorBoundaryScope final : public brisel::InheritedValue<XbErrorBoundaryScope, QString> {
 public:
  using InheritedValue::InheritedValue;
};

class XbErrorBoundary : public QWidget {
 public:
  using Factory = std::function<QWidget*()>;
  XbErrorBoundary(QString label, Factory build, QWidget* parent = nullptr);

  const QString& label() const { return _label; }
  // A new label for everything below; the error view follows it.
  void setLabel(QString label);
  // Builds the page again, in place of the one shown (or the error view).
  void rebuild();
  // The page, or null while the error view stands in its place.
  QWidget* page() const { return _page; }
  // The error view, or null while the page is shown.
  QWidget* fallback() const { return _fallback; }

  // Whether the first boundary has written the build's "[XB-VERSION]" line to the log.
  static bool versionAnnounced();

  // The friendly error view in place of a failed page; the failure's details are not shown.
  static QWidget* friendlyErrorWidgetBuilder(const std::exception_ptr& failure);

 private:
  void _show(QWidget* widget);

  QString _label;
  Factory _build;
  XbErrorBoundaryScope* _scope;
  QWidget* _page = nullptr;
  QWidget* _fallback = nullptr;
};

namespace detail {

// The friendly error view: "「<label>」出错了" under the nearest boundary, "页面出错了" outside
// every boundary, over "其它功能仍可正常使用".
class XbErrorFallback final : public QWidget {
 public:
  explicit XbErrorFallback(QWidget* parent = nullptr);

  const QString& headline() const { return _headline; }
  // Reads the nearest boundary now, as one placed after it was made does at once.
  void refreshNow();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _headline;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace detail

}  // namespace korvel::xboard
