// The tutorials over the real panel service and the stand-in panel, signed in, driven by clicks:
// the account tab's "使用教程" opens the list, a row its article, the article's copy button fills
// the clipboard, its jump opens another article, and its installer link opens the download
// dialog, whose 206 line reaches the recording launcher. An article the panel answers with 404 or
// 503 shows its failure; one with frames, a base and relative images is drawn with the frames as
// links and its images loaded from below the base.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrlQuery>

#include <thread>

#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/html/html_document.h"
#include "korvel_app/xboard/html/tutorial_document.h"
#include "korvel_app/xboard/pages/tutorial_pages.h"
#include "korvel_app/xboard/pages/tutorial_web_view.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/shell/tabs/mine/mine_tab.h"
#include "korvel_app/xboard/tests/standin/signed_in_container.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/tutorial_download_dialog.h"
#include "korvel_app/xboard/widgets/tutorial_html_fallback.h"
#include "korvel_app/xboard/widgets/xb_html_view.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_states.h"
#include "outside/panel/panel_server.h"
#include "outside/panel/shop.h"
#include "outside/panel/update_mirrors.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "panelkit/tests/panel_test_support.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;

struct TutorialsStandIn : panelkit::testing::SignedInPanelTest {
  std::shared_ptr<panelkit::MemoryTokenStorage> tokens = std::make_shared<panelkit::MemoryTokenStorage>();
  std::unique_ptr<container::ProviderContainer> container;
  xbtest::ManualFrames frames;
  std::unique_ptr<QWidget> window;
  brisel::Navigator* navigator = nullptr;
  MineTab* tab = nullptr;
  std::vector<std::string> launched;

  void SetUp() override {
    SignedInPanelTest::SetUp();
    container = testing::signedInContainer(
        *sdk, clock, tokens,
        {isOfflineProvider.overrideWithBuild([](container::Ref) { return false; }),
         // The stand-in serves plain http on loopback.
         tutorialLoopbackHttpProvider.overrideWithBuild([](container::Ref) { return true; }),
         tutorialLaunchProvider.overrideWithBuild([this](container::Ref) -> TutorialLaunch {
           return [this](QUrl url) -> QCoro::Task<bool> {
             launched.push_back(url.toString().toStdString());
             co_return true;
           };
         })});
    container->read(apiEndpointProvider.notifier())->set(server->url().toString().toStdString());
    frames.frames.setReducedMotion(true);
  }
  void TearDown() override {
    if (window)
      if (const std::optional<XbOpenSheet> sheet = xbOpenSheetIn(window.get()))
        for (QWidget* child : sheet->frame->findChildren<QWidget*>())
          if (dynamic_cast<TutorialDownloadDialog*>(child)) closeXbSheet(child);
    for (int i = 0; i < 10; ++i) step();
    window.reset();
    for (int i = 0; i < 5; ++i) step();
    container.reset();
    SignedInPanelTest::TearDown();
  }
  void step() { xbtest::stepClockAndFrames(clock, frames); }
  bool waitFor(const std::function<bool()>& done) { return xbtest::stepUntil(clock, frames, done); }
  void clickAt(QWidget* inside, QPoint at) {
    xbtest::clickAt(*window, inside->mapTo(window.get(), at));
    for (int i = 0; i < 4; ++i) step();
  }
  void click(QWidget* target) {
    ASSERT_TRUE(target);
    clickAt(target, target->rect().center());
  }
  template <class Page>
  Page* onTop() {
    QWidget* route = navigator ? navigator->currentPage() : nullptr;
    if (auto* page = dynamic_cast<Page*>(route)) return page;
    if (!route) return nullptr;
    for (QWidget* child : route->findChildren<QWidget*>())
      if (auto* page = dynamic_cast<Page*>(child)) return page;
    return nullptr;
  }
  // The reader of the detail page on top once its article shows.
  TutorialWebView* readerOnTop(std::int64_t id) {
    auto* page = onTop<TutorialDetailPage>();
    if (!page || page->id() != id || !page->body() || !page->body()->article()) return nullptr;
    return dynamic_cast<TutorialWebView*>(page->body()->article()->reader());
  }
  // A push within half a second of the last on the same navigator is taken for a double tap.
  static void pauseBetweenPushes() { std::this_thread::sleep_for(600ms); }
};

