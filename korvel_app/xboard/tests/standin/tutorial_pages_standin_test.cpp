// The tutorials over the real panel service and the stand-in panel, signed in, driven by clicks:
// the account tab's "使用教程" opens the list, a row its article, the article's copy button fills
// the clipboard, its jump opens another article, and its installer link opens the download
// dialog, whose 206 line reaches the recording launcher.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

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
  // The IP tutorial is hidden on the account's plan.
  std::vector<std::string> titles;
  for (auto* row : list->body()->rows()) titles.push_back(row->tutorial().title);
  EXPECT_EQ(titles, (std::vector<std::string>{"macOS 快速上手", "导入订阅"}));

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
  ASSERT_TRUE(waitFor([&] { return titles().size() == 2; }));
  const std::size_t reads = server->requests().size();

  // Plan 29 offers it: shown once the account is read again, without another list read.
  server->shop().setActivePlan(QString::fromLatin1(kEmail), 29);
  container->invalidate(userProfileProvider);
  ASSERT_TRUE(waitFor([&] { return titles().size() == 3; }));
  EXPECT_EQ(titles()[2], "无法连接怎么办");
  std::size_t listReads = 0;
  for (std::size_t i = reads; i < server->requests().size(); ++i)
    listReads += server->requests()[i].target.startsWith("/api/v1/user/knowledge/list");
  EXPECT_EQ(listReads, 0u);
}

}  // namespace
}  // namespace korvel::xboard
