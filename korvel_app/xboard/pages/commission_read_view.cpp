#include "korvel_app/xboard/pages/commission_read_view.h"

#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "korvel_app/xboard/widgets/xb_html_view.h"
#include "korvel_app/xboard/widgets/xb_states.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/container/container.h"

namespace korvel::xboard {

bool commissionWriteHeld(const CommissionSession& session) { return session.writeInFlight().has_value(); }

brisel::TextButton* makeCommissionTextButton(const QString& text, bool onCard) {
  auto* button = new brisel::TextButton(text);
  auto look = std::make_shared<brisel::ScopeWatcher*>(nullptr);
  *look = new brisel::ScopeWatcher(button, [button, look, onCard] {
    brisel::ScopeWatcher& w = **look;
    const XbTokens& tokens = XbTokens::of(w);
    const QColor behind = (onCard ? tokens.card : tokens.background).toQColor();
    const QColor ink = xbReadableWithMargin(brisel::Theme::colorSchemeOf(w).primary.toQColor(), behind);
    button->setStyle(brisel::buttonStyleFrom({.foregroundColor = brisel::Color(ink.rgba())}));
  });
  (*look)->refreshNow();
  return button;
}

namespace detail {

namespace {

void clearBackground(QWidget* widget) {
  widget->setAutoFillBackground(false);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, Qt::transparent);
  palette.setColor(QPalette::Base, Qt::transparent);
  widget->setPalette(palette);
}

// The asynchronous view in the scrolling column: it takes the room it is given.
class AsyncSlot : public QWidget {
 public:
  explicit AsyncSlot(XbAsyncView::Props props) {
    _view = new XbAsyncView(std::move(props), this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  }
  XbAsyncView* view() const { return _view; }
  QSize sizeHint() const override { return {400, 0}; }
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void resizeEvent(QResizeEvent*) override { _view->setGeometry(rect()); }

 private:
  XbAsyncView* _view;
};

}  // namespace

CommissionReadState::CommissionReadState(container::ProviderContainer& container, Props props, QWidget* parent)
    : QWidget(parent), _container(&container), _props(std::move(props)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _column = new QWidget;
  _rows = new QVBoxLayout(_column);
  _rows->setContentsMargins(0, 0, 0, 0);
  _rows->setSpacing(0);
  clearBackground(_column);
  _scroll = makeXbScrollArea(_column);
  // Always scrollable, so that a short page can be pulled as well.
  _scroll->setWidgetResizable(true);
  _pull = new XbPullToRefresh(
      _scroll, [this] { return _pulled(); }, this);
  layout->addWidget(_pull);
  _recovery = std::make_unique<XbPanelRecoverySource>(container);
}

CommissionReadState::~CommissionReadState() { *_alive = false; }

void CommissionReadState::start() {
  _watcher = new container::WidgetWatcher(this, *_container, [this] { _update(); });
  _watcher->refreshNow();
}

QWidget* CommissionReadState::progressBar() const { return _bar && !_bar->isHidden() ? _bar.data() : nullptr; }
QWidget* CommissionReadState::retryButton() const { return _retry && !_retry->isHidden() ? _retry.data() : nullptr; }

bool CommissionReadState::_ownerCurrent() const {
  return _owner && _container->read(commissionReadOwnerProvider) == *_owner;
}

QCoro::Task<void> CommissionReadState::refresh() {
  if (!*_alive || _refreshing || _value.loading || !_ownerCurrent()) co_return;
  const std::shared_ptr<bool> alive = _alive;
  _refreshing = true;
  try {
    auto refreshing = _props.refresh();
    co_await std::move(refreshing);
  } catch (...) {
    // The provider shows the failure.
  }
  if (*alive) _refreshing = false;
}

QCoro::Task<void> CommissionReadState::_pulled() {
  if (_props.onPullRefresh) _props.onPullRefresh();
  co_await refresh();
}

void CommissionReadState::_update() {
  const CommissionReadOwner owner = _watcher->watch(commissionReadOwnerProvider);
  if (!_owner || owner != *_owner) {
    // Another login or service: what was shown belongs to someone else.
    _owner = owner;
    _lastData.reset();
    _recheckAfterLoad = false;
  }
  _value = watchValue(*_watcher);
  if (!_value.loading && !_value.error && _value.data && (!_lastData || !sameData(_lastData.get(), _value.data.get())))
    _lastData = _value.data;
  if (_recheckAfterLoad && !_value.loading) {
    _recheckAfterLoad = false;
    if (isTransientPanelError(_value.error)) _scheduleRecheck();
  }
  _show();
}

void CommissionReadState::_scheduleRecheck() {
  const std::shared_ptr<bool> alive = _alive;
  QPointer<CommissionReadState> self(this);
  const CommissionReadOwner owner = *_owner;
  // After the frame that shows the load's end.
  QTimer::singleShot(0, this, [self, owner] {
    if (!self) return;
    async::detach(runWhenPageVisible(
        self, [self, owner] { return self && self->_ownerCurrent() && *self->_owner == owner; }, std::nullopt,
        [self]() -> QCoro::Task<void> {
          if (self) co_await self->refresh();
        }));
  });
}

void CommissionReadState::_show() {
  if (!_lastData) {
    _content = nullptr;
    _contentData = nullptr;
    XbAsyncView::Props props{.loading = _value.loading,
                             .retrying = _value.loading && _refreshing,
                             .error = _value.loading ? nullptr : _value.error,
                             .onRetry = [this] { async::detach(refresh()); },
                             .builder = [] { return new QWidget; },
                             .retryingText = QStringLiteral("正在刷新服务，请稍候…"),
                             .errorText = _props.errorLabel,
                             .skeletonKind = _props.skeletonKind};
    if (_async) {
      _async->setProps(std::move(props));
      return;
    }
    while (QLayoutItem* item = _rows->takeAt(0)) {
      if (QWidget* old = item->widget()) {
        old->hide();
        old->deleteLater();
      }
      delete item;
    }
    // Going with the last data's column: made anew when data come again.
    _bar = nullptr;
    _retry = nullptr;
    auto* slot = new AsyncSlot(std::move(props));
    _async = slot->view();
    _rows->addWidget(slot, 1);
    return;
  }
  if (_async) {
    QWidget* slot = _async->parentWidget();
    _rows->removeWidget(slot);
    slot->hide();
    slot->deleteLater();
    _async = nullptr;
  }
  if (!_bar) {
    auto* bar = new brisel::LinearProgressIndicator();
    bar->setObjectName(QStringLiteral("commission-read-progress"));
    bar->setFixedHeight(2);
    _bar = bar;
    _rows->insertWidget(0, bar);
    auto* retry = makeCommissionTextButton(_props.errorLabel + QStringLiteral("，当前显示上次数据 · 重试"));
    retry->setObjectName(QStringLiteral("commission-read-retry"));
    retry->setOnPressed([this] { async::detach(refresh()); });
    _retry = retry;
    _rows->insertWidget(1, retry, 0, Qt::AlignLeft);
  }
  _bar->setVisible(_value.loading);
  _retry->setVisible(static_cast<bool>(_value.error));
  if (_contentData == _lastData.get() && _content) return;
  QWidget* previous = _content;
  QWidget* made = buildContent(_lastData.get(), previous);
  _contentData = _lastData.get();
  if (made == previous) return;
  if (previous) {
    _rows->removeWidget(previous);
    previous->hide();
    previous->deleteLater();
  }
  _content = made;
  _rows->addWidget(made, 1);
}

void CommissionReadState::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _listenForRecovery();
}

void CommissionReadState::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  _listenForRecovery();
}

void CommissionReadState::_listenForRecovery() {
  // The listener keeps whether the view was on screen when it was made.
  _recoveryListen = listenNetworkReadRecovery(this, *_recovery, [this] { _recovered(); });
}

void CommissionReadState::_recovered() {
  if (_value.loading) {
    _recheckAfterLoad = true;
    return;
  }
  if (isTransientPanelError(_value.error)) async::detach(refresh());
}

}  // namespace detail

}  // namespace korvel::xboard
