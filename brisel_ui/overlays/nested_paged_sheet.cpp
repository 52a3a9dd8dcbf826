#include "brisel_ui/overlays/sheets.h"

#include <QKeyEvent>
#include <QPointer>

#include "brisel_ui/overlays/sheet_geometry.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/routes/navigator_resizable.h"
#include "brisel_ui/overlays/snap_sheet.h"
#include "brisel_ui/overlays/sheet_scopes.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

struct NestedPagedSheet::Private {
  NestedPagedSheet* q_;
  ScopeWatcher* watcher;
  Surface* surface;
  Navigator* navigator;
  NavigatorResizable* resizable;
  SheetDragHandle* handle;
  std::optional<SheetType> type;
  std::function<void()> onClose;
  DismissHook dismissHook;
  std::shared_ptr<SheetDismissNotifier> registered;
  SheetDismissHandler dismissHandler;

  bool canGoBack() const { return navigator->depth() > 1; }

  static QCoro::Task<> dismiss(QPointer<NestedPagedSheet> self) {
    if (!self) co_return;
    if (!self->d->dismissHook) {
      self->d->closeSheet();
      co_return;
    }
    DismissHook hook = self->d->dismissHook;
    const bool canGoBack = self->d->canGoBack();
    co_await hook(canGoBack);
  }

  // Closes the sheet that shows this one.
  void closeSheet() {
    for (QWidget* w = q_->parentWidget(); w; w = w->parentWidget()) {
      if (auto* side = dynamic_cast<SideSheet*>(w)) return side->close();
      if (auto* form = dynamic_cast<FormSheetRoute*>(w)) return form->close();
      if (auto* snap = dynamic_cast<SnapSheetRoute*>(w)) return snap->dismiss();
    }
  }

  void refresh() {
    type = SheetProvider::typeOf(*watcher);
    const bool bottom = type == SheetType::bottomSheet;
    const double r = bottom ? sheet::sheetCornerRadius(std::nullopt) : 0;
    surface->setShape(CornerRadii{r, r, 0, 0});
    surface->setColor(Theme::colorSchemeOf(*watcher).surfaceForLevel(SurfaceLevel::page));
    handle->setVisible(bottom);
    // The sheet's dismissal comes here while this sheet lives.
    const std::shared_ptr<SheetDismissNotifier>* slot = SheetDismissScope::maybeOf(*watcher);
    const std::shared_ptr<SheetDismissNotifier> next = slot ? *slot : nullptr;
    if (next != registered) {
      unregister();
      if (next) next->setValue(dismissHandler);
      registered = next;
    }
  }

  void unregister() {
    if (registered && registered->value() == dismissHandler) registered->setValue({});
    registered = nullptr;
  }
};

NestedPagedSheet::NestedPagedSheet(QWidget* firstPage, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Private>()) {
  d->q_ = this;
  setFocusPolicy(Qt::StrongFocus);
  d->surface = new Surface(this);
  d->surface->setClipsContent(true);
  d->surface->setAbsorbsHits(true);
  d->navigator = new SheetPagesNavigator(firstPage);
  // The sheet takes the size of the page it shows.
  d->resizable = new NavigatorResizable(d->navigator);
  d->surface->setChild(d->resizable);
  d->handle = new SheetDragHandle(this);
  // The coroutine takes its state as a parameter: the handler's closure may go while it waits.
  d->dismissHandler = SheetDismissHandler([self = QPointer<NestedPagedSheet>(this)] { return Private::dismiss(self); });
  d->watcher = new ScopeWatcher(this, [this] { d->refresh(); });
  d->watcher->refreshNow();
}

NestedPagedSheet::~NestedPagedSheet() { d->unregister(); }

Navigator* NestedPagedSheet::navigator() const { return d->navigator; }
void NestedPagedSheet::setOnClose(std::function<void()> onClose) { d->onClose = std::move(onClose); }
void NestedPagedSheet::setDismissHook(DismissHook hook) { d->dismissHook = std::move(hook); }

void NestedPagedSheet::handleBack() {
  if (d->canGoBack()) {
    d->navigator->maybePop();
    return;
  }
  if (d->onClose) d->onClose();
  else d->closeSheet();
}

QSize NestedPagedSheet::sizeHint() const { return d->resizable->sizeHint(); }
bool NestedPagedSheet::hasHeightForWidth() const { return true; }
int NestedPagedSheet::heightForWidth(int width) const { return d->resizable->heightForWidth(width); }

void NestedPagedSheet::resizeEvent(QResizeEvent*) {
  d->surface->setGeometry(rect());
  d->handle->setGeometry(0, 0, width(), d->handle->sizeHint().height());
  d->handle->raise();
}

void NestedPagedSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape) return QWidget::keyPressEvent(event);
  handleBack();
}

}  // namespace brisel
