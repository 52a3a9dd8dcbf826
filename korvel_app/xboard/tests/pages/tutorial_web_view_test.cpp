// Where the tutorial reader's links go: the download dialog (only from the page in front), another
// article of the same site, or out (https, mail and phone; plain http only to loopback); user
// information and older generations never act. Driven through the handler and by real clicks.

#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brisel_ui/routes/navigator.h"
#include "korvel_app/xboard/html/html_document.h"
#include "korvel_app/xboard/pages/tutorial_web_view.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/tutorial_download_dialog.h"
#include "korvel_app/xboard/widgets/tutorial_html_fallback.h"
#include "korvel_app/xboard/widgets/xb_html_view.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {

struct TutorialWebViewTestAccess {
  static QCoro::Task<bool> handle(TutorialWebView& view, QString address, int generation) {
    return view._handleLink(std::move(address), generation);
  }
};

namespace {

using namespace std::chrono_literals;

const QString kBase = QStringLiteral("https://panel.test/");

struct WebViewFixture : ::testing::Test {
  korvel::testing::ManualClock clock;
  xbtest::ManualFrames frames;
  std::vector<std::string> launched;
  bool launchAnswer = true;
  std::vector<std::int64_t> opened;
  std::unique_ptr<container::ProviderContainer> container;
  QWidget window;
  brisel::Navigator* navigator = nullptr;
  TutorialWebView* view = nullptr;

  void SetUp() override {
    frames.frames.setReducedMotion(true);
    container = std::make_unique<container::ProviderContainer>(
        std::vector<container::Override>{
            tutorialLaunchProvider.overrideWithBuild([this](container::Ref) -> TutorialLaunch {
              return [this](QUrl url) -> QCoro::Task<bool> {
                launched.push_back(url.toString().toStdString());
                co_return launchAnswer;
              };
            }),
            // The dialog's release never comes: it stays in its first phase.
            tutorialManifestProvider.overrideWithBuild([](container::Ref) -> TutorialManifestRead {
              return [](models::TutorialPackage) -> QCoro::Task<std::optional<panelkit::AppUpdateModel>> {
                co_return std::nullopt;
              };
            })},
        nullptr, &clock);
  }
  void TearDown() override {
    if (const std::optional<XbOpenSheet> sheet = xbOpenSheetIn(&window)) {
      for (QWidget* child : sheet->frame->findChildren<QWidget*>())
        if (dynamic_cast<TutorialDownloadDialog*>(child)) closeXbSheet(child);
    }
    settle();
    delete navigator;
    settle();
  }
  void settle(int turns = 12) {
    for (int i = 0; i < turns; ++i) xbtest::stepClockAndFrames(clock, frames);
  }

  void show(const QString& html = QStringLiteral("<p>正文</p>")) {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(&window, brisel::ThemeData::create({}));
    view = new TutorialWebView(*container, {.html = html,
                                            .baseUri = QUrl(kBase),
                                            .onOpenArticle = [this](std::int64_t id) -> QCoro::Task<void> {
                                              opened.push_back(id);
                                              co_return;
                                            },
                                            .articleUri = tutorialArticleUri(QUrl(kBase), 7)});
    navigator = xbtest::showInNavigator(window, view, {700, 800});
    settle();
  }