TEST_F(TutorialsStandIn, TheMineTabOpensTheTutorialsAndAnArticlesButtonsAndLinksWork) {
  window = std::make_unique<QWidget>();
  window->setAttribute(Qt::WA_DontShowOnScreen);
  new brisel::Theme(window.get(), brisel::ThemeData::create({}));
  tab = new MineTab(*container, {.active = true,
                                 .tutorialListPage = [this]() -> QWidget* { return new TutorialListPage(*container); },
                                 .supportConfigured = false});
  navigator = xbtest::showInNavigator(*window, tab, {560, 1100});
  ASSERT_TRUE(waitFor([&] { return tab->body() == MineTab::Body::card; }));

  click(tab->row(QStringLiteral("使用教程")));
  ASSERT_TRUE(waitFor([&] { return onTop<TutorialListPage>() != nullptr; }));
  TutorialListPage* list = onTop<TutorialListPage>();
  ASSERT_TRUE(waitFor([&] { return list->body() && !list->body()->rows().empty(); }));
  // The IP tutorials are hidden on the account's plan.
  std::vector<std::string> titles;
  for (auto* row : list->body()->rows()) titles.push_back(row->tutorial().title);
  EXPECT_EQ(titles, (std::vector<std::string>{"macOS 快速上手", "导入订阅", "Windows 安装说明", "Android 安装说明",
                                              "Linux 安装说明"}));

  pauseBetweenPushes();
  click(list->body()->rows()[0]);
  ASSERT_TRUE(waitFor([&] { return readerOnTop(1) != nullptr; }));
  TutorialWebView* reader = readerOnTop(1);
  XbHtmlView* html = reader->reader()->view();
  html->repaint();
  ASSERT_EQ(html->document().objects->rects.size(), 2u);

  // The copy button.
  QGuiApplication::clipboard()->clear();
  clickAt(html, html->document().objects->rects.at(0).center().toPoint());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("user@example.com"));

  // The jump opens article 2.
  pauseBetweenPushes();
  clickAt(html, html->document().objects->rects.at(1).center().toPoint());
  ASSERT_TRUE(waitFor([&] { return readerOnTop(2) != nullptr; }));
  navigator->pop();
  ASSERT_TRUE(waitFor([&] { return readerOnTop(1) == reader; }));

  // The installer link opens the dialog; the probe finds the 206 line, which opens.
  std::optional<QPoint> at;
  const QString sentinel(html::kTutorialDownloadSentinelPrefix);
  for (int y = 0; y < html->height() && !at; y += 2)
    for (int x = 0; x < html->width() && !at; x += 4)
      if (html::linkAt(html->document(), QPointF(x, y)).startsWith(sentinel)) at = QPoint(x, y);
  ASSERT_TRUE(at);
  clickAt(html, *at);
  ASSERT_TRUE(waitFor([&] { return xbOpenSheetIn(window.get()).has_value(); }));
  TutorialDownloadDialog* dialog = nullptr;
  for (QWidget* child : xbOpenSheetIn(window.get())->frame->findChildren<QWidget*>())
    if (auto* d = dynamic_cast<TutorialDownloadDialog*>(child)) dialog = d;
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(waitFor([&] { return dialog->phase() == TutorialDownloadDialog::Phase::opened; }));
  EXPECT_EQ(launched, std::vector<std::string>{server->url(QString::fromLatin1(outside::panel::kInstallerPath))
                                                   .toString()
                                                   .toStdString()});
}

TEST_F(TutorialsStandIn, TheIpTutorialShowsOnceTheAccountMovesToAPlanThatOffersIt) {
  window = std::make_unique<QWidget>();
  window->setAttribute(Qt::WA_DontShowOnScreen);
  new brisel::Theme(window.get(), brisel::ThemeData::create({}));
  auto* list = new TutorialListPage(*container);
  navigator = xbtest::showInNavigator(*window, list, {560, 1000});
  const auto titles = [&] {
    std::vector<std::string> out;
    if (list->body())
      for (auto* row : list->body()->rows()) out.push_back(row->tutorial().title);
    return out;
  };
  ASSERT_TRUE(waitFor([&] { return titles().size() == 5; }));
  const std::size_t reads = server->requests().size();

  // Plan 29 offers it: shown once the account is read again, without another list read.
  server->shop().setActivePlan(QString::fromLatin1(kEmail), 29);
  container->invalidate(userProfileProvider);
  ASSERT_TRUE(waitFor([&] { return titles().size() == 7; }));
  EXPECT_EQ(titles()[5], "无法连接怎么办");
  EXPECT_EQ(titles()[6], "更换出口 IP");
  std::size_t listReads = 0;
  for (std::size_t i = reads; i < server->requests().size(); ++i)
    listReads += server->requests()[i].target.startsWith("/api/v1/user/knowledge/list");
  EXPECT_EQ(listReads, 0u);
}

