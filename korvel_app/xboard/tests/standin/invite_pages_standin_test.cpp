// The invitation pages over the real panel service and the stand-in panel, signed in, driven by
// clicks from the account tab: the invitation page with the stand-in's balances and statistics, its
// records page, a transfer from its balance card, and the share page.

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonObject>
#include <QScrollArea>
#include <QTest>

#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/xboard/pages/commission_dialogs.h"
#include "korvel_app/xboard/pages/commission_read_view.h"
#include "korvel_app/xboard/pages/commission_records_page.h"
#include "korvel_app/xboard/pages/invite_commission_cards.h"
#include "korvel_app/xboard/pages/invite_commission_page.h"
#include "korvel_app/xboard/pages/invite_commission_sections.h"
#include "korvel_app/xboard/pages/share_page.h"
#include "korvel_app/xboard/providers/share_link_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/shell/tabs/mine/mine_tab.h"
#include "korvel_app/xboard/tests/standin/signed_in_container.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_share_link_row.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_states.h"
#include "outside/panel/panel_server.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "panelkit/tests/panel_test_support.h"
#include "platform/container/container.h"

namespace korvel::xboard {
namespace {

template <class T>
std::vector<T*> findAll(QWidget* root) {
  std::vector<T*> out;
  if (!root) return out;
  for (QWidget* child : root->findChildren<QWidget*>())
    if (auto* typed = dynamic_cast<T*>(child); typed && child->isVisible()) out.push_back(typed);
  return out;
}
template <class T>
T* findOne(QWidget* root) {
  const std::vector<T*> all = findAll<T>(root);
  return all.empty() ? nullptr : all.front();
}

// A commission booking as the panel sends it: 10 % of the order, in cents.
QJsonObject booking(int id, qint64 cents, qint64 createdAt) {
  return {{"id", id},
          {"order_amount", cents * 10},
          {"trade_no", QStringLiteral("T%1").arg(id)},
          {"get_amount", cents},
          {"created_at", createdAt}};
}

struct InvitePagesStandIn : panelkit::testing::SignedInPanelTest {
  std::shared_ptr<panelkit::MemoryTokenStorage> tokens = std::make_shared<panelkit::MemoryTokenStorage>();
  std::unique_ptr<container::ProviderContainer> container;
  xbtest::ManualFrames frames;
  std::unique_ptr<QWidget> window;
  brisel::Navigator* navigator = nullptr;
  MineTab* tab = nullptr;

