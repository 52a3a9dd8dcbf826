// The tutorial list and detail pages over reads the test answers, on a hand-driven clock: what
// each state shows, what a failure keeps, the restricted tutorials, the resume check, the rows'
// two widths; the detail's blank body, lock, resource base, kept article and its links' sign-in.
// Rows, buttons and the pull are driven by real input events.

#include <gtest/gtest.h>

#include <QTest>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brisel_ui/routes/navigator.h"
#include "korvel_app/xboard/html/tutorial_document.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/pages/tutorial_pages.h"
#include "korvel_app/xboard/pages/tutorial_web_view.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/catalog_read_cache.h"
#include "korvel_app/xboard/providers/tutorial_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/tests/providers/scripted_service.h"
#include "korvel_app/xboard/shell/xb_shell_intent.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/tutorial_html_fallback.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_panel_refresh.h"
#include "korvel_app/xboard/widgets/xb_states.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using detail::TutorialListBody;
using View = TutorialListBody::View;

XbTutorial tutorial(std::int64_t id, std::string title, bool ip = false) {
  return XbTutorial{.id = id,
                    .ipTutorial = ip,
                    .title = std::move(title),
                    .updatedAt = *DateTime::parse("2025-03-07T09:05:00Z")};
}

XbTutorialDetail article(std::int64_t id, std::string body, bool ip = false,
                         std::optional<std::string> base = std::string("https://site.test/")) {
  return XbTutorialDetail{.id = id,
                          .ipTutorial = ip,
                          .title = "教程 " + std::to_string(id),
                          .content = std::move(body),
                          .resourceBase = std::move(base),
                          .updatedAt = *DateTime::parse("2025-03-07T09:05:00Z")};
}

std::exception_ptr networkDown() {
  return std::make_exception_ptr(XbNetwork("断网", panelkit::NetworkErrorKind::connectionFailed));
}
std::exception_ptr forbidden() { return std::make_exception_ptr(XbServer("禁止访问", 403)); }
std::exception_ptr timedOut() {
  return std::make_exception_ptr(XbNetwork(kTutorialListTimedOut, panelkit::NetworkErrorKind::timeout));
}
std::exception_ptr expired() { return std::make_exception_ptr(XbUnauthorized("登录已过期，请重新登录")); }

struct TutorialPagesFixture : ::testing::Test {
  bool signedIn = true;
  bool access = false;
  std::string endpoint = "https://api.test/";
  korvel::testing::ManualClock clock;
  // Each read waits for the test's answer.
  std::deque<std::shared_ptr<async::Completer<List<XbTutorial>>>> listReads;
  int listBuilds = 0;
  // How long an answered list stays fresh in the read cache.
  std::chrono::seconds cacheFor{60};
  std::map<std::int64_t, std::deque<std::shared_ptr<async::Completer<XbTutorialDetail>>>> articleReads;
  // The reader contents the pages handed out, newest last.
  std::vector<TutorialReaderContent> readers;
  std::vector<container::Override> extra;
  std::unique_ptr<container::ProviderContainer> container;
  xbtest::ManualFrames frames;
  QWidget window;
  brisel::Navigator* navigator = nullptr;

  container::Override detailOverride(std::int64_t id) {
    return tutorialDetailProvider(id).overrideWithBuild([this, id](container::Ref) -> QCoro::Task<XbTutorialDetail> {
      auto read = std::make_shared<async::Completer<XbTutorialDetail>>();
      articleReads[id].push_back(read);
      co_return co_await read->future();
    });
  }

