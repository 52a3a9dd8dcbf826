#include "korvel_app/screens/components/form/nested_form_sheet.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/overlays/sheet_scopes.h"
#include "brisel_ui/overlays/sheets.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/small_views.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"

namespace korvel::screens::form {

namespace {

NestedFormSheetHost* nestedFormSheetAround(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (auto* host = dynamic_cast<NestedFormSheetHost*>(w)) return host;
  return nullptr;
}

}  // namespace

NestedFormSheetHost::NestedFormSheetHost(container::ProviderContainer& parent, std::vector<container::Override> overrides,
                                         std::optional<std::int64_t> profileId, QWidget* widgetParent)
    : QWidget(widgetParent), _scope(std::make_unique<container::ProviderContainer>(std::move(overrides), &parent)) {
  if (profileId) new ProfileIdProvider(this, *profileId);
}

NestedFormSheetHost::~NestedFormSheetHost() {
  // The pages watch the sheet's scope: they go before it.
  delete _sheet;
  _sheet = nullptr;
}

void NestedFormSheetHost::buildSheet(const NestedFormBuilder& builder) {
  QWidget* first = builder ? builder(*_scope) : nullptr;
  if (!first) first = new QWidget;
  _sheet = new brisel::NestedPagedSheet(first, this);
  _sheet->setOnClose([self = QPointer<NestedFormSheetHost>(this)] {
    if (self) async::detach(self->handleDismiss(false));
  });
  _sheet->setDismissHook([self = QPointer<NestedFormSheetHost>(this)](bool canGoBack) -> QCoro::Task<> {
    if (self) co_await self->handleDismiss(canGoBack);
  });
  // The pages' own close buttons step back through the sheet too, so the guard hears of them;
  // the kind of sheet is the outer one's.
  auto* facts = new brisel::SheetProvider(this, brisel::SheetFacts{});
  const korvel::Callback<void()> back([self = QPointer<NestedFormSheetHost>(this)] {
    if (self && self->_sheet) self->_sheet->handleBack();
  });
  _watcher = new brisel::ScopeWatcher(this, [this, facts, back] {
    const std::optional<brisel::SheetType> type = brisel::SheetProvider::typeOf(*_watcher);
    facts->setValue(brisel::SheetFacts{.type = type.value_or(brisel::SheetType::page), .onPopSheet = {}, .onBack = back});
  });
  _watcher->refreshNow();
}

QCoro::Task<> NestedFormSheetHost::handleDismiss(bool confirm) {
  QPointer<NestedFormSheetHost> self(this);
  if (_dismissing) co_return;
  _dismissing = true;
  if (confirm && !hasChanges()) {
    // Made outside the co_await expression: GCC destroys that expression's temporaries twice.
    QCoro::Task<std::optional<bool>> asking =
        dialogs().showConfirm(l10n::currentAppLocalizations().confirmExitWindow(), {}, Dialogs::contextOf(this));
    const std::optional<bool> answer = co_await std::move(asking);
    if (!self) co_return;
    if (answer != true) {
      _dismissing = false;
      co_return;
    }
  }
  try {
    co_await closingStep(self);
  } catch (...) {
    if (self) self->_dismissing = false;
    throw;
  }
  if (self) self->_dismissing = false;
}

QCoro::Task<> NestedFormSheetHost::closingStep(QPointer<NestedFormSheetHost> self) {
  if (!self) co_return;
  if (self->hasChanges()) {
    QCoro::Task<std::optional<bool>> asking = dialogs().showSaveChangesConfirm(std::nullopt, Dialogs::contextOf(self));
    const std::optional<bool> save = co_await std::move(asking);
    // Dismissed, or the sheet went meanwhile: it stays as it is.
    if (!save || !self) co_return;
    if (*save) {
      // The editor's save closes the sheet once it has stored the value.
      if (NestedFormSave handler = self->_saveHandler) co_await handler();
      co_return;
    }
  }
  self->closeRoute();
}

void NestedFormSheetHost::closeRoute() { closeSheetAround(this); }

QSize NestedFormSheetHost::sizeHint() const { return _sheet ? _sheet->sizeHint() : QWidget::sizeHint(); }
int NestedFormSheetHost::heightForWidth(int width) const { return _sheet ? _sheet->heightForWidth(width) : -1; }

void NestedFormSheetHost::resizeEvent(QResizeEvent*) {
  if (_sheet) _sheet->setGeometry(rect());
}

bool NestedFormSheetHost::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

void registerNestedFormSave(QWidget* context, NestedFormSave action) {
  if (!context) return;
  if (NestedFormSheetHost* host = nestedFormSheetAround(context)) {
    host->_saveHandler = std::move(action);
    return;
  }
  // A page is made before the sheet's navigator takes it.
  QTimer::singleShot(0, context, [page = QPointer<QWidget>(context), action = std::move(action)]() mutable {
    if (NestedFormSheetHost* host = page ? nestedFormSheetAround(page) : nullptr) host->_saveHandler = std::move(action);
  });
}

QCoro::Task<> showNestedFormSheetHost(QWidget* from, NestedFormSheetHost* sheet) {
  brisel::SheetProps props;
  props.backgroundColor = brisel::Color(0);
  try {
    co_await async::awaitProduced<bool>([&](auto& closed) {
      brisel::showSheet(from, sheet, [closed]() mutable { closed.complete(true); }, props);
    });
  } catch (const async::BrokenPromise&) {
  }
}

}  // namespace korvel::screens::form
