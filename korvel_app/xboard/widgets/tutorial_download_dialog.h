#pragma once

// "客户端下载": the installer a tutorial link names. The dialog reads the package's latest release
// from the panel, tests its download lines and opens the first that answers in the browser; when
// none answers, or the browser refuses, the user picks a line by hand, grouped by region.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/enums.h"
#include "platform/container/providers.h"

namespace korvel::panelkit {
struct AppUpdateModel;
}

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::xboard {

class XbUpdateSourceProbe;

// Opens an address in an external application; whether it opened.
using TutorialLaunch = std::function<QCoro::Task<bool>(QUrl)>;
// The latest release of a package, or none when the panel publishes none.
using TutorialManifestRead = std::function<QCoro::Task<std::optional<panelkit::AppUpdateModel>>(models::TutorialPackage)>;

// Default: the system's URL handler.
extern const container::Provider<TutorialLaunch> tutorialLaunchProvider;
// Default: the panel library's version service; fails while there is none.
extern const container::Provider<TutorialManifestRead> tutorialManifestProvider;
// Whether a plain-http address on a loopback host passes where https is required: false but in the
// tests against the stand-in panel, which serves plain http on loopback.
extern const container::Provider<bool> tutorialLoopbackHttpProvider;

inline constexpr std::chrono::seconds kTutorialManifestLimit{15};

// The package's name as the dialog shows it.
QString tutorialPackageName(models::TutorialPackage package);

class TutorialDownloadDialog : public QWidget {
 public:
  enum class Phase { fetching, checking, unavailable, failed, manual, opened };

  // `isCurrent`: whether the opener still wants the dialog.
  TutorialDownloadDialog(container::ProviderContainer& container, std::optional<models::TutorialPackage> package,
                         std::function<bool()> isCurrent, QWidget* parent = nullptr);
  ~TutorialDownloadDialog() override;

  static QString statusLineOf(Phase phase);

  Phase phase() const { return _phase; }
  // Download address and region tag, in the release's order.
  const std::vector<std::pair<std::string, std::string>>& regions() const { return _regions; }
  bool opening() const { return _opening; }
  const std::optional<std::string>& lastUrl() const { return _lastUrl; }
  // The probe of the attempt under way, or null.
  XbUpdateSourceProbe* probe() const { return _probe.get(); }

  // One whole attempt: the release, its lines, the probe and the launch. Also the retry.
  QCoro::Task<void> load();

  // What is on screen, for tests: the line buttons in order, and the actions.
  const std::vector<QWidget*>& lineButtons() const { return _lineButtons; }
  QWidget* backButton() const { return _back; }
  QWidget* retryButton() const { return _retry; }
  QWidget* reopenButton() const { return _reopen; }
  // The texts shown, top to bottom.
  QStringList texts() const { return _texts; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool _isActive() const;
  QCoro::Task<void> _openUrl(std::string url);
  void _setPhase(Phase phase);
  void _rebuild();

  container::ProviderContainer* _container;
  std::optional<models::TutorialPackage> _package;
  std::function<bool()> _isCurrent;

  Phase _phase = Phase::fetching;
  std::vector<std::pair<std::string, std::string>> _regions;
  std::shared_ptr<XbUpdateSourceProbe> _probe;
  std::optional<std::string> _lastUrl;
  bool _opening = false;
  bool _started = false;

  QWidget* _body = nullptr;
  std::vector<QWidget*> _lineButtons;
  QWidget* _back = nullptr;
  QWidget* _retry = nullptr;
  QWidget* _reopen = nullptr;
  QStringList _texts;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Shows the dialog over `context` under the brand colour; completes when it closes.
QCoro::Task<void> showTutorialDownloadDialog(QWidget* context, container::ProviderContainer& container,
                                             std::optional<models::TutorialPackage> package,
                                             std::function<bool()> isCurrent);

}  // namespace korvel::xboard