  void make(std::vector<std::int64_t> articles = {}, bool realReader = false) {
    std::vector<container::Override> overrides{
        authStateProvider.overrideWithBuild([this](container::Ref, AuthStateHolder&) {
          return signedIn ? AuthState::authenticated : AuthState::unauthenticated;
        }),
        xboardServiceProvider.overrideWithBuild(
            [](container::Ref) -> std::shared_ptr<XboardService> { return std::make_shared<testing::ScriptedService>(); }),
        ipTutorialPlanAccessProvider.overrideWithBuild([this](container::Ref, IpTutorialPlanAccess&) { return access; }),
        tutorialsProvider.overrideWithBuild([this](container::Ref ref) -> QCoro::Task<List<XbTutorial>> {
          ++listBuilds;
          auto read = std::make_shared<async::Completer<List<XbTutorial>>>();
          listReads.push_back(read);
          std::shared_ptr<CatalogReadCache> cache = ref.watch(catalogReadCacheProvider);
          const std::string revision = std::to_string(ref.read(authStateProvider.notifier())->session()->sessionGeneration());
          List<XbTutorial> list = co_await read->future();
          co_return cache->store<List<XbTutorial>>({"tutorials", revision}, std::move(list), ref, cacheFor);
        }),
    };
    if (!realReader)
      overrides.push_back(tutorialReaderBuilderProvider.overrideWithBuild([this](container::Ref) -> TutorialReaderBuilder {
        return [this](QWidget*, const TutorialReaderContent& content) -> QWidget* {
          readers.push_back(content);
          auto* reader = new QWidget;
          reader->setObjectName(QStringLiteral("reader"));
          return reader;
        };
      }));
    for (std::int64_t id : articles) overrides.push_back(detailOverride(id));
    for (container::Override& o : extra) overrides.push_back(std::move(o));
    container = std::make_unique<container::ProviderContainer>(std::move(overrides), nullptr, &clock);
    container->read(apiEndpointProvider.notifier())->set(endpoint);
  }

  void SetUp() override { frames.frames.setReducedMotion(true); }
  void TearDown() override {
    for (auto& read : listReads)
      if (!read->isCompleted()) read->completeError(networkDown());
    for (auto& [id, reads] : articleReads)
      for (auto& read : reads)
        if (!read->isCompleted()) read->completeError(networkDown());
    settle();
    delete navigator;
    navigator = nullptr;
    settle();
    XbAppLifecycle::shared().report(XbAppLifecycle::State::resumed);
  }

  void show(QWidget* page, QSize size = {560, 900}, brisel::Brightness brightness = brisel::Brightness::light) {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(&window, brisel::ThemeData::create({.brightness = brightness}));
    navigator = xbtest::showInNavigator(window, page, size);
    settle();
  }
  TutorialListPage* showList(QSize size = {560, 900}) {
    if (!container) make();
    auto* page = new TutorialListPage(*container);
    show(page, size);
    return page;
  }
  void settle(int turns = 8) {
    for (int i = 0; i < turns; ++i) xbtest::stepClockAndFrames(clock, frames);
  }
  void answer(List<XbTutorial> list) {
    ASSERT_FALSE(listReads.empty());
    auto read = listReads.front();
    listReads.pop_front();
    read->complete(std::move(list));
    settle();
  }
  void fail(std::exception_ptr error) {
    ASSERT_FALSE(listReads.empty());
    auto read = listReads.front();
    listReads.pop_front();
    read->completeError(std::move(error));
    settle();
  }
  void answerArticle(std::int64_t id, XbTutorialDetail detail) {
    ASSERT_FALSE(articleReads[id].empty());
    auto read = articleReads[id].front();
    articleReads[id].pop_front();
    read->complete(std::move(detail));
    settle();
  }
  void failArticle(std::int64_t id, std::exception_ptr error) {
    ASSERT_FALSE(articleReads[id].empty());
    auto read = articleReads[id].front();
    articleReads[id].pop_front();
    read->completeError(std::move(error));
    settle();
  }
  void click(QWidget* target) {
    ASSERT_TRUE(target);
    ASSERT_TRUE(target->isVisible());
    xbtest::clickAt(window, target->mapTo(&window, target->rect().center()));
    settle();
  }
  void pull(TutorialListBody* body) {
    QWidget* viewport = body->pullToRefresh()->view()->viewport();
    const QPoint from(viewport->width() / 2, 20);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    for (int dy = 10; dy <= 200; dy += 10) QTest::mouseMove(viewport, from + QPoint(0, dy));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(0, 200));
    settle();
  }
  static QString statusTitle(TutorialListBody* body) { return body->status() ? body->status()->props().title : QString(); }
  static std::optional<QString> busyLabel(TutorialListBody* body) {
    return body->status() ? body->status()->props().busyLabel : std::nullopt;
  }
  // The detail pages pushed (the pages have no meta-object of their own: findChildren would take
  // any widget).
  int pages() const {
    int count = 0;
    if (navigator)
      for (QWidget* child : navigator->findChildren<QWidget*>())
        if (dynamic_cast<TutorialDetailPage*>(child)) ++count;
    return count;
  }
  TutorialDetailPage* detailPage() const {
    for (QWidget* child : navigator->findChildren<QWidget*>())
      if (auto* page = dynamic_cast<TutorialDetailPage*>(child)) return page;
    return nullptr;
  }
};

