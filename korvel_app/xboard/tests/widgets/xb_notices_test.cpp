// The notices: the pill, its staleness on a manual clock, the sheet it opens and tapped links.

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/html/html_document.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "korvel_app/xboard/providers/notice_providers.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/widgets/xb_html_view.h"
#include "korvel_app/xboard/widgets/xb_notices.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/container/container.h"
#include "platform/prefs/prefs_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;

XbNotice notice(std::int64_t id, std::string title, std::string content, std::int64_t updatedAt) {
  return XbNotice{id, std::move(title), std::move(content), *DateTime::parse("2026-12-01T09:00:00"), updatedAt};
}

// A notice state answering from `notices` at once, unread by the store's marks, or failing with
// `failure` when one is set; signed in.
struct NoticeFixture {
  ::korvel::testing::TempDir dir;
  prefs::PrefsStore prefs{dir.path() + QStringLiteral("/prefs.json")};
  std::vector<XbNotice> notices{notice(1, "维护通知", "<p>今晚 <b>维护</b></p>", 100)};
  std::shared_ptr<const XbDomainError> failure;
  int fetches = 0;
  container::ProviderContainer container{
      {noticeStateProvider.overrideWithBuild([this](container::Ref ref) -> QCoro::Task<std::shared_ptr<const XbNoticeState>> {
         ++fetches;
         if (failure) rethrowDomainError(*failure);
         const auto store = ref.watch(noticeReadStoreProvider);
         co_return std::make_shared<const XbNoticeState>(
             XbNoticeState{notices, hasUnreadNotices(notices, store->load("u1")), "u1"});
       }),
       noticeReadStoreProvider.overrideWithBuild(
           [this](container::Ref) { return std::make_shared<const NoticeReadStore>([this] { return &prefs; }); }),
       authStateProvider.overrideWithBuild([](container::Ref, AuthStateHolder&) { return AuthState::authenticated; })}};
  ::korvel::testing::ManualClock clock;
  XbAppLifecycle lifecycle;
  std::vector<QUrl> launched;

  XbNoticeContext context() {
    container.read(apiEndpointProvider.notifier())->set("https://panel.example/api/");
    return {&container, [this](const QUrl& u) { launched.push_back(u); }, &clock, &lifecycle};
  }
  using Value = container::AsyncValue<std::shared_ptr<const XbNoticeState>>;
  bool settled() { return !container.read(noticeStateProvider).isLoading(); }
  // Fetches again and waits for the answer.
  void fetch() {
    container.invalidate(noticeStateProvider);
    ASSERT_TRUE(::korvel::testing::processEventsUntil([&] { return settled(); }, 1000ms));
  }
  const NoticeReadStore& store() { return *container.read(noticeReadStoreProvider); }
};

class NoticePillTest : public ::testing::Test, public NoticeFixture {
 protected:
  NoticePillTest() {
    new brisel::Theme(&window, brisel::ThemeData::create({}));
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(900, 700);
    window.show();
  }
  QWidget window;
};

TEST_F(NoticePillTest, ATapOpensTheSheetMarksTheNoticesAndHidesThePillAtOnce) {
  auto* pill = new XbNoticePill(context(), false, &window);
  pill->move(10, 10);
  pill->show();
  ASSERT_TRUE(::korvel::testing::processEventsUntil([&] { return settled(); }, 1000ms));
  ASSERT_TRUE(pill->shows());
  pill->resize(pill->sizeHint());
  ASSERT_GT(pill->width(), 0);

  QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
  EXPECT_FALSE(pill->shows());
  EXPECT_EQ(pill->sizeHint(), QSize(0, 0));
  // The panel's sheet opener: a dialog in a window this wide.
  const std::optional<XbOpenSheet> open = xbOpenSheetIn(&window);
  ASSERT_TRUE(open);
  EXPECT_EQ(open->kind, XbSheetKind::dialog);
  EXPECT_EQ(store().load("u1"), (std::map<std::int64_t, std::int64_t>{{1, 100}}));

  // "我知道了" closes it, and the pill stays hidden.
  brisel::StyledButton* done = nullptr;
  // The kit's button has no meta-object of its own: findChildren<StyledButton*> would take any widget.
  for (QWidget* child : open->frame->findChildren<QWidget*>())
    if (auto* button = dynamic_cast<brisel::StyledButton*>(child); button && button->text() == QStringLiteral("我知道了"))
      done = button;
  ASSERT_NE(done, nullptr);
  QTest::mouseClick(done, Qt::LeftButton, {}, done->rect().center());
  ASSERT_TRUE(::korvel::testing::processEventsUntil([&] { return !xbOpenSheetIn(&window); }, 2000ms));
  EXPECT_FALSE(pill->shows());

  // The same list fetched again stays read; a newer edit brings the pill back.
  fetch();
  EXPECT_FALSE(pill->shows());
  notices[0].updatedAt = 101;
  fetch();
  EXPECT_TRUE(pill->shows());
}

