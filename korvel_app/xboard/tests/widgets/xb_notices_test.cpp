// The notices: the pill, its staleness on a manual clock, the sheet it opens and tapped links.

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>

#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/html/html_document.h"
#include "korvel_app/xboard/widgets/xb_html_view.h"
#include "korvel_app/xboard/widgets/xb_notices.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/prefs/prefs_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;

XbNotice notice(std::int64_t id, QString title, QString content, std::int64_t updatedAt) {
  return XbNotice{id, std::move(title), std::move(content), QDateTime(QDate(2026, 12, 1), QTime(9, 0)), updatedAt};
}

// A feed answering from `notices` at once, unread by the store's marks.
struct NoticeFixture {
  ::korvel::testing::TempDir dir;
  prefs::PrefsStore prefs{dir.path() + QStringLiteral("/prefs.json")};
  NoticeReadStore store{[this] { return &prefs; }};
  std::vector<XbNotice> notices{notice(1, "维护通知", "<p>今晚 <b>维护</b></p>", 100)};
  XbNoticeFeed feed{[this]() -> QCoro::Task<std::optional<XbNoticeState>> {
    XbNoticeState state{notices, hasUnreadNotices(notices, store.load("u1")), "u1"};
    co_return state;
  }};
  ::korvel::testing::ManualClock clock;
  std::vector<QUrl> launched;

  XbNoticeContext context() {
    return {&feed, &store, QStringLiteral("https://panel.example/api/"), [this](const QUrl& u) { launched.push_back(u); },
            &clock};
  }
  void fetch() {
    feed.refresh();
    ASSERT_TRUE(::korvel::testing::processEventsUntil([&] { return feed.status() != XbNoticeFeed::Status::loading; },
                                                     1000ms));
  }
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
  fetch();
  auto* pill = new XbNoticePill(context(), false, &window);
  pill->move(10, 10);
  pill->show();
  ASSERT_TRUE(pill->shows());
  pill->resize(pill->sizeHint());
  ASSERT_GT(pill->width(), 0);

  QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
  EXPECT_FALSE(pill->shows());
  EXPECT_EQ(pill->sizeHint(), QSize(0, 0));
  ASSERT_TRUE(pill->openSheet());
  EXPECT_EQ(store.load("u1"), (std::map<std::int64_t, std::int64_t>{{1, 100}}));

  // The same list fetched again stays read; a newer edit brings the pill back.
  fetch();
  EXPECT_FALSE(pill->shows());
  notices[0].updatedAt = 101;
  fetch();
  EXPECT_TRUE(pill->shows());
}

TEST_F(NoticePillTest, FetchesAgainOnlyWhenTheListIsAMinuteOldAsThePillComesBack) {
  fetch();
  auto* pill = new XbNoticePill(context(), true, &window);
  pill->show();
  ::korvel::testing::processEventsUntil([] { return false; }, 20ms);
  const int fetched = feed.fetches();

  const auto comeBack = [&] {
    pill->hide();
    pill->show();
    ::korvel::testing::processEventsUntil([] { return false; }, 20ms);
  };
  clock.advance(30s);
  comeBack();
  EXPECT_EQ(feed.fetches(), fetched) << "30 s";
  clock.advance(31s);
  comeBack();
  EXPECT_EQ(feed.fetches(), fetched + 1) << "61 s";
  // The new answer restarted the clock.
  ::korvel::testing::processEventsUntil([&] { return feed.status() == XbNoticeFeed::Status::ready; }, 1000ms);
  comeBack();
  EXPECT_EQ(feed.fetches(), fetched + 1);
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
