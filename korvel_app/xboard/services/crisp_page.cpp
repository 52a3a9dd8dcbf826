#include "korvel_app/xboard/services/crisp_page.h"

#include <QJsonArray>
#include <QJsonDocument>

#ifndef KORVEL_SUPPORT_CHAT_CLIENT_HOST
#define KORVEL_SUPPORT_CHAT_CLIENT_HOST "chat-client.vornix.example"
#endif

namespace korvel::xboard {

namespace {

QString escapedJson(const QJsonArray& array) {
  QString json = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
  return json.replace(QLatin1Char('<'), QLatin1String("\\u003c"));
}

}  // namespace

QUrl crispScriptUrl() {
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(QStringLiteral(KORVEL_SUPPORT_CHAT_CLIENT_HOST));
  url.setPath(QStringLiteral("/l.js"));
  return url;
}

QString crispScriptJson(const QString& text) {
  // An array of one keeps the encoder's string escaping; its brackets are cut off.
  const QString json = escapedJson(QJsonArray{text});
  return json.mid(1, json.size() - 2);
}

QString crispPlatformName() {
#if defined(Q_OS_MACOS)
  return QStringLiteral("macOS");
#elif defined(Q_OS_WIN)
  return QStringLiteral("Windows");
#else
  return QStringLiteral("Linux");
#endif
}

QString crispPageHtml(const QString& websiteId, bool resetSession, const QUrl& scriptUrl, const QString& segment) {
  const QString segments = escapedJson(QJsonArray{QJsonArray{segment}});
  QString page = QStringLiteral(R"(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>在线客服</title>
<style>
html, body { margin: 0; height: 100%; font-family: -apple-system, "PingFang SC", "Noto Sans CJK SC", sans-serif; }
#xb-banner { display: none; position: fixed; top: 0; left: 0; right: 0; z-index: 2147483647;
  pointer-events: none; padding: 8px 12px; background: #fff4d6; color: #5c4300; font-size: 13px; text-align: center; }
#status { margin: 0; padding: 48px 24px; color: #555; font-size: 14px; text-align: center; }
</style>
</head>
<body>
<div id="xb-banner" aria-live="polite"></div>
<p id="status">正在加载客服，请稍候…</p>
<script>
window.CRISP_RUNTIME_CONFIG = { lock_maximized: true, lock_full_view: true };
window.$crisp = [];
window.CRISP_WEBSITE_ID = %1;
window.__xbCrispReady = false;
window.__xbCrispLoadFailed = false;
window.__xbCrispResetPending = %2;
(function () {
  var banner = document.getElementById("xb-banner");
  var status = document.getElementById("status");
  var hiding = null;
  function tell(text, hideAfter) {
    banner.textContent = text;
    banner.style.display = "block";
    if (hiding) clearTimeout(hiding);
    hiding = hideAfter ? setTimeout(function () { banner.style.display = "none"; }, hideAfter) : null;
  }
  function offline() { tell("网络已断开，消息是否送达请以会话中的状态为准。"); }
  window.addEventListener("offline", offline);
  window.addEventListener("online", function () { tell("网络已连接，请核对消息状态。", 5000); });
  if (navigator.onLine === false) offline();
  window.$crisp.push(["do", "chat:hide"]);
  window.$crisp.push(["on", "session:loaded", function (sessionId) {
    if (window.__xbCrispResetPending) {
      window.__xbCrispResetPending = false;
      window.$crisp.push(["do", "session:reset"]);
      return;
    }
    window.__xbCrispSession = sessionId;
    window.__xbCrispReady = true;
    status.textContent = "正在同步客服资料…";
    window.$crisp.push(["set", "session:segments", %3]);
  }]);
  setTimeout(function () {
    if (!window.__xbCrispReady) status.textContent = "客服加载较慢，请检查网络，关闭窗口后重试。";
  }, 15000);
})();
window.__xbCrispBootstrap = true;
</script>
<script async src="%4" onerror="window.__xbCrispLoadFailed = true; document.getElementById('status').textContent = '客服加载失败，请检查网络后重试。';"></script>
</body>
</html>
)");
  return page.arg(crispScriptJson(websiteId), resetSession ? QStringLiteral("true") : QStringLiteral("false"),
                  segments, scriptUrl.toString(QUrl::FullyEncoded).toHtmlEscaped());
}

CrispNavigation crispNavigationFor(const QUrl& url, const QUrl& pageUrl) {
  if (!url.isValid()) return CrispNavigation::blocked;
  if (url.adjusted(QUrl::RemoveFragment) == pageUrl.adjusted(QUrl::RemoveFragment)) return CrispNavigation::internal;
  const QString text = url.toString();
  if (text == QLatin1String("about:blank") || text.startsWith(QLatin1String("blob:"))) return CrispNavigation::internal;
  const QString scheme = url.scheme().toLower();
  if ((scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty() &&
      url.userInfo().isEmpty())
    return CrispNavigation::external;
  if (scheme == QLatin1String("mailto")) return CrispNavigation::external;
  return CrispNavigation::blocked;
}

bool crispOpensOutside(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

}  // namespace korvel::xboard