TEST_F(TutorialPagesFixture, SignedOutAsksToSignInAndReadsNothing) {
  signedIn = false;
  make();
  TutorialListPage* page = showList();
  EXPECT_EQ(page->body(), nullptr);
  EXPECT_EQ(listBuilds, 0);
  EXPECT_EQ(page->scaffold()->title(), QStringLiteral("使用教程"));
}

TEST_F(TutorialPagesFixture, TheSkeletonShowsOnlyForTheFirstLoadAndRowsOpenTheirArticle) {
  make({2});
  TutorialListPage* page = showList();
  TutorialListBody* body = page->body();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->view(), View::skeleton);
  answer({tutorial(1, "macOS 快速上手"), tutorial(2, "导入订阅")});
  EXPECT_EQ(body->view(), View::list);
  ASSERT_EQ(body->rows().size(), 2u);
  EXPECT_EQ(body->rows()[0]->tutorial().title, "macOS 快速上手");
  // A pull keeps the rows on screen while it reads.
  pull(body);
  EXPECT_EQ(listBuilds, 2);
  EXPECT_EQ(body->view(), View::list);
  EXPECT_TRUE(body->pullToRefresh()->isRefreshing());
  answer({tutorial(1, "macOS 快速上手"), tutorial(2, "导入订阅")});
  EXPECT_FALSE(body->pullToRefresh()->isRefreshing());

  click(body->rows()[1]);
  settle(20);
  ASSERT_EQ(pages(), 1);
  EXPECT_EQ(detailPage()->id(), 2);
}

TEST_F(TutorialPagesFixture, AFailedRefreshKeepsTheRowsAndA403ClearsThem) {
  make();
  TutorialListBody* body = showList()->body();
  answer({tutorial(1, "一"), tutorial(2, "二")});
  pull(body);
  fail(networkDown());
  EXPECT_EQ(body->view(), View::list);
  EXPECT_EQ(body->rows().size(), 2u);
  ASSERT_NE(body->staleButton(), nullptr);

  // Its retry reads again; a refusal is no transient failure.
  click(body->staleButton());
  EXPECT_EQ(listBuilds, 3);
  fail(forbidden());
  EXPECT_EQ(body->view(), View::status);
  EXPECT_EQ(statusTitle(body), QStringLiteral("教程加载失败"));
  EXPECT_TRUE(body->status()->props().isError);
  EXPECT_TRUE(body->rows().empty());
  EXPECT_FALSE(body->lastTutorials());
}

TEST_F(TutorialPagesFixture, FailuresShowTheirKindAndTheRetryIsBusyWithoutTheSkeleton) {
  make();
  TutorialListBody* body = showList()->body();
  fail(timedOut());
  EXPECT_EQ(statusTitle(body), QStringLiteral("加载超时"));
  EXPECT_EQ(body->status()->props().message, QStringLiteral("等待时间较长，请重试。"));
  EXPECT_EQ(body->status()->props().actionLabel, QStringLiteral("重试"));

  click(body->status()->actionButton());
  EXPECT_EQ(listBuilds, 2);
  EXPECT_EQ(body->view(), View::status) << "never the skeleton";
  EXPECT_EQ(statusTitle(body), QStringLiteral("加载超时"));
  EXPECT_EQ(busyLabel(body), QStringLiteral("正在重新加载…"));
  EXPECT_EQ(static_cast<XbGradientAction*>(body->status()->actionButton())->look(), XbGradientAction::Look::busy);
  // A second press while it reads starts nothing.
  click(body->status()->actionButton());
  EXPECT_EQ(listBuilds, 2);

  fail(expired());
  EXPECT_EQ(statusTitle(body), QStringLiteral("登录已过期，请重新登录"));
  EXPECT_EQ(body->status()->props().message, QStringLiteral("登录后查看使用教程。"));
  EXPECT_FALSE(body->status()->props().isError);
  // The way out is signing in again, through the shell's sign-in.
  int logins = 0;
  auto login = std::make_unique<XbLoginNavigation>(&window, [&logins] { ++logins; });
  EXPECT_EQ(body->status()->props().actionLabel, QStringLiteral("重新登录"));
  click(body->status()->actionButton());
  EXPECT_EQ(logins, 1);
}

