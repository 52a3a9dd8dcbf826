#include "korvel_app/screens/records/logs/log_views.h"

#include <QPointer>
#include <QStringList>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/small_views.h"
#include "platform/records/enums.h"

namespace korvel::screens {

namespace {

struct LogBodyStyle {
  QString metaSeparator = QStringLiteral("  \u00b7  ");
  QString ruleArrow = QStringLiteral(" \u2192 ");
  QString monospaceFamily = QStringLiteral("JetBrainsMono");
  int emphasizedWeight = 600;
};
const LogBodyStyle kLogBody;

// The outside text escaped, its line breaks kept: a payload never becomes markup.
QString logHtmlText(const QString& text) {
  return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
}

QString logHtmlSpan(const QString& text, const brisel::TextStyle& style) {
  QString css = QStringLiteral("font-family:'%1'; font-size:%2px; font-weight:%3; white-space:pre-wrap;")
                    .arg(style.fontFamily)
                    .arg(style.fontSize)
                    .arg(style.fontWeight);
  if (style.color) css += QStringLiteral(" color:%1;").arg(style.color->toQColor().name(QColor::HexArgb));
  return QStringLiteral("<span style=\"%1\">%2</span>").arg(css, logHtmlText(text));
}

}  // namespace

models::RecordTone logToneOf(models::LogLevel level) {
  switch (level) {
    case models::LogLevel::warning: return models::RecordTone::warning;
    case models::LogLevel::error: return models::RecordTone::error;
    default: return models::RecordTone::neutral;
  }
}

namespace detail {

LogBody::LogBody(LogPayload payload, models::RecordTone tone, QWidget* parent)
    : QLabel(parent), _payload(std::move(payload)), _tone(tone), _watcher(new brisel::ScopeWatcher(this, [this] { refresh(); })) {
  setTextFormat(Qt::RichText);
  setWordWrap(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setAlignment(Qt::AlignLeading | Qt::AlignTop);
  _watcher->refreshNow();
}

void LogBody::refresh() {
  const RecordTextStyles styles = RecordTextStyles::of(*_watcher);
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  QString html;
  if (!_payload.route) {
    html = logHtmlSpan(_payload.message, styles.body);
    if (!_payload.tag.isEmpty()) html += QStringLiteral("<br/>") + logHtmlSpan(_payload.tag, styles.footnote);
  } else {
    const LogRoute& route = *_payload.route;
    html = logHtmlSpan(route.destination, styles.title);
    if (!route.error.isEmpty()) {
      brisel::TextStyle error = styles.footnote;
      if (const auto color = recordToneColor(_tone, scheme)) error.color = *color;
      html += QStringLiteral("<br/>") + logHtmlSpan(route.error, error);
    }
    html += QStringLiteral("<br/>");
    if (!route.rule.isEmpty()) {
      brisel::TextStyle arrow = styles.footnote;
      arrow.fontFamily = kLogBody.monospaceFamily;
      html += logHtmlSpan(route.rule, styles.footnote) + logHtmlSpan(kLogBody.ruleArrow, arrow);
    }
    brisel::TextStyle proxy = styles.footnote;
    proxy.fontWeight = kLogBody.emphasizedWeight;
    proxy.color = scheme.primaryText();
    html += logHtmlSpan(route.proxy, proxy);
    QStringList meta;
    for (const QString* part : std::initializer_list<const QString*>{&_payload.tag, &route.source, &route.process})
      if (!part->isEmpty()) meta << *part;
    html += QStringLiteral("<br/>") + logHtmlSpan(meta.join(kLogBody.metaSeparator), styles.footnote);
  }
  setText(html);
}

}  // namespace detail

LogItem::LogItem(LogEntryPtr entry, QWidget* parent) : QWidget(parent), _entry(std::move(entry)) {
  const models::Log& log = _entry->log();
  const models::RecordTone tone = logToneOf(log.logLevel);
  const QString level = QString::fromUtf8(records::enumName(log.logLevel));
  _level = new RecordLabel(level, tone);
  _level->setOnTap([label = QPointer<RecordLabel>(_level), level] {
    if (label) RecordFilterScope::addFilter(label, {models::RecordFacetKind::level, level.toStdString()});
  });
  _body = new detail::LogBody(logPayloadOf(*_entry), tone);
  auto* header = new RecordHeader({_level}, QString::fromStdString(log.dateTime));
  _card = new RecordListItem(header, _body, {}, this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void LogItem::resizeEvent(QResizeEvent*) { _card->setGeometry(rect()); }

}  // namespace korvel::screens
