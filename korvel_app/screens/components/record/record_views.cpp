#include "korvel_app/screens/components/record/record_views.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <memory>

#include "brisel_ui/controls/surface.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"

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
  const double width = QWidget::width();
  // The whole line is cut as one text; each run keeps its colour up to the cut, and the
  // ellipsis takes the colour of the run it cuts.
  const QString full = text();
  const QString elided = metrics.elidedText(full, Qt::ElideRight, width);
  const bool cut = elided != full;
  qsizetype keep = cut ? std::max<qsizetype>(0, elided.size() - 1) : full.size();
  double x = 0;
  const auto draw = [&](const QString& run, bool muted) {
    const double advance = metrics.horizontalAdvance(run);
    painter.setPen((muted ? theme.colorScheme().onSurfaceVariant : theme.colorScheme().onSurface).toQColor());
    painter.drawText(QPointF(rtl ? width - x - advance : x, baseline), run);
    x += advance;
  };
  for (const Span& span : _spans) {
    const QString shown = span.text.left(keep);
    keep -= shown.size();
    if (!shown.isEmpty()) draw(shown, span.muted);
    if (cut && shown.size() < span.text.size()) {
      draw(QStringLiteral("…"), span.muted);
      break;
    }
  }
}

}  // namespace korvel::screens

namespace korvel::screens {

namespace {

struct RecordViewsStyle {
  double cardRadius = 24;
  QMarginsF cardPadding{16, 12, 16, 12};
  double chipGap = 4;
  double lineGap = 4;
  double trailingGap = 8;
};
constexpr RecordViewsStyle kRecordViews;

brisel::TextStyle headerTextStyle(brisel::ScopeWatcher& watcher) {
  const brisel::ThemeData& theme = brisel::Theme::of(watcher);
  brisel::TextStyle style = brisel::resolveAppTextStyle(brisel::AppTextStyle::caption1, theme);
  style.color = theme.colorScheme().onSurfaceVariant;
  return style;
}

}  // namespace

namespace detail {

RecordStyledText::RecordStyledText(QString text, StyleOf styleOf, Qt::Alignment alignment)
    : _text(std::move(text)), _styleOf(std::move(styleOf)), _alignment(alignment), _watcher(new brisel::ScopeWatcher(this, [this] {
        _style = _styleOf(*_watcher);
        updateGeometry();
        update();
      })) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _watcher->refreshNow();
}

void RecordStyledText::setMaxWidth(int width) {
  if (_maxWidth == width) return;
  _maxWidth = width;
  updateGeometry();
}

QSize RecordStyledText::sizeHint() const {
  const QFontMetricsF metrics(_style.toFont());
  const int natural = int(std::ceil(metrics.horizontalAdvance(_text)));
  return {_maxWidth ? std::min(natural, std::max(0, *_maxWidth)) : natural, int(std::ceil(metrics.height()))};
}

void RecordStyledText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(_style.toFont());
  if (_style.color) painter.setPen(_style.color->toQColor());
  const QFontMetricsF metrics(painter.font());
  painter.drawText(QRectF(rect()), int(_alignment | Qt::AlignVCenter), metrics.elidedText(_text, Qt::ElideRight, width()));
}

}  // namespace detail

void ChildHost::setChild(QWidget* child) {
  if (child == _child) return;
  delete _child;
  _child = child;
  if (_child) {
    _child->setParent(this);
    _child->setGeometry(rect());
    _child->show();
  }
  updateGeometry();
}

QSize ChildHost::sizeHint() const { return _child ? _child->sizeHint() : QSize(); }
bool ChildHost::hasHeightForWidth() const { return _child && _child->hasHeightForWidth(); }
int ChildHost::heightForWidth(int width) const { return _child ? _child->heightForWidth(width) : 0; }
void ChildHost::resizeEvent(QResizeEvent*) {
  if (_child) _child->setGeometry(rect());
}

std::optional<brisel::Color> recordToneColor(models::RecordTone tone, const brisel::ColorScheme& scheme) {
  switch (tone) {
    case models::RecordTone::warning: return scheme.warning();
    case models::RecordTone::error: return scheme.error;
    case models::RecordTone::neutral: return std::nullopt;
  }
  return std::nullopt;
}

