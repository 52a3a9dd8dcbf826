#pragma once

// The panel's notices: the feed of the notice state, the pill "有新公告" that shows while a notice
// is new, the sheet "公告" with every notice, one notice drawn from its HTML, Markdown or plain
// text, and the opening of a tapped link outside the application.

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "brisel_ui/colour/color.h"
#include "korvel_app/xboard/models/xb_notice.h"
#include "korvel_app/xboard/services/notice_read_store.h"
#include "platform/async/clock.h"

namespace brisel {
class ScopeWatcher;
}

namespace korvel::xboard {

class XbHtmlView;
struct XbTokens;

// Opens an address in an external application.
using UrlLauncher = std::function<void(const QUrl&)>;
// The system's handler.
UrlLauncher systemUrlLauncher();

// Resolves `link` against `base` and hands it to `launch`: https, mailto and tel; plain http only
// for a loopback host. Anything else, and every failure, does nothing.
void openNoticeLink(const QString& link, const std::optional<QString>& base, const UrlLauncher& launch);

// The notice state of the signed-in login: fetched on demand, one fetch at a time, the latest
// answer kept. Failures leave no data.
class XbNoticeFeed {
 public:
  // Nothing: the fetch failed.
  using Fetch = std::function<QCoro::Task<std::optional<XbNoticeState>>()>;
  enum class Status { loading, ready, failed };

  explicit XbNoticeFeed(Fetch fetch);
  ~XbNoticeFeed();

  Status status() const { return _status; }
  // The very object of the last answer; null while loading or after a failure.
  std::shared_ptr<const XbNoticeState> state() const { return _state; }
  int fetches() const { return _fetches; }
  // Starts a new fetch; an older one still running is dropped when it answers.
  void refresh();
  // Runs on every change of status; the returned id ends it.
  int listen(std::function<void()> changed);
  void unlisten(int id);

 private:
  QCoro::Task<> _run(int generation);
  void _notify();

  Fetch _fetch;
  Status _status = Status::loading;
  std::shared_ptr<const XbNoticeState> _state;
  int _generation = 0;
  int _fetches = 0;
  int _nextListener = 0;
  std::vector<std::pair<int, std::function<void()>>> _listeners;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

struct XbNoticeContext {
  XbNoticeFeed* feed = nullptr;
  const NoticeReadStore* store = nullptr;
  // The panel's API address, against which relative links resolve.
  std::optional<QString> apiBase;
  UrlLauncher launch;
  const async::Clock* clock = &async::Clock::system();
};

// The pill: takes no space while nothing is new; a tap marks every notice opened, hides the pill
// at once and opens the sheet. A list older than 60 s is fetched again when the application
// resumes or the pill comes on screen.
class XbNoticePill : public QWidget {
 public:
  explicit XbNoticePill(XbNoticeContext context, bool large = false, QWidget* parent = nullptr);
  ~XbNoticePill() override;

  // Whether the pill has something to show.
  bool shows() const;
  // The sheet opened by the last tap, while it is open.
  QWidget* openSheet() const { return _sheet; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void _changed();
  void _openNotices();
  void _refreshIfStale();

  XbNoticeContext _context;
  bool _large;
  bool _opening = false;
  bool _visible = false;
  std::shared_ptr<const XbNoticeState> _openedSnapshot;
  async::Stopwatch _staleClock;
  int _listener = -1;
  QPointer<QWidget> _sheet;
  brisel::ScopeWatcher* _watcher;
  const XbTokens* _tokens = nullptr;
  brisel::Color _primary;
};

// One notice of the sheet: its title and date over its body.
class NoticeItem : public QWidget {
 public:
  NoticeItem(XbNotice notice, brisel::Color quoteBackground, brisel::Color linkColor, const XbTokens& tokens,
               brisel::Color primary, std::function<void(const QString&)> onLink, QWidget* parent = nullptr);
  XbHtmlView* body() const { return _body; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  XbNotice _notice;
  const XbTokens* _tokens;
  XbHtmlView* _body;
};

// The sheet's page: "公告", every notice in order parted by dividers, and "我知道了".
QWidget* makeNoticeSheetContent(const std::vector<XbNotice>& notices, const XbTokens& tokens, brisel::Color primary,
                                const std::optional<QString>& apiBase, UrlLauncher launch, std::function<void()> close);

// Shows the sheet over the window of `from`; `onClosed` runs once it is gone.
QWidget* showNoticeSheet(QWidget* from, const std::vector<XbNotice>& notices, const std::optional<QString>& apiBase,
                         UrlLauncher launch, std::function<void()> onClosed);

}  // namespace korvel::xboard
