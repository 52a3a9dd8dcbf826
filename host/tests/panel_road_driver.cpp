// The panel build on a new user's whole road, every step in the window a click or a key as QTest
// sends them; run by the road test beside the stand-in panel program (with e-mail codes) and the
// stand-in core:
//
//   the first start's terms gate accepted (the stand-in's requests read while it stands); the link of a local profile given on the command line,
//   its question answered; the registration sheet from the login sheet, the code read from the
//   stand-in's log; the home tab signed in; the shop's first plan for a quarter with SAVE10, paid
//   by QR code and settled by the stand-in; the order list with the order completed; the panel's
//   profile current and its groups in the core; connected from the home tab's orb; on the nodes
//   tab a line picked (the core's group follows) and the group's delay test; the notices and a
//   tutorial; the invite code; the support chat's window opened from the mine tab's row (on an X
//   server); a backup saved through the file dialog; the sign-out.
//
// KORVEL_ROAD_PANEL: the stand-in's base address; KORVEL_ROAD_PANEL_LOG: its log file;
// KORVEL_ROAD_EMAIL and KORVEL_ROAD_PASSWORD: the account to register; KORVEL_ROAD_LINK: the local
// profile's address (the link on the command line names it); KORVEL_ROAD_BACKUP: where the backup
// is saved; KORVEL_ROAD_CRASH_REPORTS: the file each crash report is appended to (one JSON line);
// KORVEL_ROAD_RESULT: the result file, {"ok": true, …} or {"ok": false, "failure": text};
// KORVEL_ROAD_PICTURES: where the windows are saved as pictures when a step fails.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/overlays/alert_dialog.h"
#include "host/runner.h"
#include "host/tests/canary_search.h"
#include "host/tests/driver_steps.h"
#include "host/tests/panel_steps.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/settings/backup/backup_and_restore_view.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/xboard/pages/invite_commission_page.h"
#include "korvel_app/xboard/pages/invite_commission_sections.h"
#include "korvel_app/xboard/pages/order_list_groups.h"
#include "korvel_app/xboard/pages/order_list_page.h"
#include "korvel_app/xboard/pages/tutorial_pages.h"
#include "korvel_app/xboard/pages/xb_welcome_dialog.h"
#include "korvel_app/xboard/providers/xb_exit_ip_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/common/preferences.h"
#include "korvel_app/xboard/services/crash_report_client.h"
#include "korvel_app/xboard/services/crisp_support_service.h"
#include "korvel_app/xboard/services/sentry_bootstrap.h"
#include "korvel_app/xboard/services/subscription_sync_service.h"
#include "korvel_app/xboard/shell/sheets/code_sheets.h"
#include "korvel_app/xboard/shell/sheets/login_sheet.h"
#include "korvel_app/xboard/shell/tabs/home/home_tab.h"
#include "korvel_app/xboard/shell/tabs/home/xb_connect_orb.h"
#include "korvel_app/xboard/shell/tabs/mine/mine_tab.h"
#include "korvel_app/xboard/shell/tabs/nodes/nodes_tab.h"
#include "korvel_app/xboard/shell/tabs/nodes/xb_group_tiles.h"
#include "korvel_app/xboard/shell/tabs/nodes/xb_node_group.h"
#include "korvel_app/xboard/shell/xb_settings_page.h"
#include "korvel_app/xboard/widgets/xb_auth_parts.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"
#include "korvel_app/xboard/widgets/xb_notices.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "platform/async/detach.h"
#include "platform/prefs/prefs_store.h"