// Opened from a tab beside the sidebar, the sheet veils the whole window, sidebar included, and
// its card keeps its rounded corners: the page inside does not paint them square.
TEST_F(NoticePillTest, TheSheetFromANestedTabVeilsTheWholeWindowWithRoundedCorners) {
  auto* shell = new QWidget;
  auto* sidebar = new QWidget(shell);
  sidebar->setGeometry(0, 0, 200, 700);
  auto* tab = new QWidget;
  auto* inner = new brisel::Navigator(tab, shell);
  inner->setGeometry(200, 0, 700, 700);
  auto* outer = new brisel::Navigator(new XbBrandTheme(kXbDefaultBrand, shell), &window);
  outer->setGeometry(window.rect());
  auto* pill = new XbNoticePill(context(), false, tab);
  pill->move(10, 10);
  pill->show();
  ASSERT_TRUE(::korvel::testing::processEventsUntil([&] { return settled(); }, 1000ms));
  ASSERT_TRUE(pill->shows());
  pill->resize(pill->sizeHint());
  QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
  ASSERT_TRUE(::korvel::testing::processEventsUntil(
      [&] {
        const std::optional<XbOpenSheet> shown = xbOpenSheetIn(&window);
        return shown && !shown->card.isEmpty();
      },
      1000ms));
  const std::optional<XbOpenSheet> open = xbOpenSheetIn(&window);
  ASSERT_EQ(open->kind, XbSheetKind::dialog);

  // The veil's route spans the window, not only the tab's navigator.
  QWidget* route = open->frame->parentWidget();
  while (route && route->parentWidget() != outer && route->parentWidget() != inner) route = route->parentWidget();
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->parentWidget(), outer);
  EXPECT_EQ(QRect(route->mapTo(&window, QPoint()), route->size()), window.rect());

  // Inside the card's corner, outside its rounding, nothing of the surface is painted.
  // Drawn alone on a clear image: a grab would fill the frame with the window's background.
  QImage frame(open->frame->size(), QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::transparent);
  open->frame->render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
  const QPoint corner = open->card.topLeft().toPoint() + QPoint(1, 1);
  EXPECT_LT(frame.pixelColor(corner).alpha(), 128);
  const QPoint inside = open->card.center().toPoint();
  EXPECT_EQ(frame.pixelColor(inside).alpha(), 255);
  closeXbSheet(open->frame->findChildren<QWidget*>().front());
  ASSERT_TRUE(::korvel::testing::processEventsUntil([&] { return !xbOpenSheetIn(&window); }, 2000ms));
}

TEST_F(NoticePillTest, FetchesAgainOnlyWhenTheListIsAMinuteOldAsThePillComesBack) {
  auto* pill = new XbNoticePill(context(), true, &window);
  pill->show();
  ASSERT_TRUE(::korvel::testing::processEventsUntil([&] { return settled(); }, 1000ms));
  ::korvel::testing::processEventsUntil([] { return false; }, 20ms);
  const int fetched = fetches;

  const auto comeBack = [&] {
    pill->hide();
    pill->show();
    ::korvel::testing::processEventsUntil([] { return false; }, 20ms);
  };
  clock.advance(59s);
  comeBack();
  EXPECT_EQ(fetches, fetched) << "59 s";
  clock.advance(1s);
  comeBack();
  ASSERT_TRUE(::korvel::testing::processEventsUntil([&] { return settled(); }, 1000ms));
  EXPECT_EQ(fetches, fetched + 1) << "60 s";
  // The new answer restarted the clock.
  comeBack();
  EXPECT_EQ(fetches, fetched + 1);
  // A failed list is left to the recovery, however old.
  failure = std::make_shared<XbServer>("down", 503);
  fetch();
  clock.advance(61s);
  comeBack();
  EXPECT_EQ(fetches, fetched + 2);
  EXPECT_FALSE(pill->shows());
}

