#include "korvel_app/xboard/util/panel_base.h"

namespace korvel::xboard {

std::optional<QUrl> normalizePanelBase(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  QUrl url(trimmed, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
  if (url.host().isEmpty() || !url.userInfo().isEmpty()) return std::nullopt;
  // QUrl answers -1 for no port and refuses ports past 65535; port 0 is refused here.
  if (url.port() == 0) return std::nullopt;
  if (!url.path().endsWith(QLatin1Char('/'))) url.setPath(url.path() + QLatin1Char('/'));
  return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
}

}  // namespace korvel::xboard
