// The icon byte stores, the icon file cache against a loopback server, inline and SVG
// sources, decoding and the warm-up pass.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <map>
#include <memory>

#include "korvel_app/shell/icon_cache.h"
#include "korvel_app/shell/icon_file_cache.h"
#include "platform/async/microtask.h"
#include "platform/async/stream.h"
#include "platform/http/http_client.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/loopback_http.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::shell {
namespace {

using testing::LoopbackHttpServer;
using Bytes = detail::IconBytesCache::Value;

QByteArray pngOf(int width, int height, QColor color = Qt::red) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

std::uint32_t crc32Of(const QByteArray& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : data) {
    crc ^= std::uint8_t(byte);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A small PNG whose header claims other dimensions (a decompression bomb's header).
QByteArray pngClaiming(int width, int height) {
  QByteArray bytes = pngOf(4, 4);
  // Signature (8), IHDR length (4), "IHDR" (4), then width and height, then the CRC at 29.
  qToBigEndian<quint32>(quint32(width), bytes.data() + 16);
  qToBigEndian<quint32>(quint32(height), bytes.data() + 20);
  qToBigEndian<quint32>(crc32Of(bytes.mid(12, 17)), bytes.data() + 29);
  return bytes;
}

// ---- the byte stores ----

TEST(IconBytesCache, KeepsExactlyTheLimitAndRefusesOneByteMore) {
  detail::IconBytesCache cache;
  ASSERT_EQ(cache.maxBytes(), 16'777'216);
  cache.write(QStringLiteral("tried"), std::nullopt);
  cache.write(QStringLiteral("a"), QByteArray(1000, 'a'));
  cache.write(QStringLiteral("b"), QByteArray(2000, 'b'));
  cache.write(QStringLiteral("full"), QByteArray(16'777'216, 'f'));
  // Every other entry with bytes went; the empty one before them went on the way.
  EXPECT_EQ(cache.keys(), std::vector<QString>{QStringLiteral("full")});
  EXPECT_EQ(cache.currentBytes(), 16'777'216);

  cache.write(QStringLiteral("small"), std::nullopt);
  EXPECT_TRUE(cache.containsKey(QStringLiteral("small")));
  EXPECT_TRUE(cache.containsKey(QStringLiteral("full")));

  cache.write(QStringLiteral("full"), QByteArray(16'777'217, 'g'));
  EXPECT_FALSE(cache.containsKey(QStringLiteral("full")));
  EXPECT_EQ(cache.currentBytes(), 0);
  EXPECT_EQ(cache.keys(), std::vector<QString>{QStringLiteral("small")});
}

TEST(IconBytesCache, ReadingMovesAnEntryToTheRecentEnd) {
  detail::IconBytesCache cache;
  const qsizetype third = 16'777'216 / 3;
  for (const char* key : {"A", "B", "C"}) cache.write(QString::fromLatin1(key), QByteArray(third, key[0]));
  ASSERT_TRUE(cache.read(QStringLiteral("A")).has_value());
  EXPECT_FALSE(cache.read(QStringLiteral("missing")).has_value());
  // containsKey does not touch the order.
  EXPECT_TRUE(cache.containsKey(QStringLiteral("B")));
  cache.write(QStringLiteral("D"), QByteArray(third, 'D'));
  EXPECT_EQ(cache.keys(), (std::vector<QString>{QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("D")}));
  cache.remove(QStringLiteral("A"));
  EXPECT_EQ(cache.currentBytes(), 2 * third);
  // An entry without bytes is present, and reads as present without bytes.
  cache.write(QStringLiteral("none"), std::nullopt);
  const auto none = cache.read(QStringLiteral("none"));
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
}

// ---- sources ----

TEST(IconSources, SvgDetection) {
  struct Case {
    const char* source;
    bool svg;
  };
  const Case cases[] = {
      {"https://example.com/icons/Flag.SVG?v=2", true},
      {"https://example.com/icon.svg#part", true},
      {"https://example.com/icon.png", false},
      {"https://example.com/icon.svg.png", false},
      {"data:image/svg+xml;base64,PHN2Zz4=", true},
      {"data:image/png;base64,AAAA.svg", false},
      {"not an address.svg", true},
  };
  for (const Case& c : cases) EXPECT_EQ(isSvgSource(QString::fromLatin1(c.source)), c.svg) << c.source;
}

TEST(IconSources, InlineSourcesDecodeOnce) {
  const QByteArray png = pngOf(3, 3);
  const QString good = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
  EXPECT_EQ(decodeDataIcon(good), png);
  EXPECT_TRUE(decodedIcons().containsKey(good));
  // The capture ends at the first line break.
  EXPECT_EQ(decodeBase64Image(good + QStringLiteral("\nrest")), png);

  for (const char* bad : {"data:image/png;base64,", "data:image/png;base64,@@not base64@@", "data:image/png;base64,\nAAAA"}) {
    const QString source = QString::fromLatin1(bad);
    EXPECT_FALSE(decodeDataIcon(source).has_value()) << bad;
    const auto held = decodedIcons().read(source);
    ASSERT_TRUE(held.has_value()) << bad << ": a failed decode is remembered";
    EXPECT_FALSE(held->has_value());
  }
  // No "base64," at all: not an inline source; nothing stored.
  EXPECT_FALSE(decodeDataIcon(QStringLiteral("https://example.com/a.png")).has_value());
  EXPECT_FALSE(decodedIcons().containsKey(QStringLiteral("https://example.com/a.png")));
}

TEST(IconSources, RasterIconsDecodeWithinTheBoxAndBombsAreRefused) {
  EXPECT_EQ(iconImageOf(pngOf(400, 200)).size(), QSize(192, 96));
  EXPECT_EQ(iconImageOf(pngOf(100, 600)).size(), QSize(32, 192));
  EXPECT_EQ(iconImageOf(pngOf(50, 40)).size(), QSize(50, 40)) << "never enlarged";
  const QByteArray bomb = pngClaiming(60'000, 60'000);
  {
    QBuffer buffer;
    buffer.setData(bomb);
    buffer.open(QIODevice::ReadOnly);
    ASSERT_EQ(QImageReader(&buffer).size(), QSize(60'000, 60'000)) << "the header is read as crafted";
  }
  EXPECT_TRUE(iconImageOf(bomb).isNull());
  EXPECT_TRUE(iconImageOf(QByteArray("not an image")).isNull());
  EXPECT_GT(QImageReader::allocationLimit(), 0);
  EXPECT_LE(QImageReader::allocationLimit(), 128);
}

TEST(IconSources, SvgThatIsTooLargeOrLoadsFilesIsNotDrawn) {
  const QByteArray plain = "<svg xmlns='http://www.w3.org/2000/svg'><rect width='4' height='4'/></svg>";
  EXPECT_TRUE(isDrawableSvg(plain));
  EXPECT_TRUE(isDrawableSvg("<svg><image href='data:image/png;base64,AAAA'/><use xlink:href='#a'/></svg>"));
  EXPECT_FALSE(isDrawableSvg("<svg><image x='0' xlink:href=\"file:///etc/passwd\"/></svg>"));
  EXPECT_FALSE(isDrawableSvg("<svg><IMAGE href = '/dev/zero'/></svg>"));
  QByteArray large = "<svg xmlns='http://www.w3.org/2000/svg'><!--";
  large += QByteArray(kMaxSvgBytes, 'x');
  large += "--></svg>";
  EXPECT_FALSE(isDrawableSvg(large));
}

TEST(IconFreshness, ReadsCacheControl) {
  using std::chrono::seconds;
  const seconds week{604'800};
  struct Case {
    std::optional<std::string> header;
    seconds fresh;
  };
  const Case cases[] = {
      {std::nullopt, week},
      {"public", week},
      {"max-age=60", seconds(60)},
      {"public, Max-Age=3600", seconds(3600)},
      {"max-age=0", week},
      {"max-age=-5", week},
      {"max-age=abc", week},
      {"no-cache", seconds(0)},
      {"max-age=60, no-cache", seconds(0)},
      {"no-cache, max-age=60", seconds(60)},
  };
  for (const Case& c : cases) EXPECT_EQ(iconFreshnessOf(c.header), c.fresh) << c.header.value_or("(none)");
}

// ---- the file cache ----

class IconFileCacheTest : public ::testing::Test {
 protected:
  IconFileCache::Options options(int maxDownloads = 8) {
    return {.directory = dir.filePath(QStringLiteral("libCachedImageData")),
            .maxDownloads = maxDownloads,
            .client = std::make_shared<http::HttpClient>(),
            .now = [this] { return now; }};
  }

  // The events of one stream of the cache: "stored"/"fetched" by the file's modification, then "end".
  struct Outcome {
    std::vector<QByteArray> contents;
    std::vector<std::string> errors;
    bool done = false;
  };
  Outcome readAll(IconFileCache& cache, const QString& url) {
    auto outcome = std::make_shared<Outcome>();
    Subscription subscription = readCachedIcon(cache, url).listen(
        {.onData = [outcome](QByteArray bytes) { outcome->contents.push_back(bytes); },
         .onError = [outcome](std::exception_ptr) { outcome->errors.push_back("error"); },
         .onDone = [outcome] { outcome->done = true; }});
    EXPECT_TRUE(testing::processEventsUntil([outcome] { return outcome->done; }, testing::kSafetyTimeout));
    return *outcome;
  }

  testing::TempDir dir;
  LoopbackHttpServer server;
  IconFileCache::WallClock::time_point now = IconFileCache::WallClock::time_point(std::chrono::hours(500'000));
};

TEST_F(IconFileCacheTest, FreshnessFollowsTheResponse) {
  using namespace std::chrono_literals;
  server.routes["/aged.png"] = {.body = "v1", .headers = "Cache-Control: max-age=60\r\n"};
  server.routes["/nocache.png"] = {.body = "n1", .headers = "Cache-Control: no-cache\r\n"};
  server.routes["/plain.png"] = {.body = "p1"};
  IconFileCache cache(options());

  // max-age: the stored file alone while fresh, then stored and downloaded.
  EXPECT_EQ(readAll(cache, server.url("/aged.png")).contents, std::vector<QByteArray>{"v1"});
  server.routes["/aged.png"].body = "v2";
  now += 59s;
  EXPECT_EQ(readAll(cache, server.url("/aged.png")).contents, std::vector<QByteArray>{"v1"});
  EXPECT_EQ(server.requests, 1);
  now += 2s;
  EXPECT_EQ(readAll(cache, server.url("/aged.png")).contents, (std::vector<QByteArray>{"v1", "v2"}));
  EXPECT_EQ(server.requests, 2);

  // no-cache: downloaded again on every read.
  EXPECT_EQ(readAll(cache, server.url("/nocache.png")).contents, std::vector<QByteArray>{"n1"});
  EXPECT_EQ(readAll(cache, server.url("/nocache.png")).contents, (std::vector<QByteArray>{"n1", "n1"}));
  EXPECT_EQ(server.requests, 4);

  // No header: a week.
  EXPECT_EQ(readAll(cache, server.url("/plain.png")).contents, std::vector<QByteArray>{"p1"});
  now += 6 * 24h;
  EXPECT_EQ(readAll(cache, server.url("/plain.png")).contents, std::vector<QByteArray>{"p1"});
  EXPECT_EQ(server.requests, 5);
  now += 2 * 24h;
  EXPECT_EQ(readAll(cache, server.url("/plain.png")).contents, (std::vector<QByteArray>{"p1", "p1"}));
  EXPECT_EQ(server.requests, 6);

  // A new cache over the same folder finds what was stored.
  cache.flush();
  IconFileCache reopened(options());
  EXPECT_EQ(reopened.storedFileCount(), 3);
  EXPECT_EQ(readAll(reopened, server.url("/plain.png")).contents, std::vector<QByteArray>{"p1"});
  EXPECT_EQ(server.requests, 6);
}

TEST_F(IconFileCacheTest, FailedDownloadsAddNothingAndStaleFilesGo) {
  using namespace std::chrono_literals;
  server.routes["/gone.png"] = {.status = "500 Internal Server Error", .body = "no"};
  server.routes["/ok.png"] = {.body = "ok", .headers = "Cache-Control: max-age=10\r\n"};
  IconFileCache cache(options());
  const Outcome failed = readAll(cache, server.url("/gone.png"));
  EXPECT_TRUE(failed.contents.empty());
  EXPECT_TRUE(failed.errors.empty());
  EXPECT_EQ(cache.storedFileCount(), 0);

  // Stored, then unreachable once no longer fresh: the stored file still comes first.
  EXPECT_EQ(readAll(cache, server.url("/ok.png")).contents, std::vector<QByteArray>{"ok"});
  server.routes["/ok.png"] = {.status = "404 Not Found"};
  now += 20s;
  EXPECT_EQ(readAll(cache, server.url("/ok.png")).contents, std::vector<QByteArray>{"ok"});
  // Unused for 30 days: removed when the store is next opened.
  now += 31 * 24h;
  cache.flush();
  IconFileCache later(options());
  EXPECT_EQ(later.storedFileCount(), 0);
}

TEST_F(IconFileCacheTest, KeepsTheMostRecentlyUsedFilesWithinTheLimit) {
  using namespace std::chrono_literals;
  auto limited = options();
  limited.maxFiles = 2;
  IconFileCache cache(limited);
  for (const char* path : {"/1.png", "/2.png", "/3.png"}) {
    server.routes[path] = {.body = path};
    readAll(cache, server.url(QString::fromLatin1(path)));
    now += 1s;
  }
  EXPECT_EQ(cache.storedFileCount(), 2);
  const int before = server.requests;
  EXPECT_EQ(readAll(cache, server.url("/3.png")).contents, std::vector<QByteArray>{"/3.png"});
  EXPECT_EQ(server.requests, before);
  readAll(cache, server.url("/1.png"));
  EXPECT_EQ(server.requests, before + 1) << "the oldest file was dropped";
}

TEST_F(IconFileCacheTest, ANinthDownloadWaitsForAFreeSlot) {
  auto slow = options();
  slow.timeout = std::chrono::milliseconds(300);
  IconFileCache cache(slow);
  // Two servers, as the network layer opens at most six connections to one host and port.
  LoopbackHttpServer other;
  std::vector<std::unique_ptr<testing::TaskProbe<std::optional<QString>>>> downloads;
  for (int i = 0; i < 8; ++i) {
    LoopbackHttpServer& target = i % 2 ? other : server;
    const QByteArray path = "/silent" + QByteArray::number(i) + ".png";
    target.routes[path] = {.kind = LoopbackHttpServer::Kind::silent};
    downloads.push_back(std::make_unique<testing::TaskProbe<std::optional<QString>>>(
        cache.download(target.url(QString::fromLatin1(path)))));
  }
  server.routes["/ninth.png"] = {.body = "ninth"};
  testing::TaskProbe<std::optional<QString>> ninth(cache.download(server.url("/ninth.png")));
  EXPECT_EQ(cache.runningDownloads(), 8);
  EXPECT_EQ(cache.waitingDownloads(), 1);
  const auto seen = [&] { return server.requests + other.requests; };
  ASSERT_TRUE(testing::processEventsUntil([&] { return seen() >= 8; }, testing::kSafetyTimeout));
  EXPECT_EQ(seen(), 8);
  EXPECT_FALSE(ninth.done());

  // The ninth starts only once one of the eight has ended (here by its time limit).
  ASSERT_TRUE(testing::processEventsUntil([&] { return ninth.done(); }, testing::kSafetyTimeout));
  EXPECT_TRUE(std::any_of(downloads.begin(), downloads.end(), [](const auto& d) { return d->done(); }));
  ASSERT_TRUE(ninth.get().has_value());
  QFile file(*ninth.get());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "ninth");
  ASSERT_TRUE(testing::processEventsUntil([&] { return cache.runningDownloads() == 0; }, testing::kSafetyTimeout));
  EXPECT_EQ(cache.waitingDownloads(), 0);
}

TEST_F(IconFileCacheTest, OnlyHttpAndHttpsAreFetched) {
  const QString local = dir.filePath(QStringLiteral("secret.png"));
  QFile file(local);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(pngOf(4, 4));
  file.close();
  IconFileCache cache(options());
  for (const QString& source : {QStringLiteral("file://") + local, QStringLiteral("qrc:/icons/app.png"),
                                QStringLiteral("ftp://127.0.0.1/a.png"), local}) {
    const Outcome outcome = readAll(cache, source);
    EXPECT_TRUE(outcome.contents.empty()) << source.toStdString();
    EXPECT_TRUE(outcome.done);
  }
  EXPECT_EQ(server.requests, 0);
  EXPECT_EQ(cache.storedFileCount(), 0);
}

TEST_F(IconFileCacheTest, SharesADownloadAlreadyRunning) {
  server.routes["/shared.png"] = {.body = "shared"};
  IconFileCache cache(options());
  testing::TaskProbe<std::optional<QString>> first(cache.download(server.url("/shared.png")));
  testing::TaskProbe<std::optional<QString>> second(cache.download(server.url("/shared.png")));
  ASSERT_TRUE(testing::processEventsUntil([&] { return first.done() && second.done(); }, testing::kSafetyTimeout));
  EXPECT_EQ(server.requests, 1);
  EXPECT_EQ(first.get(), second.get());
}

// ---- the icon stream and the warm-up ----

// A reader whose streams the test feeds by hand, counting reads per address.
class FakeIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    _previous = setRemoteIconReader([this](const QString& url) {
      ++reads[url];
      auto controller = std::make_shared<async::StreamController<QByteArray>>();
      controllers[url] = controller;
      auto stream = controller->stream();
      // Answers on the next microtask: the canned bytes (if any), then the end.
      if (auto found = canned.find(url); found != canned.end()) {
        async::scheduleMicrotask([controller, bytes = found->second] {
          if (bytes) controller->add(*bytes);
          else controller->addError(std::make_exception_ptr(std::runtime_error("unreadable")));
          controller->close();
          });
      }
      return stream;
    });
  }
  void TearDown() override { setRemoteIconReader(std::move(_previous)); }

  std::map<QString, int> reads;
  std::map<QString, std::optional<QByteArray>> canned;
  std::map<QString, std::shared_ptr<async::StreamController<QByteArray>>> controllers;

 private:
  RemoteIconReader _previous;
};

TEST_F(FakeIcons, TheStreamPassesOnTheHeldArrayForEqualBytes) {
  const QString url = QStringLiteral("https://icons.test/same.png");
  const QByteArray held = pngOf(5, 5);
  remoteIcons().write(url, held);
  canned[url] = QByteArray(held.constData(), held.size());  // equal, not shared
  std::vector<QByteArray> seen;
  bool done = false;
  Subscription s = iconStream(url).listen({.onData = [&](QByteArray b) { seen.push_back(b); }, .onDone = [&] { done = true; }});
  ASSERT_TRUE(testing::processEventsUntil([&] { return done; }, testing::kSafetyTimeout));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].isSharedWith(held));

  // Different bytes replace the held ones.
  const QByteArray other = pngOf(6, 6);
  canned[url] = other;
  done = false;
  seen.clear();
  Subscription again = iconStream(url).listen({.onData = [&](QByteArray b) { seen.push_back(b); }, .onDone = [&] { done = true; }});
  ASSERT_TRUE(testing::processEventsUntil([&] { return done; }, testing::kSafetyTimeout));
  EXPECT_EQ(remoteIcons().read(url), std::optional<Bytes>(other));
}

TEST_F(FakeIcons, WarmUpFetchesEachDistinctRemoteSourceOnce) {
  const QString a = QStringLiteral("https://icons.test/a.png");
  const QString b = QStringLiteral("https://icons.test/b.png");
  const QString svg = QStringLiteral("https://icons.test/c.SVG");
  const QString broken = QStringLiteral("https://icons.test/broken.png");
  const QString held = QStringLiteral("https://icons.test/held.png");
  const QString inlined = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngOf(2, 2).toBase64());
  const QByteArray aBytes = pngOf(300, 300, Qt::blue), bBytes = pngOf(7, 7, Qt::green);
  const QByteArray svgBytes = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>";
  canned = {{a, aBytes}, {b, bBytes}, {svg, svgBytes}, {broken, std::nullopt}};
  remoteIcons().write(held, pngOf(1, 1));

