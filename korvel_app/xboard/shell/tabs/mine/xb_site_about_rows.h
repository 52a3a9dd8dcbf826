#pragma once

// Two rows of the account tab's settings section: the official site, opened in the system
// browser (through a one-time sign-in link when signed in), and the application's version with
// its update badge, opening the about page.

#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/xboard/models/xb_result.h"
#include "korvel_app/xboard/shell/sheets/xb_auth_sheet_frame.h"
#include "platform/base/subscription.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::xboard {

class XbListRow;

inline constexpr const char* kSiteRowTitle = "打开官网";
inline constexpr const char* kSiteRowBusyTitle = "正在打开官网…";
inline constexpr const char* kSiteUnavailableText = "暂时无法获取官网地址，请稍后重试";
inline constexpr const char* kSiteBrowserRefusedText = "未能打开系统浏览器，请重试";
inline constexpr const char* kSiteFailedText = "官网暂时无法打开，请稍后重试";
inline constexpr const char* kAboutRowTitle = "关于";
inline constexpr const char* kAboutUpdateTag = "可更新";

// Opens a URL outside the application; whether the system took it.
using XbExternalOpener = std::function<QCoro::Task<bool>(QUrl url)>;

class XbOfficialSiteRow : public QWidget {
 public:
  struct Props {
    container::ProviderContainer* container = nullptr;
    // The wide layout.
    bool roomy = false;
    // Default: the system browser.
    XbExternalOpener launch;
    // Asks for the address instead of the service (the screens entry); default: the service.
    std::function<QCoro::Task<XbResult<std::string>>(std::function<bool()> isActive, bool quickLogin)> siteUrl;
  };
  explicit XbOfficialSiteRow(Props props, QWidget* parent = nullptr);
  ~XbOfficialSiteRow() override;

  // What a click on the idle row does: nothing while an open runs.
  void tap();
  bool busy() const { return _guard.submitting(); }
  XbListRow* listRow() const { return _row; }

 private:
  void _rebuild();
  QCoro::Task<void> _open();

  Props _props;
  XbListRow* _row = nullptr;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  XbSubmitGuard _guard;
};

class XbAboutRow : public QWidget {
 public:
  struct Props {
    container::ProviderContainer* container = nullptr;
    bool roomy = false;
    // Default: pushes the about page.
    std::function<void(QWidget* context)> openAbout;
  };
  explicit XbAboutRow(Props props, QWidget* parent = nullptr);
  ~XbAboutRow() override;

  XbListRow* listRow() const { return _row; }
  // The "可更新" tag, shown while an update is published; null otherwise.
  QWidget* updateTag() const { return _tag; }

 private:
  void _rebuild();

  Props _props;
  XbListRow* _row = nullptr;
  QWidget* _tag = nullptr;
  bool _hasUpdate = false;
  Subscription _update;
};

}  // namespace korvel::xboard
