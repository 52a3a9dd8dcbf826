#include "korvel_app/xboard/html/tutorial_packages.h"

#include <QUrl>

#include "korvel_app/xboard/html/tutorial_urls.h"
#include "platform/records/enums.h"

namespace korvel::xboard::html {

namespace {

QString textOf(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace

std::optional<models::TutorialPackage> tutorialPackageForLink(const QString& platform, const std::optional<QString>& slot,
                                                              const QString& apk) {
  std::optional<QString> wanted = slot;
  if (!wanted && platform == QLatin1String("android")) wanted = QStringLiteral("android-") + apk + QStringLiteral("-apk");
  if (!wanted) return std::nullopt;
  for (models::TutorialPackage package : records::enumValues<models::TutorialPackage>()) {
    const models::TutorialPackageInfo& info = models::tutorialPackageInfo(package);
    if (textOf(info.platform) == platform && textOf(info.slotId) == *wanted) return package;
  }
  return std::nullopt;
}

bool tutorialPackageAccepts(models::TutorialPackage package, const QString& url) {
  const QUrl parsed(url, QUrl::TolerantMode);
  if (!isHttpUrlWithHost(parsed)) return false;
  const QString extension = QLatin1Char('.') + textOf(models::tutorialPackageInfo(package).format);
  return parsed.path(QUrl::FullyEncoded).toLower().endsWith(extension);
}

}  // namespace korvel::xboard::html
