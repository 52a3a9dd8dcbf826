#pragma once

// "使用教程": the panel's knowledge articles the signed-in account may read, and each article in the
// tutorial reader. Both pages belong to one sign-in: a new sign-in, panel scope or API endpoint
// gives them fresh state. The last list and the article on screen stay through transient failures;
// tutorials of the IP category are listed only for plans that offer them (a hiding, not an access
// control: the panel serves them to anyone signed in).

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <qcoro/qcorotask.h>

#include "brisel_ui/icons/glyph.h"
#include "korvel_app/xboard/models/xb_panel_content.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "platform/container/widget_watcher.h"
#include "platform/base/subscription.h"
#include "platform/container/async_value.h"
#include "platform/records/collections.h"

class QScrollArea;

namespace brisel {
class ScopeWatcher;
}

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::xboard {

class XbAsyncView;
class XbBrandScaffold;
class XbPanelRecoverySource;
class XbPullToRefresh;

// The resource base of an article: its site address, else the API endpoint, each as a panel base
// address, else the placeholder that never resolves.
QUrl tutorialResourceBase(const std::optional<std::string>& siteBase, const std::string& apiEndpoint);

namespace detail {

using TutorialsValue = container::AsyncValue<List<XbTutorial>>;

// The identity of a page body: the sign-in revision, the panel scope and the API endpoint.
struct TutorialSignIn {
  int revision = 0;
  std::string scope;
  std::string endpoint;
  bool operator==(const TutorialSignIn&) const = default;
};

// An empty, failed or signed-out list: the icon badge, the title, the message and the action,
// which shows its busy label, disabled, while a reload from it runs.
class TutorialListStatus : public QWidget {
 public:
  struct Props {
    enum class Icon { lock, book, cloudOff } icon = Icon::book;
    QString title;
    QString message;
    std::optional<QString> actionLabel;
    std::optional<QString> busyLabel;
    std::function<void()> onAction;
    bool isError = false;
    // The action's icon; the refresh arrows without one.
    brisel::GlyphPtr actionIcon;
  };
  explicit TutorialListStatus(Props props, QWidget* parent = nullptr);
  const Props& props() const { return _props; }
  // The action button, or null without an action.
  QWidget* actionButton() const { return _action; }

 private:
  Props _props;
  QWidget* _action = nullptr;
};

// One tutorial: its badge, title and update date, and a chevron. Compact below a window width
// of 600. A click opens the article.
class TutorialRow : public QWidget {
 public:
  TutorialRow(XbTutorial tutorial, bool compact, std::function<void()> onTap, QWidget* parent = nullptr);
  const XbTutorial& tutorial() const { return _tutorial; }
  bool compact() const { return _compact; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  XbTutorial _tutorial;
  bool _compact;
  std::function<void()> _onTap;
  bool _pressed = false;
};

// The list of one sign-in.
class TutorialListBody : public QWidget {
 public:
  // What the body shows.
  enum class View { skeleton, status, list };

  TutorialListBody(container::ProviderContainer& container, TutorialSignIn signIn, QWidget* parent = nullptr);
  ~TutorialListBody() override;

  const TutorialSignIn& signIn() const { return _signIn; }
  View view() const { return _view; }
  // The status shown, or null.
  TutorialListStatus* status() const { return _status; }
  const std::vector<TutorialRow*>& rows() const { return _rows; }
  // The dividers between rows, with the indent they start at.
  const std::vector<std::pair<QWidget*, int>>& dividers() const { return _dividers; }
  // "刷新失败，显示上次目录 · 重试" while shown, else null.
  QWidget* staleButton() const { return _stale; }
  const std::optional<List<XbTutorial>>& lastTutorials() const { return _lastTutorials; }
  bool hasPendingSnapshot() const { return _pendingSnapshot.has_value(); }
  XbPullToRefresh* pullToRefresh() const { return _pull; }

  // Reads the list again; `button`: from the status view, which keeps its busy label meanwhile.
  // Completes after the read, never with an error.
  QCoro::Task<void> reload(bool button = false);
  // The application came back to the foreground.
  void resumed();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void _listenRecovery();
  void _refresh();
  void _scheduleRefresh();
  void _show(QWidget* content, View view);
  // The tutorials the plan lets the list show.
  std::vector<XbTutorial> _readable(const List<XbTutorial>& tutorials);
  QWidget* _listView(const List<XbTutorial>& tutorials, std::function<void()> action, bool busy);
  QWidget* _failure(const std::exception_ptr& error, std::function<void()> action, bool busy);
  void _open(std::int64_t id);
  bool _compactNow() const;

  container::ProviderContainer* _container;
  TutorialSignIn _signIn;
  std::optional<List<XbTutorial>> _lastTutorials;
  std::optional<TutorialsValue> _pendingSnapshot;
  Subscription _lifecycle;
  std::unique_ptr<XbPanelRecoverySource> _recovery;
  Subscription _recoveryListen;
  container::WidgetWatcher* _watcher;
  XbOncePerTurn _refreshTurn{this, [this] { _watcher->refreshNow(); }};
  bool _builtCompact = false;

  View _view = View::skeleton;
  XbPullToRefresh* _pull = nullptr;
  QScrollArea* _scroll = nullptr;
  TutorialListStatus* _status = nullptr;
  std::vector<TutorialRow*> _rows;
  std::vector<std::pair<QWidget*, int>> _dividers;
  QWidget* _stale = nullptr;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The reader of one article record, or the lock notice of a restricted one.
class TutorialArticle : public QWidget {
 public:
  TutorialArticle(container::ProviderContainer& container, std::int64_t id, XbTutorialDetail detail, int record,
                  QWidget* parent = nullptr);
  ~TutorialArticle() override;

  // The lock notice shows in place of the reader.
  bool locked() const { return _locked; }
  QWidget* reader() const { return _reader; }
  // The article's own title above the reader; hidden while locked or when the article has none.
  QWidget* title() const { return _title; }
  const QUrl& resourceBase() const { return _base; }
  // Opens another article, only while the sign-in the article was built under holds.
  QCoro::Task<void> openArticle(std::int64_t id);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _refresh();
  void _place();

  container::ProviderContainer* _container;
  std::int64_t _id;
  XbTutorialDetail _detail;
  int _record;
  int _revision = 0;
  bool _locked = false;
  QUrl _base;
  // The reader's key: the theme's brightness besides the id, revision and record fixed above.
  std::optional<bool> _builtDark;
  std::optional<bool> _builtLocked;
  QWidget* _shown = nullptr;
  QWidget* _reader = nullptr;
  QWidget* _title = nullptr;
  brisel::ScopeWatcher* _theme = nullptr;
  container::WidgetWatcher* _watcher = nullptr;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The detail of one article for one sign-in.
class TutorialDetailBody : public QWidget {
 public:
  TutorialDetailBody(container::ProviderContainer& container, std::int64_t id, TutorialSignIn signIn,
                     QWidget* parent = nullptr);
  ~TutorialDetailBody() override;

  std::int64_t id() const { return _id; }
  const TutorialSignIn& signIn() const { return _signIn; }
  TutorialArticle* article() const { return _article; }
  XbAsyncView* asyncView() const { return _async; }
  // "刷新失败，保留当前正文 · 重试" while shown, else null.
  QWidget* staleButton() const { return _stale; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void _refresh();
  void _scheduleRefresh();
  void _listenRecovery();

  container::ProviderContainer* _container;
  std::int64_t _id;
  TutorialSignIn _signIn;
  std::optional<XbTutorialDetail> _lastDetail;
  int _record = 0;
  TutorialArticle* _article = nullptr;
  std::unique_ptr<XbPanelRecoverySource> _recovery;
  Subscription _recoveryListen;
  container::WidgetWatcher* _watcher;
  XbOncePerTurn _refreshTurn{this, [this] { _watcher->refreshNow(); }};
  QWidget* _content = nullptr;
  XbAsyncView* _async = nullptr;
  QWidget* _stale = nullptr;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The placeholder of an article while it loads.
QWidget* makeTutorialArticleSkeleton();

// The sign-in the page sees now.
TutorialSignIn currentTutorialSignIn(container::ProviderContainer& container, container::WidgetWatcher* watcher);

}  // namespace detail

class TutorialListPage : public QWidget {
 public:
  explicit TutorialListPage(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~TutorialListPage() override;

  // The list of the sign-in, or null while signed out.
  detail::TutorialListBody* body() const { return _body; }
  XbBrandScaffold* scaffold() const { return _scaffold; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _refresh();

  container::ProviderContainer* _container;
  container::WidgetWatcher* _watcher;
  XbBrandScaffold* _scaffold;
  QWidget* _host;
  QWidget* _signedOut = nullptr;
  QPointer<detail::TutorialListBody> _body;
};

class TutorialDetailPage : public QWidget {
 public:
  TutorialDetailPage(container::ProviderContainer& container, std::int64_t id, QWidget* parent = nullptr);
  ~TutorialDetailPage() override;

  std::int64_t id() const { return _id; }
  detail::TutorialDetailBody* body() const { return _body; }
  // The app bar's refresh, or null while signed out.
  QWidget* refreshButton() const { return _refreshButton; }
  XbBrandScaffold* scaffold() const { return _scaffold; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _refresh();

  container::ProviderContainer* _container;
  std::int64_t _id;
  container::WidgetWatcher* _watcher;
  XbBrandScaffold* _scaffold;
  QWidget* _host;
  QWidget* _refreshButton = nullptr;
  QWidget* _signedOut = nullptr;
  QPointer<detail::TutorialDetailBody> _body;
};

}  // namespace korvel::xboard
