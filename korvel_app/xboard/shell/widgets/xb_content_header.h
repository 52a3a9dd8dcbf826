#pragma once

// The header at the top of the wide shell's pages: a title, an optional notice pill after it
// and an optional trailing piece, on the panel's background above a divider.

#include <QString>
#include <QWidget>
#include <optional>

namespace brisel {
class ScopeWatcher;
}

namespace korvel::xboard {

class XbContentHeader : public QWidget {
 public:
  struct Props {
    QString title;
    QWidget* pill = nullptr;
    QWidget* trailing = nullptr;
    // The row is kept to this width, centred.
    std::optional<int> maxWidth;
  };
  explicit XbContentHeader(Props props, QWidget* parent = nullptr);

  const QString& title() const { return _props.title; }
  // Where the title is drawn, in the header's coordinates.
  QRectF titleRect() const;

 protected:
  // The pill and the trailing piece asking for another size are placed again.
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _place();
  QRectF _row() const;

  Props _props;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace korvel::xboard