TEST_F(TutorialPagesFixture, RestrictedTutorialsShowOnlyWithAccessAndTheEmptyRefreshIsBusy) {
  make();
  TutorialListBody* body = showList()->body();
  answer({tutorial(3, "改 IP 一", true), tutorial(4, "改 IP 二", true), tutorial(5, "改 IP 三", true)});
  EXPECT_EQ(statusTitle(body), QStringLiteral("暂无使用教程"));
  EXPECT_EQ(body->status()->props().actionLabel, QStringLiteral("刷新"));
  EXPECT_FALSE(body->status()->props().isError);

  click(body->status()->actionButton());
  EXPECT_EQ(listBuilds, 2);
  EXPECT_EQ(busyLabel(body), QStringLiteral("正在刷新…"));
  EXPECT_EQ(body->view(), View::status);
  answer({tutorial(3, "改 IP 一", true), tutorial(4, "改 IP 二", true), tutorial(5, "改 IP 三", true)});
  EXPECT_EQ(busyLabel(body), std::nullopt);

  // The plan now grants them: shown without a read.
  access = true;
  container->invalidate(ipTutorialPlanAccessProvider);
  settle();
  EXPECT_EQ(body->rows().size(), 3u);
  EXPECT_EQ(listBuilds, 2);
}

TEST_F(TutorialPagesFixture, RowsAreCompactBelow600WithIndentedDividers) {
  make();
  TutorialListPage* page = showList({599, 900});
  answer({tutorial(1, "一"), tutorial(2, "二"), tutorial(3, "三")});
  TutorialListBody* body = page->body();
  ASSERT_EQ(body->rows().size(), 3u);
  EXPECT_TRUE(body->rows()[0]->compact());
  ASSERT_EQ(body->dividers().size(), 2u);
  EXPECT_EQ(body->dividers()[0].second, 48);

  window.resize(600, 900);
  navigator->setGeometry(window.rect());
  settle();
  ASSERT_EQ(body->rows().size(), 3u);
  EXPECT_FALSE(body->rows()[0]->compact());
  EXPECT_EQ(body->dividers()[0].second, 0);
}

TEST_F(TutorialPagesFixture, TheResumeCheckReadsOnlyAStaleLoadedList) {
  make();
  TutorialListBody* body = showList()->body();
  answer({tutorial(1, "一")});
  const auto resume = [&] {
    XbAppLifecycle::shared().report(XbAppLifecycle::State::background);
    XbAppLifecycle::shared().report(XbAppLifecycle::State::resumed);
    settle();
  };
  // Fresh in the cache: nothing.
  resume();
  EXPECT_EQ(listBuilds, 1);
  // Stale and loaded: one read.
  clock.advance(61s);
  resume();
  EXPECT_EQ(listBuilds, 2);
  // Failed: nothing.
  fail(networkDown());
  clock.advance(61s);
  resume();
  EXPECT_EQ(listBuilds, 2);
  EXPECT_NE(body->staleButton(), nullptr);
}

TEST_F(TutorialPagesFixture, ANewSignInGivesTheListAFreshBody) {
  make();
  TutorialListPage* page = showList();
  answer({tutorial(1, "一")});
  TutorialListBody* first = page->body();
  container->read(apiEndpointProvider.notifier())->set("https://api2.test/");
  settle();
  ASSERT_NE(page->body(), nullptr);
  EXPECT_NE(page->body(), first);
  EXPECT_NE(page->body()->signIn().endpoint, "https://api.test/");
}

// ---- detail ----

