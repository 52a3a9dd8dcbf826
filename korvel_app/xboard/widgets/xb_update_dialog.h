#pragma once

// The update dialog: the offered version and its notes, and the installer's download line
// opened in the system browser (this build downloads nothing itself); and the home tab's pill
// that opens it while an update is offered.

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "panelkit/src/api/models/app_update_model.h"
#include "platform/base/subscription.h"
#include "platform/container/providers.h"

class QScrollArea;

namespace korvel::container {
class ProviderContainer;
}
namespace brisel {
class ScopeWatcher;
}

namespace korvel::xboard {

class XbUpdateRegionLookup;
class XbUpdateSourceProbe;

// Opens an address in the system browser; true once the system took it.
using XbBrowserLauncher = std::function<QCoro::Task<bool>(QUrl)>;
XbBrowserLauncher systemBrowserLauncher();

// Whether the application downloads and installs an update itself: never in this build.
extern const container::Provider<bool> xbInAppUpdateSupportedProvider;

struct XbUpdateDialogContext {
  // Holds the connectivity and the region lookup and source probe factories.
  container::ProviderContainer* container = nullptr;
  // None: the system browser.
  XbBrowserLauncher launch;
  // Plain http lines to a loopback host too (tests, the stand-in panel); else https only.
  bool allowLoopbackHttp = false;
  // The shuffle of the lines of one region; none: the system's.
  panelkit::RandomIndex random;
};

// Shows the dialog for `update` in the brand colour; a tap outside closes it only when the
// update is not forced. Completes when it closes.
QCoro::Task<void> showXbUpdateDialog(QWidget* context, panelkit::AppUpdateModel update, XbUpdateDialogContext dialog);

namespace detail {

// The dialog's body. Closing it while it selects a line or launches the browser is refused.
class UpdateDialog : public QWidget {
 public:
  enum class DialogState { initial, selecting, failed, browser };
  static constexpr int kWidth = 300;

  UpdateDialog(panelkit::AppUpdateModel info, XbUpdateDialogContext context, QWidget* parent = nullptr);
  // Cancels the region lookup and the source probe still running.
  ~UpdateDialog() override;

  DialogState state() const { return _state; }
  const std::optional<QString>& error() const { return _error; }
  const std::optional<QString>& browserMessage() const { return _browserMessage; }
  const std::vector<std::string>& browserSources() const { return _browserSources; }
  int browserIndex() const { return _browserIndex; }
  bool browserOpening() const { return _browserOpening; }
  // A close request (tap outside, Escape) may go through now.
  bool mayClose() const;
  // "线路 i/n · host" in the browser state, else empty.
  QString lineText() const;
  // The button shown now with `label`, or null.
  QWidget* button(const QString& label) const;
  // The texts shown below the title and notes, top to bottom.
  QStringList statusTexts() const;

  // What scrolls when the content is taller than the dialog.
  QScrollArea* scrollArea() const { return _scroll; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool _busy() const { return _state == DialogState::selecting; }
  bool _isOffline() const;
  QCoro::Task<void> _onUpdate();
  QCoro::Task<void> _fallbackToBrowser();
  QCoro::Task<std::vector<std::string>> _candidateUrls();
  QCoro::Task<void> _openSourcesInBrowser(std::vector<std::string> addresses);
  QCoro::Task<void> _launchBrowser(bool switching = false, bool tryFollowing = false);
  QCoro::Task<void> _nextBrowserSource();
  void _setState(DialogState state);
  void _rebuild();

  panelkit::AppUpdateModel _info;
  XbUpdateDialogContext _context;
  DialogState _state = DialogState::initial;
  std::optional<QString> _error;
  std::shared_ptr<XbUpdateRegionLookup> _regionLookup;
  std::shared_ptr<XbUpdateSourceProbe> _sourceProbe;
  std::vector<std::string> _browserSources;
  int _browserIndex = 0;
  bool _browserOpening = false;
  bool _switching = false;
  std::optional<QString> _browserMessage;
  // Tells the waits of this dialog that it is gone.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  brisel::ScopeWatcher* _watcher = nullptr;
  QWidget* _content = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _body = nullptr;
};

// The home tab's pill: no space while no update is offered, else "🎉 有新版本啦" in green; a tap
// opens the dialog for the update held. `large` gives the larger text and inset.
class HomeUpdatePill : public QWidget {
 public:
  explicit HomeUpdatePill(XbUpdateDialogContext context, bool large = false, QWidget* parent = nullptr);
  ~HomeUpdatePill() override;

  bool shows() const { return _update != nullptr; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QFont _font() const;
  QCoro::Task<void> _open();

  XbUpdateDialogContext _context;
  bool _large;
  bool _opening = false;
  std::shared_ptr<const panelkit::AppUpdateModel> _update;
  Subscription _available;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace detail

}  // namespace korvel::xboard