namespace {

using namespace korvel;
using namespace vornix::driver;
using namespace vornix::driver::panel;
using Json = nlohmann::json;
using korvel::models::Profile;

QString variable(const char* name) { return qEnvironmentVariable(name); }
QString panelBase() { return variable("KORVEL_ROAD_PANEL"); }
QString email() { return variable("KORVEL_ROAD_EMAIL"); }

// The group's current line as the core reports it.
std::string coreChoice(const std::string& group) {
  const auto core = appContainer().read(providers::coreHandlerProvider);
  const korvel::models::ProxiesData data = awaited(core->getProxiesData(), "the core's proxies");
  const AnyValue* found = data.proxies.find(group);
  if (!found || !found->json().is_object()) return {};
  return found->json().value("now", "");
}
bool coreHasGroup(const std::string& group) {
  const auto core = appContainer().read(providers::coreHandlerProvider);
  return awaited(core->getProxiesData(), "the core's proxies").proxies.contains(group);
}

std::vector<std::string> coreCalls() {
  QFile file(variable("KORVEL_CORE_CALL_LOG"));
  std::vector<std::string> calls;
  if (!file.open(QIODevice::ReadOnly)) return calls;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (!line.isEmpty()) calls.push_back(Json::parse(line.toStdString(), nullptr, false).value("method", ""));
  return calls;
}
std::size_t coreCallCount(const std::string& method) {
  const auto calls = coreCalls();
  return std::size_t(std::count(calls.begin(), calls.end(), method));
}

std::optional<Profile> profileWhere(const std::function<bool(const Profile&)>& match) {
  for (const Profile& profile : appContainer().read(providers::profilesProvider))
    if (match(profile)) return profile;
  return std::nullopt;
}

// The button whose text is `text` among the shown ones.
brisel::StyledButton* shownButton(const QString& text) {
  for (brisel::StyledButton* button : shown<brisel::StyledButton>())
    if (button->text() == text) return button;
  return nullptr;
}

// Clicks what `target` finds until `done`: a page that is made again while it comes in takes
// the click of the widget it replaced.
void clickUntil(const std::function<QWidget*()>& target, const std::function<bool()>& done, const std::string& what) {
  waitUntil(
      [&] {
        if (done()) return true;
        if (QWidget* widget = target()) {
          clickInView(widget);
          korvel::testing::processEventsUntil(done, 3s);
        }
        return done();
      },
      what);
}

// ---- the first start ----

// The requests the stand-in logged so far, one line each.
std::vector<std::string> panelRequests() {
  QFile log(variable("KORVEL_ROAD_PANEL_LOG"));
  std::vector<std::string> requests;
  if (!log.open(QIODevice::ReadOnly)) return requests;
  for (const QByteArray& line : log.readAll().split('\n'))
    if (line.contains("[panel] ") && line.contains(" -> ")) requests.push_back(line.toStdString());
  return requests;
}

// Nothing goes out while the terms are asked: the dialog stands long enough for the start's
// reads (the panel's passes, the exit address after its delay) to have gone, were they not held.
Json acceptTheTerms() {
  auto* body = waitForShown<XbWelcomeDialogBody>("the terms gate");
  pause(2500ms);
  // Other programs on the machine may reach the stand-in's port too: what this program held is
  // read from its own state, the stand-in's requests are kept beside it.
  const std::vector<std::string> before = panelRequests();
  const bool panelStarted = appContainer().read(bootstrapReadyProvider);
  const bool exitAddressShown = appContainer().read(xbExitIpProvider).result.has_value();
  click(body->acceptButton());
  waitUntil([] { return providers::globalState().bootstrapped(); }, "the start past the gate");
  // The reads go out once the terms are accepted.
  waitUntil([&] { return panelRequests().size() > before.size(); }, "the start's first request");
  return {{"accepted", appContainer().read(providers::appSettingProvider).acceptedDisclaimerVersion},
          {"requestsBefore", before},
          {"heldBefore", {{"panelStarted", panelStarted}, {"exitAddressShown", exitAddressShown}}}};
}

// The command line's link asks to add its profile; the last button agrees.
Json addTheLocalProfile() {
  auto* dialog = waitForShown<brisel::AlertDialog>("the question of the link");
  pause(400ms);
  brisel::TextButton* confirm = nullptr;
  for (QWidget* child : dialog->findChildren<QWidget*>())
    if (auto* button = dynamic_cast<brisel::TextButton*>(child)) confirm = button;
  if (!confirm) throw StepFailed("the question has no button");
  click(confirm);
  const std::string url = variable("KORVEL_ROAD_LINK").toStdString();
  std::optional<Profile> local;
  waitUntil([&] { return (local = profileWhere([&](const Profile& p) { return p.url == url; })).has_value(); },
            "the local profile");
  return {{"id", local->id}, {"label", local->label}};
}

// ---- the account ----

// The code the stand-in logged for the address, once it has.
QString mailedCode(const QString& address) {
  const QRegularExpression line(
      QStringLiteral("e-mail code for %1: (\\d{6})").arg(QRegularExpression::escape(address)));
  QString code;
  waitUntil(
      [&] {
        QFile log(variable("KORVEL_ROAD_PANEL_LOG"));
        if (!log.open(QIODevice::ReadOnly)) return false;
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(log.readAll()));
        if (match.hasMatch()) code = match.captured(1);
        return match.hasMatch();
      },
      "the mailed code in the stand-in's log");
  return code;
}