  testing::runUntilComplete(precacheRemoteIcons({a, a, b, QString(), inlined, svg, held, broken, b}));
  EXPECT_EQ(reads, (std::map<QString, int>{{a, 1}, {b, 1}, {svg, 1}, {broken, 1}}));
  EXPECT_TRUE(isInIconImageCache(aBytes));
  EXPECT_EQ(iconImageOf(aBytes).size(), QSize(192, 192));
  EXPECT_TRUE(isInIconImageCache(bBytes));
  EXPECT_FALSE(isInIconImageCache(svgBytes));
  EXPECT_TRUE(remoteIcons().containsKey(svg));

  // Everything held, inline or empty: done without a read.
  reads.clear();
  testing::TaskProbe<void> again(precacheRemoteIcons({a, b, inlined, QString()}));
  async::drainMicrotasks();
  EXPECT_TRUE(again.done());
  EXPECT_TRUE(reads.empty());
}

TEST(IconWarmUp, FetchesEachDistinctAddressOnceThroughTheFileCache) {
  testing::TempDir dir;
  LoopbackHttpServer server;
  for (int i = 0; i < 5; ++i) server.routes["/w" + QByteArray::number(i) + ".png"] = {.body = pngOf(10 + i, 10)};
  IconFileCache cache({.directory = dir.filePath(QStringLiteral("store")), .client = std::make_shared<http::HttpClient>()});
  RemoteIconReader previous = setRemoteIconReader([&cache](const QString& url) { return readCachedIcon(cache, url); });
  std::vector<QString> sources;
  for (int round = 0; round < 4; ++round)
    for (int i = 0; i < 5; ++i) sources.push_back(server.url(QStringLiteral("/w%1.png").arg(i)));
  testing::runUntilComplete(precacheRemoteIcons(sources));
  setRemoteIconReader(std::move(previous));
  EXPECT_EQ(server.requests, 5);
  EXPECT_EQ(cache.storedFileCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(isInIconImageCache(pngOf(10 + i, 10))) << i;
}

}  // namespace
}  // namespace korvel::shell