  // The handler's answer for `address` in the view's current generation, false while it has none.
  bool handle(const QString& address, std::optional<int> generation = std::nullopt) {
    auto answer = std::make_shared<std::optional<bool>>();
    async::detach([](TutorialWebView* v, QString a, int g, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
      *out = co_await TutorialWebViewTestAccess::handle(*v, std::move(a), g);
    }(view, address, generation.value_or(view->generation()), answer));
    settle();
    return answer->value_or(false);
  }
  bool dialogOpen() { return xbOpenSheetIn(&window).has_value(); }
};

TEST_F(WebViewFixture, EachLinkGoesWhereItBelongs) {
  show();
  struct Case {
    const char* address;
    bool answer;
    std::optional<std::int64_t> article;
    const char* launchedAs;
  };
  const Case cases[] = {
      {"https://panel.test/#/docs/5", true, 5, nullptr},
      {"#/docs/3", true, 3, nullptr},
      {"https://panel.test:443/#/docs/4", true, 4, nullptr},
      // Another host, port or scheme: not an article of this site.
      {"https://other.test/#/docs/5", true, std::nullopt, "https://other.test/#/docs/5"},
      {"https://panel.test:8443/#/docs/5", true, std::nullopt, "https://panel.test:8443/#/docs/5"},
      {"http://panel.test/#/docs/5", false, std::nullopt, nullptr},
      // Not a positive article number: an ordinary address.
      {"https://panel.test/#/docs/0", true, std::nullopt, "https://panel.test/#/docs/0"},
      {"guide/setup.html", true, std::nullopt, "https://panel.test/guide/setup.html"},
      {"https://user:pw@panel.test/#/docs/5", false, std::nullopt, nullptr},
      {"https://user@other.test/", false, std::nullopt, nullptr},
      {"mailto:help@panel.test", true, std::nullopt, "mailto:help@panel.test"},
      {"tel:+8612345", true, std::nullopt, "tel:+8612345"},
      {"http://127.0.0.1:8080/a", true, std::nullopt, "http://127.0.0.1:8080/a"},
      {"http://other.test/a", false, std::nullopt, nullptr},
      {"javascript:alert(1)", false, std::nullopt, nullptr},
      {"ftp://other.test/a", false, std::nullopt, nullptr},
      {"#word", false, std::nullopt, nullptr},
      {"", false, std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    opened.clear();
    launched.clear();
    EXPECT_EQ(handle(QString::fromUtf8(c.address)), c.answer);
    EXPECT_EQ(opened, c.article ? std::vector<std::int64_t>{*c.article} : std::vector<std::int64_t>{});
    EXPECT_EQ(launched, c.launchedAs ? std::vector<std::string>{c.launchedAs} : std::vector<std::string>{});
    EXPECT_FALSE(dialogOpen());
  }
  // A launch the system refuses answers false.
  launchAnswer = false;
  EXPECT_FALSE(handle(QStringLiteral("https://other.test/")));
}

TEST_F(WebViewFixture, TheSentinelOpensTheDialogOnlyFromThePageInFront) {
  show();
  const QString link = QStringLiteral("https://tutorial-download.invalid/macos-arm64-dmg");
  auto answer = std::make_shared<std::optional<bool>>();
  async::detach([](TutorialWebView* v, QString a, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
    *out = co_await TutorialWebViewTestAccess::handle(*v, std::move(a), v->generation());
  }(view, link, answer));
  settle();
  ASSERT_TRUE(dialogOpen());
  EXPECT_FALSE(*answer) << "answers once the dialog closes";
  TutorialDownloadDialog* dialog = nullptr;
  for (QWidget* child : xbOpenSheetIn(&window)->frame->findChildren<QWidget*>())
    if (auto* d = dynamic_cast<TutorialDownloadDialog*>(child)) dialog = d;
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->texts().contains(tutorialPackageName(models::TutorialPackage::macApple)));
  EXPECT_TRUE(launched.empty());
  xbtest::clickAt(window, dialog->backButton()->mapTo(&window, dialog->backButton()->rect().center()));
  settle(30);
  EXPECT_EQ(*answer, true);
  EXPECT_FALSE(dialogOpen());

  // An unknown package still opens the dialog, which has nothing to offer.
  EXPECT_FALSE(handle(QStringLiteral("https://tutorial-download.invalid/unavailable"))) << "still open";
  ASSERT_TRUE(dialogOpen());
  for (QWidget* child : xbOpenSheetIn(&window)->frame->findChildren<QWidget*>())
    if (auto* d = dynamic_cast<TutorialDownloadDialog*>(child)) {
      EXPECT_EQ(d->phase(), TutorialDownloadDialog::Phase::unavailable);
      closeXbSheet(d);
    }
  settle(30);

  // Behind another page the link opens nothing.
  async::detach(pushXbPage(view, new QWidget, xbBrandColor()));
  settle(30);
  EXPECT_FALSE(handle(link));
  EXPECT_FALSE(dialogOpen());
}

TEST_F(WebViewFixture, NewContentMakesTheOldGenerationsLinksDoNothing) {
  show();
  const int old = view->generation();
  view->setProps({.html = QStringLiteral("<p>新的正文</p>"),
                  .baseUri = QUrl(kBase),
                  .onOpenArticle = view->props().onOpenArticle,
                  .articleUri = view->props().articleUri});
  EXPECT_GT(view->generation(), old);
  EXPECT_FALSE(handle(QStringLiteral("https://panel.test/#/docs/5"), old));
  EXPECT_FALSE(handle(QStringLiteral("https://other.test/"), old));
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(launched.empty());
  EXPECT_TRUE(handle(QStringLiteral("https://panel.test/#/docs/5")));
  EXPECT_EQ(opened, std::vector<std::int64_t>{5});
}

TEST_F(WebViewFixture, ClickedLinksAndJumpButtonsReachTheHandler) {
  show(QStringLiteral("<p><a href=\"https://other.test/page\">外部链接外部链接外部链接</a></p>"
                      "<button data-xb-jump=\"https://panel.test/#/docs/12\">看教程</button>"));
  XbHtmlView* html = view->reader()->view();
  html->repaint();
  // The jump button.
  const QRectF button = html->document().objects->rects.at(0);
  ASSERT_FALSE(button.isEmpty());
  xbtest::clickAt(window, html->mapTo(&window, button.center().toPoint()));
  settle();
  EXPECT_EQ(opened, std::vector<std::int64_t>{12});
  // The link: found where the document has it.
  std::optional<QPoint> at;
  for (int y = 0; y < html->height() && !at; y += 2)
    for (int x = 0; x < html->width() && !at; x += 4)
      if (!html::linkAt(html->document(), QPointF(x, y)).isEmpty()) at = QPoint(x, y);
  ASSERT_TRUE(at);
  xbtest::clickAt(window, html->mapTo(&window, *at));
  settle();
  EXPECT_EQ(launched, std::vector<std::string>{"https://other.test/page"});
}

}  // namespace
}  // namespace korvel::xboard