Json registerTheAccount() {
  LoginSheet* login = openLoginSheet();
  brisel::StyledButton* toRegister = nullptr;
  for (brisel::StyledButton* link : login->links()->buttons())
    if (link->text() == QStringLiteral("立即注册")) toRegister = link;
  if (!toRegister) throw StepFailed("the login sheet has no registration link");
  click(toRegister);
  RegisterSheet* sheet = nullptr;
  waitUntil(
      [&] {
        const auto sheets = shown<RegisterSheet>();
        sheet = sheets.empty() ? nullptr : sheets.front();
        return sheet != nullptr;
      },
      "the registration sheet");
  pause(600ms);
  typeInto(sheet->accountField(), email());
  click(sheet->verifyField()->button());
  const QString code = mailedCode(email());
  typeInto(sheet->codeField(), code);
  typeInto(sheet->passwordField(), variable("KORVEL_ROAD_PASSWORD"));
  waitUntil([&] { return actionEnabled(sheet->action()); }, "the registration button");
  click(sheet->action());
  // Registration signs the new account in.
  waitUntil([] { return authState() == AuthState::authenticated && account().has_value(); }, "the sign-in");
  return {{"codeLength", code.size()}};
}

// The token the sign-in stored, as the panel's token storage reads it back.
std::optional<std::string> storedToken() {
  const std::shared_ptr<panelkit::TokenStorage> storage = appContainer().read(injectedTokenStorageProvider);
  if (!storage) throw StepFailed("the panel has no token storage");
  return awaited(storage->readToken(), "the stored token");
}

Json theHomeTab() {
  openTab(ShellTab::home);
  auto* home = waitForShown<HomeTab>("the home tab");
  waitUntil([&] { return home->orb() && home->orb()->isVisible() && !home->orb()->props().guest; },
            "the signed-in home tab's orb");
  return {{"wide", home->isWide()}};
}

// ---- the plan ----

Json buyThePlan(const Profile& local) {
  Json result;
  PlanDetailPage* plan = openPlan(result);
  waitUntil([&] { return actionEnabled(plan->submitButton()); }, "the submit button");
  clickInView(plan->submitButton());
  OrderPaymentPage* payment = payByQrCode(panelBase());
  result["tradeNo"] = payment->tradeNo();
  // The settled order's plan comes down as the subscription, into a profile that becomes
  // current beside the local one, and the core gets it.
  std::optional<Profile> synced;
  waitUntil(
      [&] {
        synced = profileWhere(
            [&](const Profile& p) { return p.id != local.id && p.label == kPanelProfileLabel; });
        return synced && appContainer().read(providers::currentProfileIdProvider) == synced->id;
      },
      "the plan's profile to become current");
  result["profileId"] = synced->id;
  waitUntil([] { return coreHasGroup("Proxy"); }, "the plan's groups in the core");
  result["setups"] = coreCallCount("config.setup");
  backToTheShell();
  return result;
}

