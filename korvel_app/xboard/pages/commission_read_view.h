#pragma once

// The frame of the screens that read commission data of the present login: the invitation page, the
// commission records and the share page. It keeps the last good data on screen while a refresh runs
// or fails, drops it once the login or the service changes, refreshes on a pull and reads once more
// by itself when the network comes back after a transient failure.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "korvel_app/models/enums.h"
#include "korvel_app/xboard/providers/invite_provider.h"
#include "platform/async/detach.h"
#include "platform/base/subscription.h"
#include "platform/container/async_value.h"
#include "platform/container/widget_watcher.h"

class QScrollArea;
class QVBoxLayout;

namespace brisel {
class TextButton;
}

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::xboard {

class XbAsyncView;
class XbPanelRecoverySource;
class XbPullToRefresh;

// Whether a commission write holds the session's write slot now.
bool commissionWriteHeld(const CommissionSession& session);

// A text button in the brand made readable on the page background, or on the card colour with
// `onCard`, following the theme.
brisel::TextButton* makeCommissionTextButton(const QString& text, bool onCard = false);

namespace detail {

// The read as the view sees it: the data only when it arrived without an error.
struct CommissionReadValue {
  bool loading = false;
  std::exception_ptr error;
  std::shared_ptr<const void> data;
};

// What the view does, apart from the type of its data.
class CommissionReadState : public QWidget {
 public:
  struct Props {
    // Reads the data again; its failure is the provider's to show.
    std::function<QCoro::Task<void>()> refresh;
    QString errorLabel;
    models::XbSkeletonKind skeletonKind = models::XbSkeletonKind::list;
    // Extra work of a pull, before the refresh.
    std::function<void()> onPullRefresh;
  };

  ~CommissionReadState() override;

  // The refresh of the retry buttons and of the pull: nothing while one of this view runs, the read
  // loads, or the data no longer belong to the owner they were shown for.
  QCoro::Task<void> refresh();

  bool hasLastData() const { return static_cast<bool>(_lastData); }
  const void* lastDataPointer() const { return _lastData.get(); }
  bool isRefreshing() const { return _refreshing; }
  bool recheckAfterLoad() const { return _recheckAfterLoad; }
  const CommissionReadOwner& owner() const { return *_owner; }
  const QString& errorLabel() const { return _props.errorLabel; }

  XbPullToRefresh* pullToRefresh() const { return _pull; }
  QScrollArea* scrollArea() const { return _scroll; }
  // Shown while there is no last data.
  XbAsyncView* asyncView() const { return _async; }
  // Over the last data: the bar while loading and the retry button while failed (null when hidden).
  QWidget* progressBar() const;
  QWidget* retryButton() const;
  // The content built for the last data, or null.
  QWidget* content() const { return _content; }

 protected:
  CommissionReadState(container::ProviderContainer& container, Props props, QWidget* parent);
  // Starts following; made separately, as it calls the virtual members.
  void start();

  virtual CommissionReadValue watchValue(container::WidgetWatcher& watcher) = 0;
  virtual bool sameData(const void* a, const void* b) const = 0;
  // The content for `data`; `current`, when given, is the content shown now, which may be updated and
  // returned.
  virtual QWidget* buildContent(const void* data, QWidget* current) = 0;

  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool _ownerCurrent() const;
  void _update();
  void _show();
  void _listenForRecovery();
  void _recovered();
  void _scheduleRecheck();
  QCoro::Task<void> _pulled();

  container::ProviderContainer* _container;
  Props _props;
  container::WidgetWatcher* _watcher = nullptr;
  std::unique_ptr<XbPanelRecoverySource> _recovery;
  Subscription _recoveryListen;

  std::optional<CommissionReadOwner> _owner;
  std::shared_ptr<const void> _lastData;
  bool _refreshing = false;
  bool _recheckAfterLoad = false;
  CommissionReadValue _value;

  XbPullToRefresh* _pull = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _column = nullptr;
  QVBoxLayout* _rows = nullptr;
  XbAsyncView* _async = nullptr;
  QPointer<QWidget> _bar;
  QPointer<QWidget> _retry;
  QWidget* _content = nullptr;
  const void* _contentData = nullptr;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace detail

// The view over one commission read of data T.
template <class T>
class CommissionReadView : public detail::CommissionReadState {
 public:
  // The read's value now, watched through the view's watcher.
  using Value = std::function<container::AsyncValue<T>(container::WidgetWatcher&)>;
  // The screen for the data; may update `current` (the content shown) and return it.
  using Content = std::function<QWidget*(const T& data, QWidget* current)>;

  CommissionReadView(container::ProviderContainer& container, Value value, Content content, Props props,
                     QWidget* parent = nullptr)
      : CommissionReadState(container, std::move(props), parent),
        _valueOf(std::move(value)),
        _contentOf(std::move(content)) {
    start();
  }

  const T* lastData() const { return static_cast<const T*>(lastDataPointer()); }

 protected:
  detail::CommissionReadValue watchValue(container::WidgetWatcher& watcher) override {
    const container::AsyncValue<T> value = _valueOf(watcher);
    detail::CommissionReadValue out{.loading = value.isLoading(), .error = value.error(), .data = nullptr};
    if (value.isData()) out.data = std::make_shared<const T>(value.requireValue());
    return out;
  }
  bool sameData(const void* a, const void* b) const override {
    return *static_cast<const T*>(a) == *static_cast<const T*>(b);
  }
  QWidget* buildContent(const void* data, QWidget* current) override {
    return _contentOf(*static_cast<const T*>(data), current);
  }

 private:
  Value _valueOf;
  Content _contentOf;
};

// The value of a future provider, for a view.
template <class T>
typename CommissionReadView<T>::Value watchCommissionRead(const container::FutureProvider<T>& provider) {
  return [&provider](container::WidgetWatcher& watcher) { return watcher.watch(provider); };
}

// Invalidates `provider` and waits for its new value; a failure is left to the provider.
template <class T>
QCoro::Task<void> reloadCommissionRead(container::ProviderContainer* container,
                                       const container::FutureProvider<T>& provider) {
  container->invalidate(provider);
  try {
    auto reading = container->read(provider.future());
    co_await std::move(reading);
  } catch (...) {
    // The view shows the provider's failure.
  }
}

}  // namespace korvel::xboard
