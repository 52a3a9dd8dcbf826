#include "korvel_app/xboard/shell/widgets/xb_error_boundary.h"

#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/print.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/xboard/pages/xb_about_page.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "platform/base/describe_error.h"

namespace korvel::xboard {

namespace {

struct FallbackStyle {
  double padding = 24;
  double icon = 48;
  double iconGap = 12;
  double headlineSize = 16;
  double lineGap = 6;
  double bodySize = 13;
};
constexpr FallbackStyle kFallback;

bool& announced() {
  static bool told = false;
  return told;
}

}  // namespace

bool XbErrorBoundary::versionAnnounced() { return announced(); }

XbErrorBoundary::XbErrorBoundary(QString label, Factory build, QWidget* parent)
    : QWidget(parent), _label(std::move(label)), _build(std::move(build)) {
  // Which build failed is worth knowing in every report: told once, with the first boundary.
  if (!std::exchange(announced(), true)) common::commonPrint().log("[XB-VERSION] " + xbBuildLabel().toStdString());
  _scope = new XbErrorBoundaryScope(this, _label);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

void XbErrorBoundary::setLabel(QString label) {
  _label = std::move(label);
  _scope->setValue(_label);
}

void XbErrorBoundary::rebuild() {
  delete std::exchange(_page, nullptr);
  delete std::exchange(_fallback, nullptr);
  QWidget* page = nullptr;
  try {
    page = _build ? _build() : nullptr;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    common::commonPrint().log(
        "The page 「" + _label.toStdString() + "」 failed to build: " + describeError(failure), common::LogLevel::error);
    _fallback = friendlyErrorWidgetBuilder(failure);
    _show(_fallback);
    // Made outside the boundary, it reads the label once it stands below it.
    if (auto* view = dynamic_cast<detail::XbErrorFallback*>(_fallback)) view->refreshNow();
    return;
  }
  _page = page;
  if (_page) _show(_page);
}

void XbErrorBoundary::_show(QWidget* widget) {
  layout()->addWidget(widget);
  if (isVisible()) widget->show();
}

QWidget* XbErrorBoundary::friendlyErrorWidgetBuilder(const std::exception_ptr&) { return new detail::XbErrorFallback; }

namespace detail {

XbErrorFallback::XbErrorFallback(QWidget* parent) : QWidget(parent) {
  _watcher = new brisel::ScopeWatcher(this, [this] {
    const QString* label = XbErrorBoundaryScope::maybeOf(*_watcher);
    _headline = label ? QStringLiteral("「") + *label + QStringLiteral("」出错了") : QStringLiteral("页面出错了");
    setAccessibleName(_headline);
    update();
  });
  _watcher->refreshNow();
}

void XbErrorFallback::refreshNow() { _watcher->refreshNow(); }

QSize XbErrorFallback::sizeHint() const { return {320, 200}; }

void XbErrorFallback::paintEvent(QPaintEvent*) {
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
  const brisel::Measure* measure = screens::measureIn(*_watcher);
  const brisel::TextStyle headline = xbTextStyle(theme, measure, kFallback.headlineSize, 600, scheme.onSurface);
  const brisel::TextStyle body = xbTextStyle(theme, measure, kFallback.bodySize, 400, scheme.onSurfaceVariant);
  const QRectF area = QRectF(rect()).adjusted(kFallback.padding, kFallback.padding, -kFallback.padding, -kFallback.padding);
  const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
  const QRectF headBox = QFontMetricsF(headline.toFont()).boundingRect(QRectF(0, 0, area.width(), 1e6), flags, _headline);
  const QString note = QStringLiteral("其它功能仍可正常使用");
  const QRectF noteBox = QFontMetricsF(body.toFont()).boundingRect(QRectF(0, 0, area.width(), 1e6), flags, note);
  const double block = kFallback.icon + kFallback.iconGap + headBox.height() + kFallback.lineGap + noteBox.height();
  double y = area.top() + std::max(0.0, (area.height() - block) / 2);

  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF icon(area.center().x() - kFallback.icon / 2, y, kFallback.icon, kFallback.icon);
  brisel::paintGlyphIcon(p, icon, *brisel::glyphs::alert(), kFallback.icon, 0, scheme.error, layoutDirection());
  y += kFallback.icon + kFallback.iconGap;
  p.setFont(headline.toFont());
  p.setPen(scheme.onSurface.toQColor());
  p.drawText(QRectF(area.left(), y, area.width(), headBox.height()), flags, _headline);
  y += headBox.height() + kFallback.lineGap;
  p.setFont(body.toFont());
  p.setPen(scheme.onSurfaceVariant.toQColor());
  p.drawText(QRectF(area.left(), y, area.width(), noteBox.height()), flags, note);
}

}  // namespace detail

}  // namespace korvel::xboard
