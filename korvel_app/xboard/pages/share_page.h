#pragma once

// "分享好友": the service's client-download addresses to copy for a friend, without an invite code;
// "暂无分享地址" when the service has none, and a waiting line while the panel connection is not ready.

#include <QWidget>

#include "korvel_app/xboard/models/xb_panel_content.h"

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::xboard {

class XbBrandScaffold;
template <class T>
class CommissionReadView;

class ShareFriendPage : public QWidget {
 public:
  // Windows from this width show the empty state, narrower ones the compact column.
  static constexpr int kWideFrom = 600;

  explicit ShareFriendPage(container::ProviderContainer& container, QWidget* parent = nullptr);

  XbBrandScaffold* scaffold() const { return _scaffold; }
  // Null while the panel connection is being prepared.
  CommissionReadView<XbShareLink>* view() const { return _view; }
  // The "分享服务准备中…" line, or null.
  QWidget* preparing() const { return _preparing; }

  // The share screen for `link`.
  static QWidget* makeContent(const XbShareLink& link);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _refresh();

  container::ProviderContainer* _container;
  container::WidgetWatcher* _watcher;
  XbBrandScaffold* _scaffold;
  QWidget* _host;
  QWidget* _preparing = nullptr;
  CommissionReadView<XbShareLink>* _view = nullptr;
};

}  // namespace korvel::xboard
