#include "korvel_app/screens/settings/disclaimer/statement_panel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <utility>

#include "brisel_ui/controls/surface.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/theme/theme.h"

namespace korvel::screens::detail {

namespace {

QFont statementFont(brisel::ScopeWatcher& watcher) {
  return brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, brisel::Theme::of(watcher)).toFont();
}

// Lays `text` out at `width`, each line `step` apart, its glyphs centred in its step.
void layOutStatement(QTextLayout& layout, double width, double step) {
  QTextOption option(Qt::AlignLeading);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  double y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(1.0, width));
    line.setPosition(QPointF(0, y + (step - line.height()) / 2));
    y += step;
  }
  layout.endLayout();
}

}  // namespace

// ---- StatementPanel ----

StatementPanel::StatementPanel(QWidget* child, double radius, QMarginsF padding, QWidget* parent)
    : QWidget(parent), _child(child), _radius(radius), _padding(padding),
      _watcher(new brisel::ScopeWatcher(this, [this] { update(); })) {
  _child->setParent(this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  _watcher->refreshNow();
}

QSize StatementPanel::sizeHint() const {
  const QSize inner = _child->sizeHint();
  return {int(std::ceil(inner.width() + _padding.left() + _padding.right())),
          int(std::ceil(inner.height() + _padding.top() + _padding.bottom()))};
}

int StatementPanel::heightForWidth(int width) const {
  const int inner = std::max(0, int(width - _padding.left() - _padding.right()));
  return int(std::ceil(brisel::heightForWidthOf(_child, inner) + _padding.top() + _padding.bottom()));
}

void StatementPanel::paintEvent(QPaintEvent*) {
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(brisel::roundedSuperellipsePath(QRectF(rect()), _radius),
                   scheme.surfaceForLevel(brisel::nestedSurfaceLevelOf(*_watcher)).toQColor());
}

void StatementPanel::resizeEvent(QResizeEvent*) {
  _child->setGeometry(QRectF(rect()).marginsRemoved(_padding).toRect());
}

// ---- StatementText ----

StatementText::StatementText(QString text, std::optional<double> lineHeight, QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _lineHeight(lineHeight), _watcher(new brisel::ScopeWatcher(this, [this] {
        updateGeometry();
        update();
      })) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAccessibleName(_text);
  _watcher->refreshNow();
}

double StatementText::lineStep() const {
  const QFont font = statementFont(*_watcher);
  if (_lineHeight) return font.pixelSize() * *_lineHeight;
  return QFontMetricsF(font).lineSpacing();
}

int StatementText::heightForWidth(int width) const {
  QTextLayout layout(_text, statementFont(*_watcher));
  layOutStatement(layout, width, lineStep());
  return int(std::ceil(std::max(1, layout.lineCount()) * lineStep()));
}

QSize StatementText::sizeHint() const {
  const int width = int(std::ceil(QFontMetricsF(statementFont(*_watcher)).horizontalAdvance(_text))) + 1;
  return {std::min(width, 480), heightForWidth(std::min(width, 480))};
}

void StatementText::paintEvent(QPaintEvent*) {
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  QTextLayout layout(_text, statementFont(*_watcher));
  layOutStatement(layout, width(), lineStep());
  QPainter painter(this);
  painter.setPen(scheme.onSurfaceVariant.toQColor());
  layout.draw(&painter, QPointF(0, 0));
}

}  // namespace korvel::screens::detail