TEST_F(TutorialPagesFixture, ABlankBodyIsNoContentAndAnArticleIsReadOnce) {
  make({7});
  auto* page = new TutorialDetailPage(*container, 7);
  show(page);
  ASSERT_NE(page->body(), nullptr);
  EXPECT_EQ(page->body()->asyncView()->state(), XbAsyncView::State::loading);
  EXPECT_FALSE(page->refreshButton()->isEnabled());
  answerArticle(7, article(7, "  \n\t "));
  EXPECT_EQ(page->body()->article(), nullptr);
  ASSERT_NE(page->body()->asyncView(), nullptr);
  EXPECT_EQ(page->body()->asyncView()->state(), XbAsyncView::State::data);
  EXPECT_NE(page->body()->asyncView()->content()->findChild<QWidget*>(), nullptr);
  EXPECT_TRUE(page->refreshButton()->isEnabled());

  // The refresh reads again.
  click(page->refreshButton());
  ASSERT_EQ(articleReads[7].size(), 1u);
  answerArticle(7, article(7, "<p>正文</p>"));
  ASSERT_NE(page->body()->article(), nullptr);
  EXPECT_FALSE(page->body()->article()->locked());
  ASSERT_EQ(readers.size(), 1u);
  EXPECT_EQ(readers[0].articleId, 7);
  EXPECT_EQ(readers[0].baseUri, QUrl(QStringLiteral("https://site.test/")));
  EXPECT_TRUE(readers[0].html.contains(QStringLiteral("正文")));
}

// The article reads in a column centred on the page, as the other pages are, under its own title;
// a narrow window gives the column its whole width.
TEST_F(TutorialPagesFixture, TheArticleIsACentredColumnUnderItsOwnTitle) {
  make({7});
  auto* page = new TutorialDetailPage(*container, 7);
  show(page, {1280, 900});
  answerArticle(7, article(7, "<p>正文</p>"));
  detail::TutorialArticle* shown = page->body()->article();
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(shown->reader(), nullptr);
  auto* title = dynamic_cast<XbLabel*>(shown->title());
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QStringLiteral("教程 7"));
  for (const auto& [width, column] : {std::pair(1280, 760), std::pair(560, 560)}) {
    SCOPED_TRACE(width);
    window.resize(width, 900);
    navigator->setGeometry(window.rect());
    settle();
    QWidget* reader = shown->reader();
    const QRect box(reader->mapTo(&window, QPoint()), reader->size());
    EXPECT_EQ(box.width(), column);
    EXPECT_NEAR(box.center().x(), window.width() / 2, 1);
    EXPECT_TRUE(title->isVisible());
    const QRect titleBox(title->mapTo(&window, QPoint()), title->size());
    EXPECT_GT(titleBox.height(), 0);
    EXPECT_LE(titleBox.bottom(), box.top());
    EXPECT_GE(titleBox.left(), box.left());
  }
}

TEST_F(TutorialPagesFixture, TheArticleStaysThroughATransientFailureAndGoesOnA403) {
  make({7});
  auto* page = new TutorialDetailPage(*container, 7);
  show(page);
  answerArticle(7, article(7, "<p>正文</p>"));
  detail::TutorialArticle* shown = page->body()->article();
  ASSERT_NE(shown, nullptr);
  QWidget* reader = shown->reader();

  click(page->refreshButton());
  failArticle(7, networkDown());
  EXPECT_EQ(page->body()->article(), shown);
  EXPECT_EQ(shown->reader(), reader) << "the reader is kept";
  ASSERT_NE(page->body()->staleButton(), nullptr);

  // The same record read again keeps the reader; another record gives it fresh state.
  click(page->body()->staleButton());
  answerArticle(7, article(7, "<p>正文</p>"));
  EXPECT_EQ(page->body()->article(), shown);
  EXPECT_EQ(readers.size(), 1u);
  click(page->refreshButton());
  answerArticle(7, article(7, "<p>新正文</p>"));
  EXPECT_NE(page->body()->article(), shown);
  EXPECT_EQ(readers.size(), 2u);

  click(page->refreshButton());
  failArticle(7, forbidden());
  EXPECT_EQ(page->body()->article(), nullptr);
  EXPECT_EQ(page->body()->asyncView()->state(), XbAsyncView::State::error);
}