Json theOrderList(const std::string& tradeNo) {
  openMineRow(QStringLiteral("我的订单"));
  auto* page = waitForShown<OrderListPage>("the order list");
  korvel::xboard::detail::OrderSummaryRow* shownRow = nullptr;
  waitUntil(
      [&] {
        korvel::xboard::detail::OrderGroups* groups = page->list()->groups();
        if (!groups || !groups->history()) return false;
        for (korvel::xboard::detail::OrderSummaryRow* candidate : groups->history()->rows())
          if (candidate->order().tradeNo == tradeNo && candidate->isVisible()) shownRow = candidate;
        return shownRow != nullptr;
      },
      "the order in the list's history");
  const Json result{{"status", shownRow->statusText().toStdString()},
                    {"completed", shownRow->order().status == std::optional(XbOrderStatus::completed)}};
  backToTheShell();
  return result;
}

// ---- the connection and the lines ----

Json connectFromTheOrb() {
  openTab(ShellTab::home);
  auto* home = waitForShown<HomeTab>("the home tab");
  const std::size_t setups = coreCallCount("config.setup");
  click(home->orb(), home->orb()->orbRect().center().toPoint());
  waitUntil(
      [&] {
        return appContainer().read(providers::isStartProvider) &&
               home->orb()->shownState() == korvel::models::XbConnState::connected;
      },
      "the orb connected");
  waitUntil([&] { return coreCallCount("listener.start") > 0 && coreCallCount("config.setup") >= setups; },
            "the core listening");
  return {{"connected", true}};
}

Json theNodesTab() {
  openTab(ShellTab::nodes);
  auto* nodes = waitForShown<NodesTab>("the nodes tab");
  waitUntil([&] { return nodes->view() == NodesTab::View::groups && nodes->groupView(); }, "the groups");
  Json result;
  std::vector<korvel::xboard::detail::GroupTile*> tiles;
  if (nodes->rail()) tiles = nodes->rail()->bar()->tiles();
  else if (nodes->tabBar()) tiles = nodes->tabBar()->tiles();
  for (korvel::xboard::detail::GroupTile* tile : tiles) result["groups"].push_back(tile->name());
  korvel::xboard::detail::GroupTile* proxy = nullptr;
  for (korvel::xboard::detail::GroupTile* tile : tiles)
    if (tile->name() == "Proxy") proxy = tile;
  if (!proxy) throw StepFailed("the nodes tab shows no group Proxy");
  clickInView(proxy);
  waitUntil([&] { return nodes->shownGroup() == std::optional<std::string>("Proxy") && nodes->groupView(); },
            "the group Proxy");
  XbNodeGroup* group = nodes->groupView();
  const std::string before = coreChoice("Proxy");
  const std::string pick = before == "stand-in-b" ? "stand-in-a" : "stand-in-b";
  korvel::xboard::detail::NodeRow* row = nullptr;
  waitUntil([&] { return (row = group->nodeRowOf(pick)) != nullptr && row->isVisible(); }, "the row of " + pick);
  click(row);
  waitUntil([&] { return coreChoice("Proxy") == pick; }, "the core's Proxy on " + pick);
  result["picked"] = pick;
  result["before"] = before;

  const std::size_t tests = coreCallCount("proxy.testDelay");
  XbGroupDelayAction* action = group->delayAction();
  if (!action) throw StepFailed("the group has no delay test");
  waitUntil([&] { return action->pressable(); }, "the group's delay test to be pressable");
  clickInView(action);
  waitUntil([&] { return action->running() || action->cooling(); }, "the delay test to start");
  waitUntil([&] { return !action->running() && coreCallCount("proxy.testDelay") >= tests + 2; },
            "the delay test to end");
  result["tested"] = coreCallCount("proxy.testDelay") - tests;
  return result;
}

