#include "korvel_app/manager/window_header.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>
#include <utility>

#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/view_state.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "window/desktop_window.h"
#include "window/window_caption_controller.h"

namespace korvel::manager {

// ---- the bar ----

WindowHeaderBar::WindowHeaderBar(Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)), _watcher(new brisel::ScopeWatcher(this, [this] { update(); })) {
  setFixedHeight(kHeaderHeight);
  _watcher->refreshNow();
}

void WindowHeaderBar::setBlurOpacity(std::optional<double> opacity) {
  if (_options.blurOpacity == opacity) return;
  _options.blurOpacity = opacity;
  update();
}

void WindowHeaderBar::paintEvent(QPaintEvent*) {
  const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
  const brisel::ColorScheme& scheme = theme.colorScheme();
  QPainter painter(this);
  // Opaque, or letting the backdrop through at the blur's opacity.
  const brisel::Color surface = _options.blurOpacity ? scheme.surface.withOpacity(*_options.blurOpacity) : scheme.surface;
  painter.fillRect(rect(), surface.toQColor());
  painter.fillRect(QRectF(0, height() - kStyle.hairline, width(), kStyle.hairline), scheme.outlineVariant.toQColor());
  brisel::TextStyle title = brisel::resolveAppTextStyle(brisel::AppTextStyle::footnote, theme, true);
  painter.setFont(title.toFont());
  painter.setPen(scheme.onSurfaceVariant.toQColor());
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.drawText(QRectF(rect()).adjusted(0, 0, 0, -kStyle.hairline), Qt::AlignCenter | Qt::TextSingleLine,
                   _options.title);
}

void WindowHeaderBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) _pressedAt = event->position();
  event->accept();
}

void WindowHeaderBar::mouseMoveEvent(QMouseEvent* event) {
  if (!_pressedAt) return;
  const QPointF moved = event->position() - *_pressedAt;
  if (std::hypot(moved.x(), moved.y()) < kStyle.dragSlop) return;
  _pressedAt.reset();
  if (_options.onDragStart) _options.onDragStart();
}

void WindowHeaderBar::mouseReleaseEvent(QMouseEvent* event) {
  _pressedAt.reset();
  event->accept();
}

void WindowHeaderBar::mouseDoubleClickEvent(QMouseEvent* event) {
  _pressedAt.reset();
  if (event->button() == Qt::LeftButton && _options.onDoubleTap) _options.onDoubleTap();
  event->accept();
}

// ---- the header ----

namespace {

// The panel build's bar: its own scheme from the brand colour, at the brightness around it.
class BrandThemeScope final : public QObject {
 public:
  BrandThemeScope(QWidget* host, brisel::Color seed)
      : QObject(host),
        _seed(seed), _theme(new brisel::Theme(host, brisel::ThemeData::fallback())),
        _watcher(new brisel::ScopeWatcher(host->parentWidget() ? host->parentWidget() : host, [this] { rebuild(); })) {
    _watcher->refreshNow();
  }

 private:
  void rebuild() {
    const brisel::ThemeDataPtr around = brisel::Theme::dataOf(*_watcher);
    const brisel::Brightness brightness = around->colorScheme().brightness;
    if (_built && brightness == _brightness && around == _around) return;
    _around = around;
    _brightness = brightness;
    _built = true;
    auto scheme = std::make_shared<const brisel::ColorScheme>(brisel::ColorScheme::fromSeed(brightness, _seed));
    _theme->setValue(around->copyWith({.colorScheme = std::move(scheme)}));
  }

  brisel::Color _seed;
  brisel::Theme* _theme;
  brisel::ScopeWatcher* _watcher;
  brisel::ThemeDataPtr _around;
  brisel::Brightness _brightness = brisel::Brightness::light;
  bool _built = false;
};

}  // namespace

WindowHeader::WindowHeader(container::ProviderContainer& container, window::DesktopWindow& window,
                           WindowHeaderOptions options, QWidget* parent)
    : QWidget(parent), _container(container), _caption(std::make_unique<window::WindowCaptionController>(window)) {
  setFixedHeight(kHeaderHeight);
  _bar = new WindowHeaderBar(
      {.onDragStart = [&window] { async::detach(window.startDragging()); },
       .onDoubleTap = [caption = _caption.get()] { async::detach(caption->toggleMaximized()); },
       .title = options.title},
      this);
  // A child of the bar: it lives as long as the bar.
  if (options.brandSeed) new BrandThemeScope(_bar, *options.brandSeed);
  _listening += _container.listen(providers::windowBlurProvider, [this](const std::optional<double>&) { _syncBlur(); });
  _listening += _container.listen(providers::isMobileViewProvider, [this](const bool&) { _syncBlur(); });
  _syncBlur();
}

WindowHeader::~WindowHeader() { _caption->dispose(); }

void WindowHeader::_syncBlur() {
  // The narrow layout has no backdrop of its own.
  const bool narrow = _container.read(providers::isMobileViewProvider);
  _bar->setBlurOpacity(narrow ? std::nullopt : _container.read(providers::windowBlurProvider));
}

void WindowHeader::resizeEvent(QResizeEvent*) { _bar->setGeometry(rect()); }

// ---- the container ----

WindowHeaderContainer::WindowHeaderContainer(container::ProviderContainer& container, QWidget* page,
                                             window::DesktopWindow* window, WindowHeaderOptions options, QWidget* parent)
    : QWidget(parent), _container(container), _page(page), _window(window), _options(std::move(options)) {
  _page->setParent(this);
  _listening += _container.listen(providers::isMobileViewProvider, [this](const bool&) { _sync(); });
  _listening += _container.listen(providers::versionProvider, [this](const std::int64_t&) { _sync(); });
  _sync();
}

void WindowHeaderContainer::_sync() {
  const bool wanted = _window && _container.read(providers::versionProvider) > 10 &&
                      _container.read(providers::isMobileViewProvider);
  if (wanted && !_header) {
    _header = new WindowHeader(_container, *_window, _options, this);
    _header->show();
  } else if (!wanted && _header) {
    delete _header;
    _header = nullptr;
  }
  _layOut();
}

void WindowHeaderContainer::resizeEvent(QResizeEvent*) { _layOut(); }

void WindowHeaderContainer::_layOut() {
  const int band = _header ? kHeaderHeight : 0;
  _page->setGeometry(0, band, width(), std::max(0, height() - band));
  if (_header) {
    _header->setGeometry(0, 0, width(), kHeaderHeight);
    _header->raise();
  }
}

}  // namespace korvel::manager
