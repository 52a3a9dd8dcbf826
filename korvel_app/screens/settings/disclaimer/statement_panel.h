#pragma once

// The pieces the disclaimer page and its dialog draw the statement with.

#include <QMarginsF>
#include <QString>
#include <QWidget>
#include <optional>

namespace brisel {
class ScopeWatcher;
}

namespace korvel::screens::detail {

// A rounded-superellipse panel in the surface colour one level in, its child inside `padding`.
class StatementPanel final : public QWidget {
 public:
  StatementPanel(QWidget* child, double radius, QMarginsF padding, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _child;
  double _radius;
  QMarginsF _padding;
  brisel::ScopeWatcher* _watcher;
};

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

// An empty box of a fixed height: the gaps between the statement's pieces.
class FixedGap final : public QWidget {
 public:
  explicit FixedGap(int height, QWidget* parent = nullptr) : QWidget(parent), _height(height) {}
  QSize sizeHint() const override { return {0, _height}; }

 private:
  int _height;
};

}  // namespace korvel::screens::detail