// ---- the notices, a tutorial, the invitation ----

Json theNotices() {
  openTab(ShellTab::home);
  XbNoticePill* pill = nullptr;
  waitUntil(
      [&] {
        for (XbNoticePill* candidate : shown<XbNoticePill>())
          if (candidate->shows()) pill = candidate;
        return pill != nullptr;
      },
      "the new-notice pill");
  click(pill);
  std::vector<NoticeItem*> items;
  waitUntil([&] { return !(items = shown<NoticeItem>()).empty(); }, "the notice sheet");
  pause(600ms);
  brisel::StyledButton* done = nullptr;
  waitUntil([&] { return (done = shownButton(QStringLiteral("我知道了"))) != nullptr; }, "the sheet's button");
  click(done);
  waitUntil([] { return shown<NoticeItem>().empty(); }, "the notice sheet to close");
  return {{"shown", items.size()}};
}

Json aTutorial() {
  openMineRow(QStringLiteral("使用教程"));
  auto* list = waitForShown<TutorialListPage>("the tutorial list");
  waitUntil([&] { return list->body() && !list->body()->rows().empty() && xbRouteIsCurrent(list); }, "the tutorials");
  // The list may be made again when a fresher read arrives: the row is looked up at each try.
  std::string title;
  TutorialDetailPage* page = nullptr;
  clickUntil(
      [&]() -> QWidget* {
        if (!list->body() || list->body()->rows().empty()) return nullptr;
        title = list->body()->rows().front()->tutorial().title;
        return list->body()->rows().front();
      },
      [&] {
        const auto pages = shown<TutorialDetailPage>();
        page = pages.empty() ? nullptr : pages.front();
        return page != nullptr;
      },
      "the tutorial's page");
  waitUntil([&] { return page->body() && page->body()->article() && page->body()->article()->reader(); },
            "the tutorial's text");
  const bool locked = page->body()->article()->locked();
  backToTheShell();
  return {{"title", title}, {"locked", locked}};
}

Json theInvitation() {
  openMineRow(QStringLiteral("邀请返佣"));
  auto* page = waitForShown<InviteCommissionPage>("the invitation page");
  korvel::xboard::detail::InviteCodeCard* card = nullptr;
  waitUntil([&] { return page->content() && (card = page->content()->inviteCodeCard()) && card->hasCode(); },
            "the invite code");
  const std::string code = page->content()->info().code.value_or("");
  backToTheShell();
  return {{"code", code}};
}

// ---- the support chat ----

// The libraries of the process whose file names hold one of `names`.
std::vector<std::string> mappedLibraries(const std::vector<std::string>& names) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  std::vector<std::string> found;
  if (!maps.open(QIODevice::ReadOnly)) return found;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const std::string file = QFileInfo(QString::fromUtf8(line.mid(line.lastIndexOf(' ') + 1))).fileName().toStdString();
    for (const std::string& name : names)
      if (file.find(name) != std::string::npos && std::find(found.begin(), found.end(), file) == found.end())
        found.push_back(file);
  }
  return found;
}

// Whether the next conversation is marked to start afresh, as every sign-in and sign-out marks it.
bool chatResetMarked() {
  const std::string key = "xb_crisp_desktop_reset_" + CrispSupportService::shared().websiteId().toStdString();
  korvel::prefs::PrefsStore* store = korvel::common::preferences().store();
  return store && store->getBool(key).value_or(false);
}

