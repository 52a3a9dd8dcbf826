#include "korvel_app/screens/settings/disclaimer/statement_panel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <utility>

#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/core/scope.h"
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
