// The icon views: what each kind of source shows, the held remote bytes, failures falling
// back, and the placeholder.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <map>
#include <memory>

#include "korvel_app/screens/components/common_target_icon.h"
#include "korvel_app/screens/components/group_monogram.h"
#include "korvel_app/shell/icon_cache.h"
#include "korvel_app/shell/icon_file_cache.h"
#include "platform/async/microtask.h"
#include "platform/async/stream.h"
#include "platform/http/http_client.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::screens {
namespace {

QByteArray iconPng(QColor color, int side = 8) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

QColor centreOf(QWidget& widget) {
  const QImage picture = widget.grab().toImage();
  return picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

// Remote reads answered by hand: each address's stream stays open until the test says.
class IconViews : public ::testing::Test {
 protected:
  void SetUp() override {
    _previous = shell::setRemoteIconReader([this](const QString& url) {
      ++reads[url];
      auto controller = std::make_shared<async::StreamController<QByteArray>>();
      streams[url] = controller;
      return controller->stream();
    });
  }
  void TearDown() override { shell::setRemoteIconReader(std::move(_previous)); }

  void deliver(const QString& url, std::optional<QByteArray> bytes) {
    auto& controller = streams.at(url);
    if (bytes) controller->add(*bytes);
    controller->close();
  }

  std::map<QString, int> reads;
  std::map<QString, std::shared_ptr<async::StreamController<QByteArray>>> streams;

 private:
  shell::RemoteIconReader _previous;
};

TEST_F(IconViews, EmptyAndInlineSourcesNeedNoRead) {
  auto* monogram = new GroupMonogram(QStringLiteral("Proxy"));
  CommonTargetIcon empty({}, monogram);
  empty.resize(24, 24);
  EXPECT_EQ(empty.showing(), IconShowing::fallback);
  EXPECT_TRUE(monogram->isVisibleTo(&empty));

  const QString png = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(iconPng(Qt::red).toBase64());
  CommonTargetIcon inlined(png);
  inlined.resize(24, 24);
  EXPECT_EQ(inlined.showing(), IconShowing::image);
  EXPECT_EQ(centreOf(inlined), QColor(Qt::red));

  const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 4 4'><rect width='4' height='4' fill='#00ff00'/></svg>";
  CommonTargetIcon vector(QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(svg.toBase64()));
  vector.resize(24, 24);
  EXPECT_EQ(vector.showing(), IconShowing::image);
  EXPECT_EQ(centreOf(vector), QColor(0, 255, 0));

  // An SVG that would load a file is not drawn.
  const QByteArray reaching = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>"
                              "<image width='4' height='4' xlink:href='file:///etc/hostname'/></svg>";
  CommonTargetIcon refused(QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(reaching.toBase64()));
  EXPECT_EQ(refused.showing(), IconShowing::fallback);

  // Inline bytes that are no picture show the fallback.
  CommonTargetIcon broken(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(QByteArray("junk").toBase64()));
  EXPECT_EQ(broken.showing(), IconShowing::fallback);
  EXPECT_TRUE(reads.empty());

  // Switching from an inline source to none takes the fallback back.
  empty.setSource(png);
  EXPECT_EQ(empty.showing(), IconShowing::image);
  EXPECT_FALSE(monogram->isVisibleTo(&empty));
  empty.setSource({});
  EXPECT_TRUE(monogram->isVisibleTo(&empty));
}

TEST_F(IconViews, RemoteIconsLoadThenShowOrFallBack) {
  const QString url = QStringLiteral("https://icons.test/views/a.png");
  auto* monogram = new GroupMonogram(QStringLiteral("Group"));
  CommonTargetIcon icon(url, monogram);
  icon.resize(24, 24);
  ASSERT_TRUE(icon.remote());
  EXPECT_EQ(icon.showing(), IconShowing::loading);
  EXPECT_FALSE(monogram->isVisibleTo(&icon));
  EXPECT_EQ(reads[url], 1);
  deliver(url, iconPng(Qt::blue));
  EXPECT_EQ(icon.showing(), IconShowing::image);
  EXPECT_EQ(centreOf(icon), QColor(Qt::blue));

  // Ends with nothing: the fallback replaces the loading box.
  const QString missing = QStringLiteral("https://icons.test/views/missing.png");
  icon.setSource(missing);
  EXPECT_EQ(icon.showing(), IconShowing::loading);
  deliver(missing, std::nullopt);
  EXPECT_EQ(icon.showing(), IconShowing::fallback);
  EXPECT_TRUE(monogram->isVisibleTo(&icon));
  EXPECT_EQ(icon.fallback(), monogram);

  // A data: source that does not decode is read as an address, and ends at the fallback.
  const QString undecodable = QStringLiteral("data:image/png;base64,");
  icon.setSource(undecodable);
  EXPECT_EQ(reads[undecodable], 1);
  deliver(undecodable, std::nullopt);
  EXPECT_EQ(icon.showing(), IconShowing::fallback);
}

TEST_F(IconViews, HeldBytesShowAtOnceAndAreRefreshedInPlace) {
  const QString url = QStringLiteral("https://icons.test/views/held.png");
  shell::remoteIcons().write(url, iconPng(Qt::red));
  ImageCacheWidget view(url);
  view.resize(24, 24);
  EXPECT_EQ(view.showing(), IconShowing::image);
  EXPECT_EQ(centreOf(view), QColor(Qt::red));
  deliver(url, iconPng(Qt::green));
  EXPECT_EQ(centreOf(view), QColor(Qt::green));
  EXPECT_EQ(shell::remoteIcons().read(url), std::optional<std::optional<QByteArray>>(iconPng(Qt::green)));

  // Bytes that do not decode fall back and leave the held icons, so the next view reads again.
  const QString bad = QStringLiteral("https://icons.test/views/bad.png");
  ImageCacheWidget broken(bad);
  deliver(bad, QByteArray("not a picture"));
  EXPECT_EQ(broken.showing(), IconShowing::fallback);
  EXPECT_FALSE(shell::remoteIcons().containsKey(bad));

  // A late array of an earlier address never reaches the view.
  ImageCacheWidget moving(QStringLiteral("https://icons.test/views/first.png"));
  auto first = streams.at(QStringLiteral("https://icons.test/views/first.png"));
  moving.setUrl(QStringLiteral("https://icons.test/views/second.png"));
  first->add(iconPng(Qt::yellow));
  EXPECT_EQ(moving.showing(), IconShowing::loading);
}

TEST_F(IconViews, AnEmptyAddressShowsTheFallbackAndReadsNothing) {
  ImageCacheWidget view({});
  EXPECT_EQ(view.showing(), IconShowing::fallback);
  EXPECT_TRUE(reads.empty());
}

TEST(IconViewsThroughTheFileCache, FileSourcesAreRefused) {
  testing::TempDir dir;
  const QString local = dir.filePath(QStringLiteral("private.png"));
  QFile file(local);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(iconPng(Qt::red));
  file.close();
  shell::IconFileCache cache({.directory = dir.filePath(QStringLiteral("store")), .client = std::make_shared<http::HttpClient>()});
  shell::RemoteIconReader previous =
      shell::setRemoteIconReader([&cache](const QString& url) { return shell::readCachedIcon(cache, url); });
  for (const QString& source : {QStringLiteral("file://") + local, QStringLiteral("qrc:/icons/app.png")}) {
    CommonTargetIcon icon(source);
    icon.resize(24, 24);
    ASSERT_TRUE(testing::processEventsUntil([&] { return icon.showing() != IconShowing::loading; }, testing::kSafetyTimeout));
    EXPECT_EQ(icon.showing(), IconShowing::fallback) << source.toStdString();
    EXPECT_NE(centreOf(icon), QColor(Qt::red));
  }
  shell::setRemoteIconReader(std::move(previous));
}

TEST(ImagePlaceholder, DrawsItsGlyphInTheIconSquare) {
  detail::ImagePlaceholder placeholder;
  EXPECT_EQ(placeholder.sizeHint(), QSize(24, 24));
  placeholder.resize(48, 48);
  const QImage picture = placeholder.grab().toImage();
  const QColor background = picture.pixelColor(0, 0);
  int inked = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) inked += picture.pixelColor(x, y) != background;
  EXPECT_GT(inked, 40);
  // Centred within 0.7 of the square: the outer rim stays empty.
  for (int x = 0; x < 48; ++x) EXPECT_EQ(picture.pixelColor(x, 2), background) << x;
}

}  // namespace
}  // namespace korvel::screens