// The mine tab's support row opens the chat's window over the stand-in's chat script; on an X
// server only, as the web engine draws nothing offscreen. Neither the web engine nor a GL driver
// is in the process before the first chat, though the sign-in reset the chat; the conversation
// the open waits for is a fresh one. The window closed as its user closes it.
Json theSupportChat() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return {{"skipped", true}};
  const std::vector<std::string> heavy = {"libQt6WebEngine", "libkorvel_support_chat", "_dri.so", "libGLX_mesa"};
  const std::vector<std::string> before = mappedLibraries(heavy);
  const bool markedBefore = chatResetMarked();
  const std::size_t requests = panelRequests().size();
  const QPointer<QWidget> window = openSupportChat();
  waitUntil(
      [&] {
        const std::vector<std::string> now = panelRequests();
        return std::any_of(now.begin() + std::ptrdiff_t(std::min(requests, now.size())), now.end(),
                           [](const std::string& line) { return line.find("GET /l.js") != std::string::npos; });
      },
      "the chat script's request");
  // The open ends once the chat shows its conversation.
  waitUntil(
      [] {
        const auto rows = shown<XbSupportRow>();
        return !rows.empty() && !rows.front()->busy() && shown<CrispRecoveryDialog>().empty();
      },
      "the chat's conversation");
  const std::vector<std::string> after = mappedLibraries(heavy);
  if (window.isNull() || !window->isVisible()) throw StepFailed("the chat's window went with the open");
  window->close();
  waitUntil([&] { return window.isNull() || !window->isVisible(); }, "the chat window to close");
  backToTheShell();
  return {{"opened", true}, {"before", before}, {"after", after},
          {"resetMarked", {{"before", markedBefore}, {"after", chatResetMarked()}}}};
}

// ---- the backup ----

// The settings tab's backup page, its local backup, the file dialog answered with the path typed.
Json saveABackup() {
  const QString target = variable("KORVEL_ROAD_BACKUP");
  openTab(ShellTab::settings);
  auto* settings = waitForShown<XbSettingsPage>("the settings tab");
  XbListRow* row = nullptr;
  waitUntil([&] { return (row = settings->row(XbSettingsTarget::backup)) != nullptr && row->isVisible(); },
            "the backup row");
  clickInView(row);
  auto* page = waitForShown<screens::BackupAndRestore>("the backup page");
  const QString backup = l10n::currentAppLocalizations().backup();
  QWidget* local = nullptr;
  waitUntil(
      [&] {
        for (QWidget* child : page->findChildren<QWidget*>())
          if (auto* text = dynamic_cast<screens::EmojiText*>(child);
              text && text->isVisible() && text->text() == backup)
            local = text;
        return local != nullptr;
      },
      "the local backup row");
  clickInView(local);
  auto* dialog = waitForShown<QFileDialog>("the save dialog");
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!name) throw StepFailed("the save dialog has no name field");
  pause(300ms);
  click(name);
  QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(name, target);
  QTest::keyClick(name, Qt::Key_Return);
  waitUntil([&] { return QFile::exists(target); }, "the backup file");
  // The success message's button.
  auto* message = waitForShown<brisel::AlertDialog>("the backup's message");
  pause(400ms);
  brisel::TextButton* ok = nullptr;
  for (QWidget* child : message->findChildren<QWidget*>())
    if (auto* button = dynamic_cast<brisel::TextButton*>(child)) ok = button;
  if (ok) click(ok);
  waitUntil([] { return shown<brisel::AlertDialog>().empty(); }, "the message to close");
  backToTheShell();
  return {{"bytes", QFile(target).size()}};
}

// ---- the secrets at rest ----

constexpr QFileDevice::Permissions kOthersMayTouch{QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                   QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                   QFileDevice::WriteOther | QFileDevice::ExeOther};