TEST_F(TutorialPagesFixture, ARestrictedArticleShowsTheLockUntilThePlanGrantsIt) {
  make({9});
  auto* page = new TutorialDetailPage(*container, 9);
  show(page);
  answerArticle(9, article(9, "<p>改 IP</p>", true));
  ASSERT_NE(page->body()->article(), nullptr);
  EXPECT_TRUE(page->body()->article()->locked());
  EXPECT_EQ(page->body()->article()->reader(), nullptr);
  EXPECT_TRUE(readers.empty());
  // The lock offers the shop, where a plan that grants the article is.
  std::vector<XbShopIntentPtr> shop;
  auto navigation = std::make_unique<XbShopNavigation>(&window, [&shop](XbShopIntentPtr intent) { shop.push_back(intent); });
  // The state has no meta-object of its own: findChild would match any widget.
  XbEmptyState* state = nullptr;
  for (QWidget* child : page->body()->article()->findChildren<QWidget*>())
    if (auto* found = dynamic_cast<XbEmptyState*>(child)) state = found;
  ASSERT_NE(state, nullptr);
  click(state->actionButton());
  EXPECT_EQ(shop.size(), 1u);
  access = true;
  container->invalidate(ipTutorialPlanAccessProvider);
  settle();
  EXPECT_FALSE(page->body()->article()->locked());
  EXPECT_EQ(readers.size(), 1u);
}

TEST_F(TutorialPagesFixture, TheResourceBaseFallsBackToTheEndpointThenThePlaceholder) {
  EXPECT_EQ(tutorialResourceBase(std::string("https://site.test/docs"), "https://api.test/"),
            QUrl(QStringLiteral("https://site.test/docs/")));
  EXPECT_EQ(tutorialResourceBase(std::string("ftp://site.test/"), "https://api.test:8443/v1?x=1#y"),
            QUrl(QStringLiteral("https://api.test:8443/v1/")));
  EXPECT_EQ(tutorialResourceBase(std::string("https://user@site.test/"), "not a url"),
            QUrl(QString(html::kTutorialPlaceholderResourceBase)));
  EXPECT_EQ(tutorialResourceBase(std::nullopt, "https://api.test:0/"), QUrl(QString(html::kTutorialPlaceholderResourceBase)));
}

TEST_F(TutorialPagesFixture, APlaceholderBaseLeavesRelativeImagesFailingWithTheirRetry) {
  endpoint = "::not an endpoint::";
  make({7}, true);
  auto* page = new TutorialDetailPage(*container, 7);
  show(page);
  answerArticle(7, article(7, "<p>图</p><img src=\"img/a.png\">", false, std::string("")));
  detail::TutorialArticle* shown = page->body()->article();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->resourceBase(), QUrl(QString(html::kTutorialPlaceholderResourceBase)));
  auto* view = dynamic_cast<TutorialWebView*>(shown->reader());
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->reader()->images().size(), 1u);
  // The placeholder host never resolves: the image fails and offers its retry.
  EXPECT_TRUE(korvel::testing::processEventsUntil(
      [&] {
        xbtest::stepClockAndFrames(clock, frames);
        return view->reader()->images()[0]->state() == DirectImage::State::failed;
      },
      korvel::testing::kSafetyTimeout));
}

TEST_F(TutorialPagesFixture, AnArticleLinkActsOnlyUnderTheSignInItWasBuiltUnder) {
  make({7, 8});
  auto* page = new TutorialDetailPage(*container, 7);
  show(page);
  answerArticle(7, article(7, "<p>正文</p>"));
  ASSERT_EQ(readers.size(), 1u);
  const TutorialOpenArticle open = readers[0].onOpenArticle;
  async::detach(open(8));
  settle(20);
  EXPECT_EQ(pages(), 2);
  navigator->pop();
  settle(20);
  EXPECT_EQ(pages(), 1);

  // Signed out: the link of the article built before does nothing.
  signedIn = false;
  container->invalidate(authStateProvider);
  settle();
  async::detach(open(8));
  settle(20);
  EXPECT_EQ(pages(), 1);
  EXPECT_EQ(page->body(), nullptr);
  EXPECT_FALSE(page->refreshButton()->isVisible());
}

}  // namespace
}  // namespace korvel::xboard