// The pill on a page that another page covers: the page coming back to the front checks once;
// changes around the pill while it stays in front check nothing.
TEST_F(NoticePillTest, ComingBackToTheFrontChecksOnceAndStayingThereChecksNothing) {
  const bool wasReduced = brisel::FrameClock::instance().reducedMotion();
  brisel::FrameClock::instance().setReducedMotion(true);
  auto* home = new QWidget;
  auto* pill = new XbNoticePill(context(), false, home);
  auto* navigator = new brisel::Navigator(home, &window);
  navigator->setGeometry(window.rect());
  navigator->show();
  ASSERT_TRUE(::korvel::testing::processEventsUntil([&] { return settled(); }, 1000ms));
  ::korvel::testing::processEventsUntil([] { return false; }, 20ms);
  const int fetched = fetches;

  navigator->push(new QWidget);
  navigator->finishTransition();
  clock.advance(61s);
  ::korvel::testing::processEventsUntil([] { return false; }, 20ms);
  EXPECT_EQ(fetches, fetched) << "covered";
  navigator->pop();
  navigator->finishTransition();
  ASSERT_TRUE(::korvel::testing::processEventsUntil([&] { return fetches > fetched && settled(); }, 1000ms));
  ::korvel::testing::processEventsUntil([] { return false; }, 20ms);
  EXPECT_EQ(fetches, fetched + 1);

  clock.advance(61s);
  auto* sibling = new QWidget(home);
  sibling->show();
  home->resize(200, 200);
  pill->update();
  ::korvel::testing::processEventsUntil([] { return false; }, 20ms);
  EXPECT_EQ(fetches, fetched + 1) << "still in front";
  brisel::FrameClock::instance().setReducedMotion(wasReduced);
}

// A failed fetch is fetched again once the network comes back while the pill is on screen, and
// only for a failure a returning network can mend.
// A pill in front listens for the network's return; taking it down then, shown, and again with
// its window, leaves nothing behind that reaches the gone pill (the page that rebuilds its
// header does this on every change of its layout).
TEST_F(NoticePillTest, APillInFrontCanBeDestroyedWhileShown) {
  for (int round = 0; round < 2; ++round) {
    auto* home = new QWidget(&window);
    home->resize(window.size());
    auto* pill = new XbNoticePill(context(), false, home);
    home->show();
    ASSERT_TRUE(::korvel::testing::processEventsUntil([&] { return settled(); }, 1000ms));
    ::korvel::testing::processEventsUntil([] { return false; }, 20ms);
    if (round == 0) delete pill;
    delete home;
    ::korvel::testing::processEventsUntil([] { return false; }, 20ms);
  }
  // The network's return afterwards reaches no gone pill.
  container.read(networkRecoveryProvider.notifier())->bump();
  ::korvel::testing::processEventsUntil([] { return false; }, 20ms);
}

