#pragma once

// The panel's about page: the application's logo, name, build and core labels, the manual
// update check, and the rows to the disclaimer, the user agreement and the privacy policy.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "platform/base/subscription.h"

namespace korvel::container {
class ProviderContainer;
}
namespace korvel::panelkit {
struct AppUpdateModel;
}

namespace korvel::xboard {

class XbGradientAction;
class XbRecoverySource;

inline constexpr const char* kAboutCheckLabel = "检查更新";
inline constexpr const char* kAboutCheckingLabel = "正在检查更新…";
inline constexpr const char* kAboutNotReadyText = "服务未就绪，请稍后再试";
inline constexpr const char* kAboutUpToDateText = "已是最新版本 ✓";
inline constexpr const char* kAboutNetworkText = "网络暂不可用，恢复后将重试检查";
inline constexpr const char* kAboutFailedText = "检查失败，请稍后重试";
inline constexpr const char* kAboutUpdateBadge = "🎉 有新版本啦";

// Shows the update dialog for an offered update over `context` and completes when it closes.
using XbUpdateDialogOpener =
    std::function<QCoro::Task<void>(QWidget* context, std::shared_ptr<const panelkit::AppUpdateModel> update)>;

// The labels fixed when the application was built: "v<version>-<build>" and "内核 <core>".
QString xbBuildLabel();
QString xbCoreLabel();

class XbAboutPage final : public QWidget {
 public:
  struct Props {
    container::ProviderContainer* container = nullptr;
    // Default: the container's count of network recoveries.
    XbRecoverySource* recovery = nullptr;
    // Default: the update dialog (showXbUpdateDialog) over the container.
    XbUpdateDialogOpener openUpdateDialog;
  };
  explicit XbAboutPage(Props props, QWidget* parent = nullptr);
  ~XbAboutPage() override;

  // What "检查更新" does: nothing while a check runs.
  void checkForUpdate();
  bool checking() const { return _checking; }
  bool retryOnRecovery() const { return _retryOnRecovery; }
  XbGradientAction* checkButton() const { return _check; }
  // The "有新版本啦" badge, shown while an update is on record.
  QWidget* badge() const { return _badge; }
  // The three rows: disclaimer, user agreement, privacy policy.
  const std::vector<QWidget*>& legalRows() const { return _rows; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<void> _checkForUpdate();
  void _setChecking(bool checking);
  void _showBadge();
  void _fitButton();

  Props _props;
  std::unique_ptr<XbRecoverySource> _ownRecovery;
  bool _checking = false;
  bool _retryOnRecovery = false;
  XbGradientAction* _check = nullptr;
  QWidget* _badge = nullptr;
  QWidget* _legal = nullptr;
  std::vector<QWidget*> _rows;
  Subscription _recovered;
  Subscription _updates;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::xboard