brisel::ScopeWatcher* fillWithNestedLevel(QWidget* owner, brisel::PressSurface* surface,
                                          std::function<bool()> nested) {
  auto* scope = new brisel::SurfaceScope(surface, brisel::SurfaceLevel::card);
  // The refresh reads through the watcher itself, known once it is made.
  auto self = std::make_shared<brisel::ScopeWatcher*>(nullptr);
  auto* watcher = new brisel::ScopeWatcher(owner, [self, scope, surface, nested = std::move(nested)] {
    if (nested && !nested()) {
      scope->setValue(brisel::surfaceLevelOf(**self));
      surface->setColor(std::nullopt);
      return;
    }
    const brisel::SurfaceLevel level = brisel::nestedSurfaceLevelOf(**self);
    scope->setValue(level);
    surface->setColor(brisel::Theme::colorSchemeOf(**self).surfaceForLevel(level));
  });
  *self = watcher;
  watcher->refreshNow();
  return watcher;
}

RecordListItem::RecordListItem(QWidget* header, QWidget* body, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _surface(new brisel::PressSurface(this)), _row(new brisel::ListRow) {
  _surface->setPressLook(brisel::PressLook::ink);
  _surface->setShape(brisel::CornerRadii::circular(kRecordViews.cardRadius));
  _surface->setPadding(QMarginsF());
  _surface->setMinSize(QSizeF(0, 0));
  _surface->setOnPressed(std::move(onTap));
  _row->setPadding(kRecordViews.cardPadding);
  _row->setTitle(header);
  _row->setSubtitle(body);
  _row->setAlignment(brisel::ListRowAlignment::top);
  _surface->setChild(_row);
  _watcher = fillWithNestedLevel(this, _surface);
}

QSize RecordListItem::sizeHint() const { return _row->sizeHint(); }
int RecordListItem::heightForWidth(int width) const { return _row->heightForWidth(width); }
void RecordListItem::resizeEvent(QResizeEvent*) { _surface->setGeometry(rect()); }

RecordHeader::RecordHeader(std::vector<QWidget*> chips, std::optional<QString> trailing, QWidget* parent)
    : QWidget(parent), _chips(std::move(chips)) {
  for (QWidget* chip : _chips) chip->setParent(this);
  if (trailing) _trailing = new detail::RecordStyledText(*trailing, headerTextStyle, Qt::AlignTrailing);
  if (_trailing) _trailing->setParent(this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int RecordHeader::arrange(int width, bool place) const {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const auto put = [&](QWidget* w, int x, int y, QSize size) {
    if (place) w->setGeometry(rtl ? width - x - size.width() : x, y, size.width(), size.height());
  };
  int x = 0;
  int y = 0;
  int lineHeight = 0;
  for (QWidget* chip : _chips) {
    const QSize size = chip->sizeHint().boundedTo(QSize(width, QWIDGETSIZE_MAX));
    if (x > 0 && x + size.width() > width) {
      y += lineHeight + int(kRecordViews.lineGap);
      x = 0;
      lineHeight = 0;
    }
    put(chip, x, y, size);
    x += size.width() + int(kRecordViews.chipGap);
    lineHeight = std::max(lineHeight, size.height());
  }
  if (_trailing) {
    const QSize size = _trailing->sizeHint().boundedTo(QSize(width, QWIDGETSIZE_MAX));
    const bool fits = x == 0 || x - int(kRecordViews.chipGap) + int(kRecordViews.trailingGap) + size.width() <= width;
    if (!fits) {
      y += lineHeight + int(kRecordViews.lineGap);
      lineHeight = 0;
    }
    const int top = y + std::max(0, (lineHeight - size.height()) / 2);
    put(_trailing, width - size.width(), top, size);
    lineHeight = std::max(lineHeight, size.height());
  }
  return y + lineHeight;
}

QSize RecordHeader::sizeHint() const {
  int width = 0;
  for (QWidget* chip : _chips) width += chip->sizeHint().width() + int(kRecordViews.chipGap);
  if (_trailing) width += _trailing->sizeHint().width() + int(kRecordViews.trailingGap);
  return {width, arrange(std::max(width, 1), false)};
}

int RecordHeader::heightForWidth(int width) const { return arrange(width, false); }
void RecordHeader::resizeEvent(QResizeEvent*) { arrange(width(), true); }

QString recordTimeText(DateTime time) { return QString::fromStdString(time.toLocal().toIso8601()).left(19).replace('T', ' '); }

std::optional<std::size_t> scrubIndexOf(std::size_t count, double fraction) {
  if (count == 0) return std::nullopt;
  return std::size_t(std::llround(std::clamp(fraction, 0.0, 1.0) * double(count - 1)));
}

RecordTimestamp::RecordTimestamp(const QString& text, QWidget* parent)
    : RecordStyledText(text, [](brisel::ScopeWatcher& watcher) { return headerTextStyle(watcher); }) {
  setParent(parent);
}

RecordArrow::RecordArrow(QWidget* parent)
    : RecordStyledText(QStringLiteral("→"), [](brisel::ScopeWatcher& watcher) {
        brisel::TextStyle style = RecordTextStyles::of(watcher).footnote;
        style.fontFamily = QStringLiteral("JetBrainsMono");
        return style;
      }) {
  setParent(parent);
}

brisel::TextStyle detailValueStyleOf(brisel::ScopeWatcher& watcher) {
  const brisel::ThemeData& theme = brisel::Theme::of(watcher);
  brisel::TextStyle style = brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, theme);
  style.color = theme.colorScheme().onSurfaceVariant;
  return style;
}

DetailRow::DetailRow(const QString& label, std::optional<QString> value, std::optional<QString> copyText,
                     QWidget* parent)
    : DetailRow(label, nullptr, {}, std::move(copyText), parent) {
  if (!value) return;
  auto* text = new detail::RecordStyledText(*value, detailValueStyleOf, Qt::AlignTrailing);
  _fit = [text](int maxWidth) { text->setMaxWidth(maxWidth); };
  static_cast<brisel::DecorationListItem*>(_item)->setTrailing(text);
}

DetailRow::DetailRow(const QString& label, QWidget* value, std::function<void(int)> fit,
                     std::optional<QString> copyText, QWidget* parent)
    : QWidget(parent), _label(label), _fit(std::move(fit)),
      _watcher(new brisel::ScopeWatcher(this, [this] { fitValue(width()); })) {
  auto* item = new brisel::DecorationListItem(label, this);
  if (value) item->setTrailing(value);
  if (copyText)
    item->setOnTap([self = QPointer<DetailRow>(this), text = *copyText] {
      QGuiApplication::clipboard()->setText(text);
      if (self) brisel::showBanner(l10n::currentAppLocalizations().copySuccess());
    });
  _item = item;
}

void DetailRow::fitValue(int width) const {
  if (!_fit) return;
  // The row's sides (16 each) and the gap before the value (16), around the label in the body style.
  constexpr int kDetailRowChrome = 48;
  const QFontMetricsF metrics(brisel::resolveAppTextStyle(brisel::AppTextStyle::body, brisel::Theme::of(*_watcher)).toFont());
  _fit(width - kDetailRowChrome - int(std::ceil(metrics.horizontalAdvance(_label))));
}

QSize DetailRow::sizeHint() const { return _item->sizeHint(); }
int DetailRow::heightForWidth(int width) const {
  fitValue(width);
  return _item->heightForWidth(width);
}
void DetailRow::resizeEvent(QResizeEvent*) {
  fitValue(width());
  _item->setGeometry(rect());
}

std::vector<DetailRow*> detailRowsOf(const std::vector<std::pair<QString, QString>>& pairs) {
  std::vector<DetailRow*> rows;
  for (const auto& [label, value] : pairs)
    if (!value.isEmpty()) rows.push_back(new DetailRow(label, value, value));
  return rows;
}

}  // namespace korvel::screens
