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
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "platform/async/clock.h"
#include "platform/base/subscription.h"

namespace brisel {
class ScopeWatcher;
}
namespace korvel::xboard {
class XbRouteAwareness;
}
namespace korvel::container {
class ProviderContainer;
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

struct XbNoticeContext {
  // Holds the notice state, the read store, the sign-in and the panel address.
  container::ProviderContainer* container = nullptr;
  UrlLauncher launch;
  const async::Clock* clock = &async::Clock::system();
  XbAppLifecycle* lifecycle = &XbAppLifecycle::shared();
};

// The pill: takes no space while nothing is new; a tap marks every notice opened, hides the pill
// at once and opens the sheet. A list older than 60 s is fetched again when the application
// resumes or the pill comes to the front (shown, its route current: XbRouteAwareness); a failed
// fetch is fetched again when the network comes back while the pill is in front.
class XbNoticePill : public QWidget {
 public:
  explicit XbNoticePill(XbNoticeContext context, bool large = false, QWidget* parent = nullptr);
  ~XbNoticePill() override;

  // Whether the pill has something to show.
  bool shows() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
 private:
  void _frontChanged(bool inFront);
  void _stateChanged();
  void _changed();
  QCoro::Task<> _openNotices();
  void _refreshIfStale();
  void _listenRecovery();

  XbNoticeContext _context;
  bool _large;
  bool _opening = false;
  // Whether the pill stood in front when last told.
  bool _active = false;
  async::Stopwatch _staleClock;
  Subscription _state;
  Subscription _snapshot;
  // Before the subscription to it, which goes first.
  std::unique_ptr<XbPanelRecoverySource> _recoverySource;
  Subscription _recovery;
  XbPendingRead _pending;
  brisel::ScopeWatcher* _watcher;
  XbRouteAwareness* _awareness;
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
  QString _title;
  QString _date;
  const XbTokens* _tokens;
  XbHtmlView* _body;
};

// The sheet's page: "公告", every notice in order parted by dividers, and "我知道了".
QWidget* makeNoticeSheetContent(const std::vector<XbNotice>& notices, const XbTokens& tokens, brisel::Color primary,
                                const std::optional<QString>& apiBase, UrlLauncher launch, std::function<void()> close);

// Shows the sheet over the window of `from` (showXbSheet); completes once it is gone.
QCoro::Task<> showNoticeSheet(QWidget* from, std::vector<XbNotice> notices, std::optional<QString> apiBase,
                              UrlLauncher launch);

}  // namespace korvel::xboard
