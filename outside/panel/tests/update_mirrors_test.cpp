// The stand-in's update mirrors: the package by byte range, and the pages of broken mirrors.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace korvel::outside::panel
