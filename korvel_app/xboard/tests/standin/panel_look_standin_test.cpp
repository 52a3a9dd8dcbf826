// The panel's look against the stand-in panel on loopback: its notices through the client into
// the pill and the sheet, its plan descriptions into the plan details, its payment-method icons
// through the icon loader.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "brisel_ui/controls/common_button.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/notice_providers.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/services/panel_user_key.h"
#include "korvel_app/xboard/tests/standin/facade_fixture.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_html_view.h"
#include "korvel_app/xboard/widgets/xb_notices.h"
#include "korvel_app/xboard/widgets/xb_payment_channel_icon.h"
#include "korvel_app/xboard/widgets/xb_plan_details.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "platform/container/container.h"
#include "platform/prefs/prefs_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;

// The kit's buttons have no meta-object of their own, so findChildren cannot pick them out.
brisel::StyledButton* buttonIn(QWidget* root, const QString& text) {
  for (QWidget* child : root->findChildren<QWidget*>())
    if (auto* button = dynamic_cast<brisel::StyledButton*>(child); button && button->text() == text) return button;
  return nullptr;
}

class NoticeFlow : public testing::FacadeTest {
 protected:
  void SetUp() override {
    FacadeTest::SetUp();
    service = std::shared_ptr<XboardService>(std::move(facade));
    container = std::make_unique<container::ProviderContainer>(std::vector<container::Override>{
        xboardServiceProvider.overrideWithBuild([this](container::Ref) { return service; }),
        noticeReadStoreProvider.overrideWithBuild(
            [this](container::Ref) { return std::make_shared<const NoticeReadStore>([this] { return &prefs; }); }),
        authStateProvider.overrideWithBuild([](container::Ref, AuthStateHolder&) { return AuthState::authenticated; })});
    container->read(bootstrapReadyProvider.notifier())->set(true);
    container->read(apiEndpointProvider.notifier())->set(server->url(QStringLiteral("/api/v1/")).toString().toStdString());
    token = runUntilComplete(sdk->getToken()).value_or("");
    runUntilComplete(tokens->writeToken(token));
    container->read(injectedTokenStorageProvider.notifier())->set(tokens);
  }
  void TearDown() override {
    container.reset();
    service.reset();
    FacadeTest::TearDown();
  }

  korvel::testing::TempDir temp;
  prefs::PrefsStore prefs{temp.filePath("prefs.json")};
  std::shared_ptr<panelkit::MemoryTokenStorage> tokens = std::make_shared<panelkit::MemoryTokenStorage>();
  std::shared_ptr<XboardService> service;
  std::unique_ptr<container::ProviderContainer> container;
  std::string token;
  korvel::testing::ManualClock pillClock;
  std::vector<QUrl> launched;
};

// Signed in: the panel's notices reach the pill, a tap opens them all in the sheet (HTML,
// Markdown and plain text drawn), marks them read for this login and hides the pill; a notice
// edited on the panel brings the pill back once the list is a minute old.
TEST_F(NoticeFlow, NoticesFromThePanelFillTheSheetAndAnEditBringsThePillBack) {
  xbtest::PanelWindow host({900, 700});
  auto* pill = new XbNoticePill({container.get(), [this](const QUrl& url) { launched.push_back(url); }, &pillClock},
                                false, host.page);
  pill->move(20, 20);
  pill->show();
  ASSERT_TRUE(processEventsUntil([&] { return pill->shows(); }, 5000ms));
  pill->resize(pill->sizeHint());

  QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
  EXPECT_FALSE(pill->shows());
  const std::optional<XbOpenSheet> open = xbOpenSheetIn(&host.window);
  ASSERT_TRUE(open);
  std::vector<NoticeItem*> items;
  for (QWidget* child : open->frame->findChildren<QWidget*>())
    if (auto* item = dynamic_cast<NoticeItem*>(child)) items.push_back(item);
  // The hidden notice is left out; the rest in the panel's order.
  ASSERT_EQ(items.size(), 3u);
  const QString markdown = items[0]->body()->plainText();
  EXPECT_TRUE(markdown.contains(QStringLiteral("修复断线重连"))) << markdown.toStdString();
  EXPECT_FALSE(markdown.contains(QStringLiteral("**"))) << "Markdown marks are drawn, not shown";
  EXPECT_FALSE(markdown.contains(QStringLiteral("- "))) << markdown.toStdString();
  const QString html = items[1]->body()->plainText();
  EXPECT_TRUE(html.contains(QStringLiteral("线路维护"))) << html.toStdString();
  EXPECT_FALSE(html.contains(QStringLiteral("<blockquote>"))) << html.toStdString();
  EXPECT_EQ(items[2]->body()->plainText().trimmed(), QStringLiteral("欢迎使用，祝您上网愉快。"));

  // Read marks of every notice shown, at its update time, under this login.
  const outside::panel::Notices& published = server->notices();
  const NoticeReadStore store([this] { return &prefs; });
  EXPECT_EQ(store.load(QString::fromStdString(userIdHash(token))),
            (std::map<std::int64_t, std::int64_t>{
                {1, published.updatedAt(1)}, {3, published.updatedAt(3)}, {4, published.updatedAt(4)}}));

  brisel::StyledButton* done = buttonIn(open->frame, QStringLiteral("我知道了"));
  ASSERT_NE(done, nullptr);
  QTest::mouseClick(done, Qt::LeftButton, {}, done->rect().center());
  ASSERT_TRUE(processEventsUntil([&] { return !xbOpenSheetIn(&host.window); }, 3000ms));
  EXPECT_FALSE(pill->shows());

  // Coming back within the minute reads nothing; the panel's edit shows only after it.
  const std::size_t reads = sentTo("GET /api/v1/user/notice/fetch");
  ASSERT_TRUE(server->notices().edit(3));
  const auto comeBack = [&] {
    pill->hide();
    pill->show();
    processEventsUntil([] { return false; }, 30ms);
  };
  pillClock.advance(30s);
  comeBack();
  EXPECT_EQ(sentTo("GET /api/v1/user/notice/fetch"), reads);
  EXPECT_FALSE(pill->shows());
  pillClock.advance(31s);
  comeBack();
  ASSERT_TRUE(processEventsUntil([&] { return pill->shows(); }, 5000ms));
  EXPECT_EQ(sentTo("GET /api/v1/user/notice/fetch"), reads + 1);
}