  void SetUp() override {
    SignedInPanelTest::SetUp();
    container = testing::signedInContainer(*sdk, clock, tokens,
                                           {isOfflineProvider.overrideWithBuild([](container::Ref) { return false; })});
    frames.frames.setReducedMotion(true);
  }
  void TearDown() override {
    window.reset();
    for (int i = 0; i < 5; ++i) step();
    container.reset();
    SignedInPanelTest::TearDown();
  }
  outside::panel::Purse& purse() { return server->money().purse(QString::fromLatin1(kEmail)); }
  void step() { xbtest::stepClockAndFrames(clock, frames); }
  bool waitFor(const std::function<bool()>& done) { return xbtest::stepUntil(clock, frames, done); }
  void showTab() {
    window = std::make_unique<QWidget>();
    window->setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(window.get(), brisel::ThemeData::create({}));
    container::ProviderContainer* c = container.get();
    tab = new MineTab(*container, {.active = true,
                                   .inviteCommissionPage = [c]() -> QWidget* { return new InviteCommissionPage(*c); },
                                   .shareFriendPage = [c]() -> QWidget* { return new ShareFriendPage(*c); },
                                   .supportConfigured = false});
    navigator = xbtest::showInNavigator(*window, tab, {560, 1100});
    ASSERT_TRUE(waitFor([&] { return tab->row(QStringLiteral("邀请返佣")) != nullptr; }));
  }
  void click(QWidget* target) {
    ASSERT_TRUE(target);
    xbtest::clickAt(*window, target->mapTo(window.get(), target->rect().center()));
    for (int i = 0; i < 4; ++i) step();
  }
  template <class Page>
  Page* shownPage() {
    QWidget* top = navigator->currentPage();
    return top ? findOne<Page>(top) : nullptr;
  }
  std::size_t requestsTo(const QString& route) const {
    std::size_t n = 0;
    for (const auto& request : server->requests()) n += request.route() == route;
    return n;
  }
};

TEST_F(InvitePagesStandIn, TheAccountTabOpensTheInvitationPageWithTheStandInsFiguresAndRecords) {
  // An older panel that sends two figures of the statistics: registered invitees and the total.
  purse().statFigures = 2;
  purse().registeredInvitees = 3;
  purse().commissionBalance = 5000;
  purse().balance = 1234;
  purse().commissions.push_back(booking(11, 250, 1767225600));
  purse().commissions.push_back(booking(12, 1000, 1767312000));
  showTab();
  click(tab->row(QStringLiteral("邀请返佣")));
  InviteCommissionPage* page = nullptr;
  ASSERT_TRUE(waitFor([&] { return (page = shownPage<InviteCommissionPage>()) && page->content(); }));

  const XbInviteInfo& info = page->content()->info();
  const auto tiles = detail::StatsGrid::tilesOf(info);
  EXPECT_EQ(tiles[0].value, QStringLiteral("3"));
  EXPECT_EQ(tiles[1].value, QStringLiteral("¥0.00")) << "no pending figure: 0";
  EXPECT_EQ(tiles[2].value, QStringLiteral("¥12.50")) << "entry 1 is the total";
  EXPECT_EQ(tiles[3].value, QStringLiteral("0")) << "no rate figure: 0";
  // The first visit of the login created the missing code, once.
  EXPECT_EQ(requestsTo(QStringLiteral("GET /api/v1/user/invite/save")), 1u);
  ASSERT_TRUE(waitFor([&] { return page->content()->inviteCodeCard()->hasCode(); }));

  detail::RecordsEntry* entry = page->content()->recordsEntry();
  ASSERT_TRUE(waitFor([&] { return entry->shownCount().has_value(); }));
  EXPECT_EQ(*entry->shownCount(), QStringLiteral("共 2 条"));
  // The share links of the stand-in, with the new code in what they copy.
  ASSERT_TRUE(waitFor([&] { return page->content()->shareLinks()->card() != nullptr; }));
  EXPECT_EQ(page->content()->shareLinks()->card()->rows().size(), 2u);

  // Past the page push's double-tap window, on the real clock.
  QTest::qWait(int(XbPushRecord::kWindow.count()) + 20);
  page->view()->scrollArea()->ensureWidgetVisible(entry->row());
  step();
  click(entry->row());
  CommissionRecordsPage* records = nullptr;
  ASSERT_TRUE(waitFor([&] { return (records = shownPage<CommissionRecordsPage>()) && records->view()->content(); }));
  QStringList amounts;
  for (auto* row : findAll<detail::RecordRow>(records->view()->content())) amounts << row->amountText();
  EXPECT_EQ(amounts, (QStringList{QStringLiteral("+¥10.00"), QStringLiteral("+¥2.50")})) << "newest first, as sent";
}

TEST_F(InvitePagesStandIn, TheSharePageShowsTheStandInsAddressesOrSaysThereAreNone) {
  for (const bool links : {true, false}) {
    server->guestSettings().shareLinks = links;
    showTab();
    click(tab->row(QStringLiteral("分享好友")));
    ShareFriendPage* page = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (page = shownPage<ShareFriendPage>()) && page->view() && page->view()->content(); }));
    // The addresses come with their own answer, which may follow the page's content.
    XbShareLinksCard* card = nullptr;
    if (links) {
      ASSERT_TRUE(waitFor([&] { return (card = findOne<XbShareLinksCard>(page->view()->content())) != nullptr; }));
      EXPECT_EQ(card->rows().size(), 2u);
    } else {
      EXPECT_TRUE(waitFor(
          [&] { return page->view()->content()->findChild<QWidget*>(QStringLiteral("share-none-narrow")) != nullptr; }))
          << "a 560-wide window shows the compact column";
      EXPECT_FALSE(findOne<XbShareLinksCard>(page->view()->content()));
    }
    window.reset();
    for (int i = 0; i < 5; ++i) step();
    // A new visit reads the addresses again.
    clock.advance(std::chrono::seconds(301));
    QTest::qWait(int(XbPushRecord::kWindow.count()) + 20);
  }
}

TEST_F(InvitePagesStandIn, ATransferOfFortyFromTheBalanceCardMovesTheStandInsBalancesAndThePageShowsThem) {
  purse().commissionBalance = 5000;
  purse().balance = 1234;
  showTab();
  click(tab->row(QStringLiteral("邀请返佣")));
  InviteCommissionPage* page = nullptr;
  ASSERT_TRUE(waitFor([&] { return (page = shownPage<InviteCommissionPage>()) && page->content(); }));
  EXPECT_EQ(page->content()->info().commissionBalanceYuan, 50.0);

  QTest::qWait(int(XbPushRecord::kWindow.count()) + 20);
  QWidget* transfer = page->content()->balanceCard()->transferButton();
  page->view()->scrollArea()->ensureWidgetVisible(transfer);
  step();
  click(transfer);
  detail::TransferDialog* dialog = nullptr;
  ASSERT_TRUE(waitFor([&] { return (dialog = findOne<detail::TransferDialog>(window.get())) && dialog->form(); }));
  // The field opens holding the whole balance: the user replaces it.
  click(dialog->amountField()->input());
  QTest::keyClick(dialog->amountField()->input(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(dialog->amountField()->input(), Qt::Key_Delete);
  QTest::keyClicks(dialog->amountField()->input(), QStringLiteral("40"));
  step();
  click(dialog->confirmButton());
  ASSERT_TRUE(waitFor([&] { return purse().commissionBalance == 1000 && purse().balance == 5234; }));
  EXPECT_EQ(requestsTo(QStringLiteral("POST /api/v1/user/transfer")), 1u);
  // The page reads the account again and shows what the stand-in now holds.
  ASSERT_TRUE(waitFor([&] {
    page = shownPage<InviteCommissionPage>();
    return page && page->content() && page->content()->info().commissionBalanceYuan == 10.0 &&
           page->content()->info().balanceYuan == 52.34;
  }));
}

}  // namespace
}  // namespace korvel::xboard