// Signed in, synced and connected: no file of the home holds the password or the token, but the
// token's own store, the user-only file that stands in for the keyring where none runs.
Json secretsAtRest(const std::string& token) {
  const QString home = variable("HOME");
  std::vector<vornix::testing::Haystack> files;
  QString store;
  vornix::testing::addFiles(home, QStringLiteral("home/"), files, [&](const QString& below) {
    if (QFileInfo(below).fileName() != QLatin1String("xb_token_store.json")) return false;
    store = QDir(home).filePath(below);
    return true;
  });
  std::vector<std::string> found =
      vornix::testing::canaryLeaks(files, "the password", variable("KORVEL_ROAD_PASSWORD").toUtf8());
  for (std::string& leak : vornix::testing::canaryLeaks(files, "the session token", QByteArray::fromStdString(token)))
    found.push_back(std::move(leak));
  QFile file(store);
  const bool held = file.open(QIODevice::ReadOnly) && file.readAll().contains(QByteArray::fromStdString(token));
  return {{"files", files.size()},
          {"leaks", found},
          {"storeHoldsToken", held},
          {"storeUserOnly", (QFile::permissions(store) & kOthersMayTouch) == 0}};
}

// ---- the sign-out ----

Json theSignOut(const Profile& local, std::int64_t synced) {
  signOut();
  waitUntil([&] { return !profileWhere([&](const Profile& p) { return p.id == synced; }); },
            "the panel's profile to go");
  if (!profileWhere([&](const Profile& p) { return p.id == local.id; }))
    throw StepFailed("the local profile went too");
  waitUntil([] { return !storedToken().has_value(); }, "the token to go");
  return {{"localKept", true}};
}

// Crash reports go to a file rather than to a collector.
class FileCrashTransport final : public CrashTransport {
 public:
  void send(nlohmann::json event) override {
    QFile file(variable("KORVEL_ROAD_CRASH_REPORTS"));
    if (file.open(QIODevice::Append | QIODevice::WriteOnly)) file.write(QByteArray::fromStdString(event.dump()) + '\n');
  }
};

// Runs one step of the road into result[name], with the time it took (to see where a run spends it).
template <class F>
void step(Json& result, const char* name, F run) {
  QElapsedTimer timer;
  timer.start();
  result[name] = run();
  result["milliseconds"][name] = timer.elapsed();
}

void drive() {
  Json result;
  try {
    step(result, "terms", [&] { return acceptTheTerms(); });
    step(result, "local", [&] { return addTheLocalProfile(); });
    const Profile local = *profileWhere([](const Profile& p) { return !p.url.empty(); });
    step(result, "registration", [&] { return registerTheAccount(); });
    const std::optional<std::string> token = storedToken();
    if (!token) throw StepFailed("the sign-in stored no token");
    result["token"] = *token;
    step(result, "home", [&] { return theHomeTab(); });
    step(result, "plan", [&] { return buyThePlan(local); });
    step(result, "orders", [&] { return theOrderList(result["plan"]["tradeNo"].get<std::string>()); });
    step(result, "connect", [&] { return connectFromTheOrb(); });
    step(result, "nodes", [&] { return theNodesTab(); });
    step(result, "notices", [&] { return theNotices(); });
    step(result, "tutorial", [&] { return aTutorial(); });
    step(result, "invite", [&] { return theInvitation(); });
    step(result, "support", [&] { return theSupportChat(); });
    step(result, "backup", [&] { return saveABackup(); });
    step(result, "atRest", [&] { return secretsAtRest(*token); });
    step(result, "signOut", [&] { return theSignOut(local, result["plan"]["profileId"].get<std::int64_t>()); });
    result["ok"] = true;
  } catch (const std::exception& error) {
    result["ok"] = false;
    result["failure"] = error.what();
    savePictures(variable("KORVEL_ROAD_PICTURES"));
  }
  // One report at the end carries the scope's breadcrumbs: the road's log lines as a report
  // would send them.
  SentryBootstrap::forwardLog("error", "the road ended");
  writeResult("KORVEL_ROAD_RESULT", result);
  quit();
}

}  // namespace

int main(int argc, char** argv) {
  SentryBootstrap::setTransportFactory(
      [](const CrashClientOptions&) { return std::make_unique<FileCrashTransport>(); });
  return vornix::run(argc, argv, [] { drive(); });
}