using PlanLook = testing::FacadeTest;

// Each plan's description as the panel sends it: the help button after the device line where
// there is one, after the value line when the label stands alone, none without a device line.
TEST_F(PlanLook, TheDeviceHelpFollowsTheDeviceLineOfEachPlan) {
  const XbResult<List<PlanItem>> plans = run(facade->getPlans());
  ASSERT_TRUE(plans.isSuccess());
  ASSERT_EQ(plans.value().size(), 3u);
  const struct {
    const char* before;  // the text the help button follows, or nullptr for none
  } expected[] = {{"3 台同时使用"}, {"设备限制: 5"}, {nullptr}};
  xbtest::PanelWindow host({700, 600});
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(plans.value()[i].name);
    auto* details = new XbPlanDetails(plans.value()[i].description, false, std::nullopt, {}, host.page);
    details->setGeometry(10, 10, 400, details->heightForWidth(400));
    details->show();
    details->view()->repaint();
    const QString text = details->view()->plainText();
    const QChar object(QChar::ObjectReplacementCharacter);
    if (expected[i].before) {
      EXPECT_EQ(text.count(object), 1) << text.toStdString();
      EXPECT_TRUE(text.contains(QString::fromUtf8(expected[i].before) + object)) << text.toStdString();
    } else {
      EXPECT_FALSE(text.contains(object)) << text.toStdString();
    }
    delete details;
  }
}

using IconStandIn = panelkit::testing::StandInPanelTest;

// The six icons the stand-in serves, through the loader's own request loop.
TEST_F(IconStandIn, TheServedIconsComeThroughTheLoaderAsTheirRulesSay) {
  const auto fetch = [&](const char* path, std::chrono::milliseconds limit = 8s) {
    return runUntilComplete(fetchIcon(server->url(QString::fromLatin1(path)), limit));
  };
  const IconImagePtr classes = fetch("/icons/classes.svg");
  ASSERT_TRUE(classes);
  EXPECT_TRUE(classes->isSvg);
  EXPECT_TRUE(classes->bytes.contains("fill=\"#1677ff\"")) << classes->bytes.toStdString();
  const IconImagePtr current = fetch("/icons/current.svg");
  ASSERT_TRUE(current);
  EXPECT_TRUE(current->isSvg);
  EXPECT_TRUE(current->bytes.contains("currentColor")) << current->bytes.toStdString();
  const IconImagePtr card = fetch("/icons/card.png");
  ASSERT_TRUE(card);
  EXPECT_FALSE(card->isSvg);
  EXPECT_EQ(QImage::fromData(card->bytes).size(), QSize(1, 1));
  // Three redirects are followed, a fourth is not.
  EXPECT_TRUE(fetch("/icons/hop/2"));
  EXPECT_FALSE(fetch("/icons/hop/1"));
  // One byte over the limit, and an answer later than the time allowed.
  EXPECT_FALSE(fetch("/icons/huge.png"));
  EXPECT_FALSE(fetch("/icons/slow.png", 300ms));
}

// The icon widget draws what decodes and keeps the glyph for the rest.
TEST_F(IconStandIn, TheIconShowsTheServedImagesAndTheGlyphForTheRefused) {
  korvel::testing::ManualClock cacheClock;
  PaymentIconCache cache([](QUrl url) { return fetchIcon(std::move(url)); }, cacheClock);
  xbtest::PanelWindow host({300, 200});
  const struct {
    const char* path;
    bool image;
  } cases[] = {{"/icons/classes.svg", true}, {"/icons/current.svg", true}, {"/icons/card.png", true},
               {"/icons/hop/2", true},       {"/icons/hop/1", false},      {"/icons/huge.png", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto* icon = new XbPaymentChannelIcon(server->url(QString::fromLatin1(c.path)).toString(), &cache, host.page);
    icon->show();
    if (c.image) ASSERT_TRUE(processEventsUntil([&] { return icon->showsImage(); }, 5000ms));
    else processEventsUntil([] { return false; }, 300ms);
    EXPECT_EQ(icon->showsImage(), c.image);
    delete icon;
  }
}

}  // namespace
}  // namespace korvel::xboard
