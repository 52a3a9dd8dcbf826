// The custom proxies page as a user who keeps a dozen proxies of several protocols sees it:
// two of them under one name (both flagged), one without a name, one whose type the core
// cannot write as a link; with "net" typed into its search (the servers under example.net); the
// quick edit of the whole list as share links; a row carried down by the pointer; and the page
// of a user who has none yet.

#include <QApplication>
#include <QTest>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/text/search_field.h"
#include "korvel_app/core/method.h"
#include "korvel_app/database/custom_proxies.h"
#include "korvel_app/database/database.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/custom/custom_proxies/custom_proxies_view.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/testsupport/event_loop.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::screens::entry {

namespace {

struct EntryCustomProxy {
  const char* definition;
  // What the core writes for it; "" for a type without a link form.
  const char* link;
};

const EntryCustomProxy kEntryCustomProxies[] = {
    {R"j({"name":"🇯🇵 Tokyo 01","type":"vless","server":"tokyo1.example.net","port":443,"uuid":"6f1b7c0e-2d4a-4c8e-9a53-1f0e8b6d2c47","tls":true,"network":"ws"})j",
     "vless://"
     "6f1b7c0e-2d4a-4c8e-9a53-1f0e8b6d2c47@tokyo1.example.net:443#%F0%9F%87%AF%F0%9F%87%B5%"
     "20Tokyo%2001"},
    {R"j({"name":"🇯🇵 Osaka relay","type":"trojan","server":"osaka.jp.example.net","port":443,"password":"pw"})j",
     "trojan://pw@osaka.jp.example.net:443#%F0%9F%87%AF%F0%9F%87%B5%20Osaka%20relay"},
    {R"j({"name":"🇭🇰 Hong Kong","type":"ss","server":"hk.example.net","port":8388,"cipher":"aes-128-gcm","password":"pw"})j",
     "ss://YWVzLTEyOC1nY206cHc@hk.example.net:8388#%F0%9F%87%AD%F0%9F%87%B0%20Hong%20Kong"},
    {R"j({"name":"🇭🇰 Hong Kong","type":"vmess","server":"hk2.example.net","port":443,"uuid":"b831381d-6324-4d53-ad4f-8cda48b30811","cipher":"auto","alterId":0})j",
     "vmess://eyJhZGQiOiJoazIuZXhhbXBsZS5uZXQiLCJwb3J0Ijo0NDMsInBzIjoi8J+HrfCfh7AgSG9uZyBLb25nIn0"},
    {R"j({"name":"🇺🇸 Seattle hysteria","type":"hysteria2","server":"sea.example.net","port":8443,"password":"pw"})j",
     "hysteria2://pw@sea.example.net:8443#%F0%9F%87%BA%F0%9F%87%B8%20Seattle%20hysteria"},
    {R"j({"name":"Home mesh","type":"easytier","network-name":"family","network-secret":"s3cret"})j", ""},
    {R"j({"type":"socks5","server":"192.168.1.20","port":1080})j", "socks5://192.168.1.20:1080"},
    {R"j({"name":"jp-backup (tuic)","type":"tuic","server":"backup.jp.example.net","port":443,"uuid":"0c6a3c43-7a6f-4a37-9e53-21d1c3c0a0f4","password":"pw"})j",
     "tuic://0c6a3c43-7a6f-4a37-9e53-21d1c3c0a0f4:pw@backup.jp.example.net:443#jp-backup%20(tuic)"},
    {R"j({"name":"Office HTTP","type":"http","server":"proxy.office.example.org","port":3128})j",
     "http://proxy.office.example.org:3128#Office%20HTTP"},
    {R"j({"name":"🇸🇬 Singapore","type":"anytls","server":"sg.example.net","port":443,"password":"pw"})j",
     "anytls://pw@sg.example.net:443#%F0%9F%87%B8%F0%9F%87%AC%20Singapore"},
};

}  // namespace

bool isCustomProxiesPage(EntryPage page) {
  return page == EntryPage::customProxies || page == EntryPage::customProxiesQuickEdit ||
         page == EntryPage::customProxiesEmpty || page == EntryPage::customProxiesDrag;
}

void seedCustomProxies(ScreensFixture& fixture, EntryPage page) {
  if (!isCustomProxiesPage(page) || page == EntryPage::customProxiesEmpty) return;
  database::Database& db = fixture.database();
  Json links = Json::array();
  int index = 0;
  for (const EntryCustomProxy& entry : kEntryCustomProxies) {
    const models::CustomProxy proxy{.id = 700 + index,
                                    .definition = custom::definitionOf(Json::parse(entry.definition))};
    korvel::testing::runUntilComplete(db.customProxiesDao().upsertProxy("a" + std::to_string(10 + index), proxy));
    links.push_back(entry.link);
    ++index;
  }
  // The core finds nothing wrong with any of them; it writes their links.
  fixture.core().answer(core::CoreMethod::proxyValidate, "[]");
  fixture.core().answer(core::CoreMethod::shareLinkEncode, links.dump().c_str());
}

QWidget* makeCustomProxiesEntryPage(container::ProviderContainer& container) {
  return new custom::CustomProxiesView(container);
}

void openCustomProxiesOverlay(EntryPage page, brisel::BriselApp& root) {
  if (!isCustomProxiesPage(page)) return;
  auto* view = brisel::childOfType<custom::CustomProxiesView>(&root);
  if (!view) return;
  korvel::testing::processEventsUntil([&] { return view->shownCount().has_value(); }, std::chrono::seconds(3));
  if (page == EntryPage::customProxies) {
    // The user opens the search and types.
    view->scaffold()->openSearch();
    QApplication::processEvents();
    if (brisel::SearchField* field = view->scaffold()->searchField())
      QTest::keyClicks(field->input(), QStringLiteral("net"));
    return;
  }
  if (page == EntryPage::customProxiesEmpty) return;
  if (page == EntryPage::customProxiesDrag) {
    // The third row pressed on its name and carried down over the fourth.
    korvel::testing::processEventsUntil([&] { return view->rowAt(2) != nullptr; }, std::chrono::seconds(3));
    QWidget* row = view->rowAt(2);
    QWidget* name = row ? brisel::childOfType<brisel::TooltipLabel>(row) : nullptr;
    if (!name) return;
    const QPoint at = name->rect().center();
    const QPointF from = name->mapToGlobal(QPointF(at));
    const double by = row->height() * 0.75;
    QTest::mousePress(name, Qt::LeftButton, {}, at);
    // Small steps: the row gives up the press once it moves, and only then lifts.
    for (int step = 1; step <= 8; ++step) {
      QWidget* to = QWidget::mouseGrabber() ? QWidget::mouseGrabber() : name;
      QTest::mouseMove(to, to->mapFromGlobal(from + QPointF(0, by * step / 8)).toPoint());
    }
    korvel::testing::processEventsUntil([&] { return view->list()->proxyLift() == 1; }, std::chrono::seconds(3));
    return;
  }
  // The editor's document lives in the native library. "Quick edit" from the add menu.
  tarn::testing::initTarnLib();
  for (const brisel::PopupMenuItem& entry : view->addAction()->menuEntries())
    if (entry.label == QStringLiteral("Quick edit") && entry.onTap) entry.onTap();
  korvel::testing::processEventsUntil([&] { return view->quickEditor() != nullptr; }, std::chrono::seconds(3));
}

}  // namespace korvel::screens::entry
