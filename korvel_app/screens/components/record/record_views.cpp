#include "korvel_app/screens/components/record/record_views.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "brisel_ui/controls/surface.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"

namespace korvel::screens {

RecordTextStyles RecordTextStyles::of(brisel::ScopeWatcher& watcher) {
  const brisel::ThemeData& theme = brisel::Theme::of(watcher);
  const brisel::ColorScheme& scheme = theme.colorScheme();
  RecordTextStyles styles{brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, theme, true),
                          brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, theme),
                          brisel::resolveAppTextStyle(brisel::AppTextStyle::footnote, theme)};
  styles.title.color = scheme.onSurface;
  styles.body.color = scheme.onSurface;
  styles.footnote.color = scheme.onSurfaceVariant;
  return styles;
}

RecordLabel::RecordLabel(const QString& text, models::RecordTone tone, std::function<void()> onTap, QWidget* parent)
    : TonalChip(text, parent), _tone(tone) {
  if (onTap) setOnTap(std::move(onTap));
  refreshFromScopes();
}

void RecordLabel::refreshFromScopes() {
  TonalChip::refreshFromScopes();
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(scopeWatcher());
  switch (_tone) {
    case models::RecordTone::error:
      setColors(scheme.errorContainer, scheme.onErrorContainer);
      return;
    case models::RecordTone::warning:
      setColors(scheme.warningContainer(), scheme.onWarningContainer());
      return;
    case models::RecordTone::neutral:
      setColors(scheme.surfaceForLevel(brisel::nestedSurfaceLevelOf(scopeWatcher())), scheme.onSurfaceVariant);
      return;
  }
}

RecordSpansText::RecordSpansText(std::vector<Span> spans, QWidget* parent)
    : QWidget(parent), _spans(std::move(spans)), _watcher(new brisel::ScopeWatcher(this, [this] {
        updateGeometry();
        update();
      })) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  _watcher->refreshNow();
}

QString RecordSpansText::text() const {
  QString text;
  for (const Span& span : _spans) text += span.text;
  return text;
}

QSize RecordSpansText::sizeHint() const {
  const QFontMetricsF metrics(brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, brisel::Theme::of(*_watcher)).toFont());
  return QSizeF(std::ceil(metrics.horizontalAdvance(text())), std::ceil(metrics.height())).toSize();
}

void RecordSpansText::paintEvent(QPaintEvent*) {
  const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, theme).toFont());
  const QFontMetricsF metrics(painter.font());
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
  double x = 0;
  const double width = QWidget::width();
  for (const Span& span : _spans) {
    if (x >= width) break;
    const double advance = metrics.horizontalAdvance(span.text);
    // The run that does not fit ends the line with an ellipsis.
    const QString shown = x + advance <= width ? span.text : metrics.elidedText(span.text, Qt::ElideRight, width - x);
    const double shownWidth = metrics.horizontalAdvance(shown);
    painter.setPen((span.muted ? theme.colorScheme().onSurfaceVariant : theme.colorScheme().onSurface).toQColor());
    painter.drawText(QPointF(rtl ? width - x - shownWidth : x, baseline), shown);
    x += shownWidth;
    if (shown != span.text) break;
  }
}

}  // namespace korvel::screens
