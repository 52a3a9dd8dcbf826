#include "korvel_app/manager/theme_manager.h"

#include <QEvent>
#include <QWidget>

#include "brisel_ui/core/view_scope.h"
#include "korvel_app/providers/app.h"
#include "platform/container/container.h"

namespace korvel::manager {

namespace {

// The media the page tree gets, with one change: a top padding of more than 30 % of the view's
// height (a status area reported for a much taller screen) is taken as 20.
QMarginsF appMediaQuery(QMarginsF padding, double viewHeight) {
  if (padding.top() > 0.3 * viewHeight) padding.setTop(20);
  return padding;
}

}  // namespace

ThemeManager::ThemeManager(QWidget* view, container::ProviderContainer& container, AfterFrame runAfterFrame)
    : QObject(view),
      _view(view),
      _container(container),
      _runAfterFrame(std::move(runAfterFrame)),
      _media(new brisel::ViewPaddingScope(view, QMarginsF(), this)) {
  view->installEventFilter(this);
  if (view->testAttribute(Qt::WA_Resized)) _storeSizeAfterFrame();
}

ThemeManager::~ThemeManager() { *_alive = false; }

void ThemeManager::setWindowPadding(QMarginsF padding) {
  _windowPadding = padding;
  _passMedia();
}

void ThemeManager::_passMedia() { _media->setValue(appMediaQuery(_windowPadding, _view->height())); }

bool ThemeManager::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _view && event->type() == QEvent::Resize) {
    _passMedia();
    _storeSizeAfterFrame();
  }
  return false;
}

void ThemeManager::_storeSizeAfterFrame() {
  // One store a frame. (Waiting for a frame may itself install a filter on the view, which
  // hands this filter the same event again.)
  if (_storePending) return;
  _storePending = true;
  _runAfterFrame([this, alive = std::weak_ptr<bool>(_alive)] {
    if (alive.expired()) return;
    _storePending = false;
    // The size laid out last: later layouts of the same frame count, earlier ones do not.
    const QSize size = _view->size();
    _container.read(providers::viewSizeProvider.notifier())
        ->setState(providers::Size{.width = double(size.width()), .height = double(size.height())});
  });
}

LocaleManager::LocaleManager(container::ProviderContainer& container, AfterFrame runAfterFrame)
    : _container(container), _runAfterFrame(std::move(runAfterFrame)) {}

LocaleManager::~LocaleManager() { *_alive = false; }

void LocaleManager::localeRead(const std::optional<std::string>& locale) {
  if (_locale == locale) return;
  _locale = locale;
  _runAfterFrame([this, alive = std::weak_ptr<bool>(_alive), locale] {
    if (alive.expired() || _locale != locale) return;
    _container.read(providers::loadedLocaleProvider.notifier())->setState(locale);
  });
}

}  // namespace korvel::manager
