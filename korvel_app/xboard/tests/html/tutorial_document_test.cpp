// The tutorial reader's document and its fixed addresses.

#include <gtest/gtest.h>

#include <QUrl>

#include "korvel_app/xboard/html/tutorial_document.h"
#include "korvel_app/xboard/html/tutorial_urls.h"

namespace korvel::xboard::html::document_tests {
namespace {

// Both hosts sit under top-level domains reserved never to resolve, so nothing that escapes the
// reader can reach a real host.
TEST(TutorialFixedAddresses, LieOnReservedHostsThatNeverResolve) {
  const QUrl sentinel(QString(kTutorialDownloadSentinelPrefix) + QStringLiteral("macos-arm64-dmg"));
  EXPECT_TRUE(isHttpUrlWithHost(sentinel));
  EXPECT_EQ(sentinel.scheme(), QStringLiteral("https"));
  EXPECT_TRUE(sentinel.host().endsWith(QStringLiteral(".invalid"))) << sentinel.host().toStdString();
  EXPECT_TRUE(QString(kTutorialDownloadSentinelPrefix).endsWith(QLatin1Char('/')));
  EXPECT_EQ(sentinel.path(), QStringLiteral("/macos-arm64-dmg"));

  const QUrl placeholder{QString(kTutorialPlaceholderResourceBase)};
  EXPECT_TRUE(isHttpUrlWithHost(placeholder));
  EXPECT_EQ(placeholder.scheme(), QStringLiteral("https"));
  EXPECT_TRUE(placeholder.host().endsWith(QStringLiteral(".example"))) << placeholder.host().toStdString();
  // A panel base address: path "/", no query, no fragment.
  EXPECT_EQ(placeholder.path(), QStringLiteral("/"));
  EXPECT_FALSE(placeholder.hasQuery());
  EXPECT_FALSE(placeholder.hasFragment());
  // Relative resources of an article under the placeholder stay on the placeholder host.
  EXPECT_EQ(resolveReaderUrl(QStringLiteral("img/a.png"), placeholder), QStringLiteral("https://tutorials.example/img/a.png"));
}

}  // namespace
}  // namespace korvel::xboard::html::document_tests
