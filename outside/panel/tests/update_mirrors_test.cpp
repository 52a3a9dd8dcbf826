// The stand-in's update mirrors: the package by byte range, the pages of broken mirrors, and the
// installer a tutorial asks for, per package.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QUrlQuery>

#include "outside/panel/panel_server.h"
#include "outside/panel/tests/panel_client.h"
#include "outside/panel/update_mirrors.h"

namespace korvel::outside::panel {
namespace {

TEST(UpdateMirrorsTest, ThePackageAnswersItsRangesWith206AndWholeWithout) {
  PanelServer server;
  ASSERT_TRUE(server.start());
  const QByteArray& package = updatePackage();
  const QByteArray size = QByteArray::number(package.size());
  struct Case {
    const char* range;  // null: no Range header
    int status;
    QByteArray body;
    std::string contentRange;
  };
  const Case cases[] = {
      {nullptr, 200, package, ""},
      {"bytes=0-102399", 206, package.left(102'400), "bytes 0-102399/" + size.toStdString()},
      {"bytes=299990-", 206, package.mid(299'990), "bytes 299990-299999/" + size.toStdString()},
      {"bytes=-4", 206, package.right(4), "bytes 299996-299999/" + size.toStdString()},
      {"bytes=0-999999", 206, package, "bytes 0-299999/" + size.toStdString()},
      {"bytes=400000-", 416, {}, "bytes */" + size.toStdString()},
      {"pages=1-2", 416, {}, "bytes */" + size.toStdString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range ? c.range : "(none)");
    http::Headers headers;
    if (c.range) headers.emplace_back("Range", c.range);
    const testing::Reply reply =
        testing::send("GET", server.url(QString::fromLatin1(kUpdatePackagePath)), {}, std::move(headers));
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.body);
    EXPECT_EQ(reply.header("content-type").value_or(""), "application/octet-stream");
    EXPECT_EQ(reply.header("content-range").value_or(""), c.contentRange);
  }
  EXPECT_TRUE(package.startsWith("PK\x03\x04"));

  const testing::Reply whole = testing::send("GET", server.url(QString::fromLatin1(kUpdateWholePackagePath)), {},
                                             {{"Range", "bytes=0-102399"}});
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, package);
}

TEST(UpdateMirrorsTest, BrokenMirrorsAnswer200WithAPageOrJson) {
  PanelServer server;
  ASSERT_TRUE(server.start());
  struct Case {
    const char* path;
    const char* contentType;
    const char* start;
  };
  const Case cases[] = {
      {kUpdateHtmlErrorPath, "text/html; charset=utf-8", "<!DOCTYPE html>"},
      {kUpdateJsonErrorPath, "application/json", "{"},
      {kUpdateDisguisedPagePath, "application/octet-stream", "<!DOCTYPE html>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const testing::Reply reply =
        testing::send("GET", server.url(QString::fromLatin1(c.path)), {}, {{"Range", "bytes=0-102399"}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("content-type").value_or(""), c.contentType);
    EXPECT_TRUE(reply.body.startsWith(c.start)) << reply.body.toStdString();
  }
}

// A client without a build asks for one package; each package is answered with lines of its own
// extension that the stand-in serves, and a mirror named after it; any other package has none.
TEST(UpdateMirrorsTest, EachTutorialPackageIsAnsweredWithInstallerLinesOfItsFormat) {
  PanelServer server;
  ASSERT_TRUE(server.start());
  struct Case {
    const char* platform;
    const char* abi;
    const char* format;     // null: not asked
    const char* extension;  // null: nothing published
    const char* mirror;
  };
  const Case cases[] = {
      {"windows", "amd64", nullptr, "exe", "korvel-installer-amd64.exe"},
      {"windows", "arm64", nullptr, "exe", "korvel-installer-arm64.exe"},
      {"macos", "amd64", nullptr, "dmg", "korvel-installer-amd64.dmg"},
      {"macos", "arm64", nullptr, "dmg", "korvel-installer-arm64.dmg"},
      {"android", "arm64-v8a", nullptr, "apk", "korvel-installer-arm64-v8a.apk"},
      {"android", "armeabi-v7a", nullptr, "apk", "korvel-installer-armeabi-v7a.apk"},
      {"linux", "amd64", nullptr, "appimage", "korvel-installer-amd64.appimage"},
      {"linux", "arm64", nullptr, "appimage", "korvel-installer-arm64.appimage"},
      {"linux", "amd64", "deb", "deb", "korvel-installer-amd64-deb.deb"},
      {"linux", "arm64", "deb", "deb", "korvel-installer-arm64-deb.deb"},
      {"linux", "amd64", "rpm", "rpm", "korvel-installer-amd64-rpm.rpm"},
      {"linux", "arm64", "rpm", nullptr, nullptr},
      {"macos", "amd64", "deb", nullptr, nullptr},
      {"ios", "arm64", nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.platform) + " " + c.abi + " " + (c.format ? c.format : "-"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("platform"), QString::fromLatin1(c.platform));
    query.addQueryItem(QStringLiteral("abi"), QString::fromLatin1(c.abi));
    query.addQueryItem(QStringLiteral("current"), QStringLiteral("0"));
    if (c.format) query.addQueryItem(QStringLiteral("format"), QString::fromLatin1(c.format));
    QUrl url = server.url(QStringLiteral("/api/v1/guest/app/version"));
    url.setQuery(query);
    const testing::Reply reply = testing::send("GET", url);
    ASSERT_EQ(reply.status, 200);
    if (!c.extension) {
      EXPECT_TRUE(reply.json().value("data").isNull()) << reply.body.toStdString();
      continue;
    }
    const QJsonArray downloads = reply.data().value("downloads").toArray();
    ASSERT_EQ(downloads.size(), 4);
    const QString extension = QString::fromLatin1(c.extension);
    EXPECT_EQ(downloads[0].toObject().value("url").toString(),
              server.url(installerPath(kInstallerHtmlErrorPath, extension)).toString());
    EXPECT_EQ(downloads[1].toObject().value("url").toString(),
              server.url(installerPath(kInstallerPath, extension)).toString());
    EXPECT_EQ(downloads[2].toObject().value("url").toString(),
              server.url(installerPath(kInstallerSlowPath, extension)).toString());
    EXPECT_EQ(downloads[3].toObject().value("url").toString(),
              QStringLiteral("https://cn1.mirror.example/") + QString::fromLatin1(c.mirror));
    EXPECT_EQ(downloads[3].toObject().value("region").toString(), QStringLiteral("cn"));

    // The lines answer as the update's do: the file by range, a page under the file's name.
    const testing::Reply file =
        testing::send("GET", server.url(installerPath(kInstallerPath, extension)), {}, {{"Range", "bytes=0-1023"}});
    EXPECT_EQ(file.status, 206);
    EXPECT_EQ(file.body, updatePackage().left(1024));
    const testing::Reply page = testing::send("GET", server.url(installerPath(kInstallerHtmlErrorPath, extension)));
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.startsWith("<!DOCTYPE html>"));
  }
}

}  // namespace
}  // namespace korvel::outside::panel