TEST_F(NoticePillTest, AFailedListIsFetchedAgainWhenTheNetworkComesBack) {
  const struct {
    int status;
    bool again;
  } cases[] = {{503, true}, {404, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    failure = std::make_shared<XbServer>("down", c.status);
    auto* pill = new XbNoticePill(context(), false, &window);
    pill->show();
    fetch();
    EXPECT_FALSE(pill->shows());
    const int fetched = fetches;
    failure.reset();
    container.read(networkRecoveryProvider.notifier())->bump();
    ::korvel::testing::processEventsUntil([&] { return fetches > fetched && settled(); }, 300ms);
    EXPECT_EQ(fetches, fetched + (c.again ? 1 : 0));
    EXPECT_EQ(pill->shows(), c.again);
    // Off screen, a recovery reads nothing.
    failure = std::make_shared<XbServer>("down", 503);
    fetch();
    pill->hide();
    container.read(networkRecoveryProvider.notifier())->bump();
    ::korvel::testing::processEventsUntil([] { return false; }, 50ms);
    EXPECT_EQ(fetches, fetched + (c.again ? 2 : 1));
    delete pill;
  }
}

// Clicks the first character of `text` in the view.
void clickText(XbHtmlView* view, const QString& text) {
  QTextDocument* doc = view->document().document.get();
  const int at = doc->toPlainText().indexOf(text);
  ASSERT_GE(at, 0) << text.toStdString();
  const QTextBlock block = doc->findBlock(at);
  const QTextLine line = block.layout()->lineForTextPosition(at - block.position());
  const QPointF origin = doc->documentLayout()->blockBoundingRect(block).topLeft();
  const QPoint point(int(origin.x() + line.cursorToX(at - block.position() + 1)), int(origin.y() + line.y() + line.height() / 2));
  QTest::mouseClick(view, Qt::LeftButton, {}, point);
}

TEST(NoticeItem, TappedLinksOpenOutsideOnlyOverHttps) {
  QWidget window;
  new brisel::Theme(&window, brisel::ThemeData::create({}));
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.resize(500, 400);
  std::vector<QUrl> launched;
  auto* item = new NoticeItem(
      notice(1, "t",
             "<p><a href=\"/docs/1\">相对</a> <a href=\"http://tracker.example/x\">明文</a> "
             "<a href=\"javascript:alert(1)\">脚本</a> <a href=\"#top\">锚点</a></p>",
             1),
      brisel::Color(0xFFF5F5FF), brisel::Color(0xFF2050C0), XbTokens::light, brisel::Color(0xFF2563EB),
      [&](const QString& href) {
        openNoticeLink(href, QStringLiteral("https://panel.example/api/"), [&](const QUrl& u) { launched.push_back(u); });
      },
      &window);
  item->setGeometry(0, 0, 480, item->heightForWidth(480));
  window.show();
  for (const char* text : {"明文", "脚本", "锚点"}) clickText(item->body(), QString::fromUtf8(text));
  EXPECT_TRUE(launched.empty());
  clickText(item->body(), QStringLiteral("相对"));
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], QUrl(QStringLiteral("https://panel.example/docs/1")));
}

TEST(OpenNoticeLink, OpensWebMailAndPhoneLinksAndNothingElse) {
  const struct {
    const char* link;
    const char* opened;  // nullptr: nothing
  } cases[] = {{"https://a.example/x", "https://a.example/x"},
               {"mailto:a@b.example", "mailto:a@b.example"},
               {"tel:+100", "tel:+100"},
               {"http://a.example/x", nullptr},
               {"http://127.0.0.1:8787/x", "http://127.0.0.1:8787/x"},
               {"page.html", "https://panel.example/api/page.html"},
               {"#a", nullptr},
               {"#/docs/3", "https://panel.example/api/#/docs/3"},
               {"java\nscript:x()", nullptr},
               {"javascript:x()", nullptr},
               {"file:///etc/passwd", nullptr}};
  for (const auto& c : cases) {
    std::vector<QUrl> launched;
    openNoticeLink(QString::fromUtf8(c.link), QStringLiteral("https://panel.example/api/"),
                   [&](const QUrl& u) { launched.push_back(u); });
    if (c.opened) {
      ASSERT_EQ(launched.size(), 1u) << c.link;
      EXPECT_EQ(launched[0].toString(), QString::fromUtf8(c.opened));
    } else {
      EXPECT_TRUE(launched.empty()) << c.link;
    }
  }
  // A failing launcher is swallowed.
  openNoticeLink(QStringLiteral("https://a.example"), std::nullopt, [](const QUrl&) { throw std::runtime_error("x"); });
}

}  // namespace
}  // namespace korvel::xboard
