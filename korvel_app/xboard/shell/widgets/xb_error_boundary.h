#pragma once

// The frame every shell page runs in. Qt has no hook for a widget failing while it is built, so
// the boundary builds its page itself: an exception escaping the page's construction or a
// rebuild is logged and the page replaced by the friendly error view, while the other pages
// keep working.

#include <QString>
#include <QWidget>
#include <functional>

namespace korvel::xboard {

class XbErrorBoundary : public QWidget {
 public:
  using Factory = std::function<QWidget*()>;
  XbErrorBoundary(QString label, Factory build, QWidget* parent = nullptr);

  const QString& label() const { return _label; }
  // Builds the page again, in place of the one shown (or the error view).
  void rebuild();
  // The page, or null while the error view stands in its place.
  QWidget* page() const { return _page; }

 private:
  QString _label;
  Factory _build;
  QWidget* _page = nullptr;
};

}  // namespace korvel::xboard