TEST_F(TutorialsStandIn, AnArticleAnswered404Or503ShowsItsFailure) {
  for (const std::int64_t id : {5, 6}) {
    SCOPED_TRACE(id);
    window = std::make_unique<QWidget>();
    window->setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(window.get(), brisel::ThemeData::create({}));
    auto* page = new TutorialDetailPage(*container, id);
    navigator = xbtest::showInNavigator(*window, page, {560, 1000});
    const auto failed = [&] {
      return page->body() && page->body()->asyncView() &&
             page->body()->asyncView()->state() == XbAsyncView::State::error;
    };
    ASSERT_TRUE(waitFor(failed));
    EXPECT_EQ(page->body()->article(), nullptr);
    std::size_t reads = 0;
    for (const auto& request : server->requests())
      reads += request.target.startsWith("/api/v1/user/knowledge/fetch") &&
               QUrlQuery(QUrl(QString::fromLatin1(request.target)).query()).queryItemValue(QStringLiteral("id")) ==
                   QString::number(id);
    EXPECT_GE(reads, 1u);
    for (int i = 0; i < 5; ++i) step();
    window.reset();
    navigator = nullptr;
    for (int i = 0; i < 5; ++i) step();
  }
}

TEST_F(TutorialsStandIn, FramesBecomeLinksAndImagesLoadFromBelowTheArticlesBase) {
  window = std::make_unique<QWidget>();
  window->setAttribute(Qt::WA_DontShowOnScreen);
  new brisel::Theme(window.get(), brisel::ThemeData::create({}));
  navigator = xbtest::showInNavigator(*window, new TutorialDetailPage(*container, 4), {560, 1000});
  ASSERT_TRUE(waitFor([&] { return readerOnTop(4) != nullptr; }));
  TutorialWebView* reader = readerOnTop(4);
  const QString document = reader->props().html;
  EXPECT_FALSE(document.contains(QStringLiteral("<iframe"))) << document.toStdString();
  EXPECT_FALSE(document.contains(QStringLiteral("<frame"))) << document.toStdString();
  EXPECT_FALSE(document.contains(QStringLiteral("<base"))) << document.toStdString();
  // The frame element outside a frameset is dropped by the parse, as a browser drops it.
  EXPECT_FALSE(document.contains(QStringLiteral("video.example"))) << document.toStdString();

  // Both images load, from below the base the article names.
  const std::vector<std::unique_ptr<DirectImage>>& images = reader->reader()->images();
  ASSERT_EQ(images.size(), 2u);
  ASSERT_TRUE(waitFor([&] {
    return images[0]->state() == DirectImage::State::image && images[1]->state() == DirectImage::State::image;
  }));
  std::vector<QByteArray> imageReads;
  for (const auto& request : server->requests())
    if (request.target.startsWith("/knowledge/")) imageReads.push_back(request.target);
  std::sort(imageReads.begin(), imageReads.end());
  EXPECT_EQ(imageReads, (std::vector<QByteArray>{"/knowledge/media/step-1.png", "/knowledge/media/step-2.png"}));

  // The frame is drawn as a link to its address below the base.
  XbHtmlView* html = reader->reader()->view();
  std::vector<std::pair<QString, QString>> links;
  for (QTextBlock block = html->document().document->begin(); block.isValid(); block = block.next())
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
      if (const QString href = fragment.fragment().charFormat().anchorHref(); !href.isEmpty())
        links.emplace_back(fragment.fragment().text(), href);
  const QString frame = server->url(QStringLiteral("/knowledge/media/video/install.html")).toString();
  EXPECT_NE(std::find(links.begin(), links.end(), std::pair(QStringLiteral("查看嵌入内容"), frame)), links.end())
      << links.size();
}

}  // namespace
}  // namespace korvel::xboard
