#pragma once

// The pieces the disclaimer page and its dialog draw the statement with.

#include <QString>
#include <QWidget>
#include <optional>

namespace brisel {
class ScopeWatcher;
}

namespace korvel::screens::detail {

// Text wrapped over as many lines as it needs, in the subheadline style and the scheme's
// `onSurfaceVariant`; `lineHeight` (a multiple of the size) spaces its lines, the font's own
// spacing without it.
class StatementText final : public QWidget {
 public:
  StatementText(QString text, std::optional<double> lineHeight, QWidget* parent = nullptr);

  const QString& text() const { return _text; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double lineStep() const;

  QString _text;
  std::optional<double> _lineHeight;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace korvel::screens::detail
