// The tutorial reader's native fallback: its buttons, links and images.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/widgets/tutorial_html_fallback.h"
#include "korvel_app/xboard/widgets/xb_html_view.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/loopback_http.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;

struct Reader {
  QWidget window;
  std::vector<QString> links;
  TutorialHtmlFallback* fallback;
  explicit Reader(const QString& html, const QString& base = QStringLiteral("https://panel.example/"),
                  XbRecoverySource* recovery = nullptr) {
    new brisel::Theme(&window, brisel::ThemeData::create({}));
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(600, 800);
    fallback = new TutorialHtmlFallback(html, base, [this](const QString& link) { links.push_back(link); }, &window,
                                        recovery);
    fallback->setGeometry(window.rect());
    window.show();
    fallback->view()->repaint();
  }
  void clickObject(size_t index) {
    fallback->view()->repaint();
    const QRectF rect = fallback->view()->document().objects->rects.at(index);
    ASSERT_FALSE(rect.isEmpty());
    QTest::mouseClick(fallback->view(), Qt::LeftButton, {}, rect.center().toPoint());
  }
};

TEST(TutorialHtmlFallback, CopyButtonsFillTheClipboardAndJumpButtonsOpenTheArticle) {
  Reader reader(QStringLiteral("<p>账号</p><button data-xb-copy=\"user@example.com\"> 复制账号 </button>"
                               "<button data-xb-copy=\"x\" data-xb-jump=\"https://panel.example/#/docs/12\">看教程</button>"
                               "<button>无动作</button><script>document.write('x')</script>"));
  EXPECT_FALSE(reader.fallback->view()->plainText().contains(QStringLiteral("document")));
  QGuiApplication::clipboard()->clear();
  reader.clickObject(0);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("user@example.com"));
  EXPECT_EQ(reader.fallback->snackText(), QStringLiteral("已复制"));

  reader.clickObject(1);
  EXPECT_EQ(reader.links, std::vector<QString>{QStringLiteral("https://panel.example/#/docs/12")});
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("user@example.com")) << "jump wins over copy";

  // A button with neither does nothing.
  reader.clickObject(2);
  EXPECT_EQ(reader.links.size(), 1u);
  EXPECT_TRUE(reader.fallback->view()->document().objects->items[2].activate == nullptr);
}

TEST(TutorialHtmlFallback, ImagesThatFailOfferARetryAndOnlyServerFailuresComeBackByThemselves) {
  testing::LoopbackHttpServer server;
  server.routes["/gone.png"] = {"404 Not Found", "x"};
  server.routes["/busy.png"] = {"503 Service Unavailable", "x"};
  server.routes["/junk.png"] = {"200 OK", "not an image"};
  XbRecoverySource recovery;
  recovery.set(1);
  Reader reader(QStringLiteral("<p><img src=\"gone.png\"><img src=\"busy.png\"><img src=\"junk.png\">"
                               "<img src=\"data:image/png;base64,AAAA\"><img></p>"),
                server.url("/"), &recovery);
  const auto& images = reader.fallback->images();
  ASSERT_EQ(images.size(), 5u);
  ASSERT_TRUE(::korvel::testing::processEventsUntil(
      [&] {
        return images[0]->state() != DirectImage::State::placeholder &&
               images[1]->state() != DirectImage::State::placeholder &&
               images[2]->state() != DirectImage::State::placeholder;
      },
      5000ms));
  EXPECT_EQ(images[0]->state(), DirectImage::State::failed);
  EXPECT_FALSE(images[0]->recoverable());
  EXPECT_EQ(images[1]->state(), DirectImage::State::failed);
  EXPECT_TRUE(images[1]->recoverable());
  EXPECT_EQ(images[2]->state(), DirectImage::State::broken);
  // Addresses that are not http(s) make no request and keep the placeholder.
  EXPECT_EQ(images[3]->state(), DirectImage::State::placeholder);
  EXPECT_EQ(images[4]->state(), DirectImage::State::placeholder);
  EXPECT_EQ(server.requests, 3);

  // Off screen, a returning network loads nothing.
  reader.window.hide();
  recovery.set(2);
  ::korvel::testing::processEventsUntil([] { return false; }, 50ms);
  EXPECT_EQ(server.requests, 3);
  reader.window.show();

  // On screen it does: the server failure is loaded again by itself and shows; the missing
  // image is not asked for again.
  QImage picture(4, 3, QImage::Format_RGB32);
  picture.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  server.routes["/busy.png"] = {"200 OK", png};
  recovery.set(3);
  ASSERT_TRUE(::korvel::testing::processEventsUntil([&] { return images[1]->state() == DirectImage::State::image; },
                                                    5000ms));
  EXPECT_EQ(server.requests, 4);
  EXPECT_EQ(images[0]->state(), DirectImage::State::failed);

  // A tap on the failure text loads again.
  reader.clickObject(0);
  EXPECT_TRUE(::korvel::testing::processEventsUntil([&] { return server.requests == 5; }, 5000ms));
}

// An image still loading when its reader goes ends its load there, its connection closed, rather
// than waiting out the load's time limit (or, at the application's end, for ever).
TEST(TutorialHtmlFallback, AnImageStillLoadingWhenItsReaderGoesEndsItsLoad) {
  testing::LoopbackHttpServer server;
  server.routes["/slow.png"] = {.kind = testing::LoopbackHttpServer::Kind::silent};
  auto reader = std::make_unique<Reader>(QStringLiteral("<p><img src=\"slow.png\"></p>"), server.url("/"));
  ASSERT_TRUE(::korvel::testing::processEventsUntil([&] { return server.requests == 1; }, 5000ms));
  ASSERT_EQ(server.closed, 0);

  reader.reset();
  // Well inside the load's own time limit of 10 s.
  EXPECT_TRUE(::korvel::testing::processEventsUntil([&] { return server.closed == 1; }, 5000ms));
}

}  // namespace
}  // namespace korvel::xboard
