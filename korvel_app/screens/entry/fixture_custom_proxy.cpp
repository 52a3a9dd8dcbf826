// The custom proxy editor as a user meets it, in its sheet over a bare page: a new proxy, a
// stored vmess proxy over WebSocket with options of its own (scrolled down to them and the
// Delete row), the same proxy's cipher choices pushed in the sheet, an easytier proxy with its
// network section; and the add-setting sheet of the vmess proxy as a page.

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <optional>

#include <nlohmann/json.hpp>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/database/custom_proxies.h"
#include "korvel_app/database/database.h"
#include "korvel_app/screens/custom/custom_proxies/edit_custom_proxy_view.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/async/detach.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::entry {

namespace {

const char* const kEntryVmessProxy = R"({
  "name": "🇯🇵 Tokyo relay", "type": "vmess", "server": "tokyo.example.net", "port": 443,
  "uuid": "b831381d-6324-4d53-ad4f-8cda48b30811", "cipher": "auto", "alterId": 0, "udp": true,
  "network": "ws", "ws-opts": {"path": "/ray", "headers": {"Host": "cdn.example.net", "User-Agent": "Mozilla/5.0"}},
  "tls": true, "servername": "cdn.example.net", "client-fingerprint": "chrome", "alpn": ["h2", "http/1.1"]})";

const char* const kEntryEasytierProxy = R"({
  "name": "Home mesh", "type": "easytier", "network-name": "family", "network-secret": "s3cret-mesh",
  "peers": ["tcp://public.example.org:11010", "udp://public.example.org:11010"], "hostname": "laptop"})";

std::optional<models::CustomProxy> entryProxyOf(EntryPage page) {
  switch (page) {
    case EntryPage::customProxyVmess:
    case EntryPage::customProxyCipher:
    case EntryPage::customProxyAddSetting:
      return models::CustomProxy{.id = 41,
                                 .definition = custom::definitionOf(Json::parse(kEntryVmessProxy)),
                                 .order = "a0",
                                 .emptyOptions = {models::ProxyField::wsMaxEarlyData}};
    case EntryPage::customProxyEasytier:
      return models::CustomProxy{
          .id = 42, .definition = custom::definitionOf(Json::parse(kEntryEasytierProxy)), .order = "a1"};
    default: return std::nullopt;
  }
}

// The bare page the editor opens over; it knows what to open.
class CustomProxyEntryHost final : public QWidget {
 public:
  CustomProxyEntryHost(container::ProviderContainer& container, EntryPage page)
      : _container(container), _page(page) {}

  void open() {
    async::detach(custom::openCustomProxyEditor(this, _container, entryProxyOf(_page)));
    if (_page == EntryPage::customProxyNew) return;
    custom::EditCustomProxyView* view = nullptr;
    korvel::testing::processEventsUntil(
        [&] { return (view = brisel::childOfType<custom::EditCustomProxyView>(window())) != nullptr; },
        std::chrono::seconds(3));
    if (!view) return;
    if (_page == EntryPage::customProxyVmess) {
      // Down to the options and the Delete row.
      korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(100));
      if (auto* scroll = brisel::childOfType<ScrolledListColumn>(view))
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    }
    if (_page == EntryPage::customProxyCipher) {
      // The user taps the cipher row; its choices slide in.
      korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(100));
      if (auto* row = dynamic_cast<form::FormRow*>(view->rowOf(QStringLiteral("cipher"))))
        QTest::mouseClick(row->labelView(), Qt::LeftButton, {}, row->labelView()->rect().center());
    }
  }

 private:
  container::ProviderContainer& _container;
  EntryPage _page;
};

}  // namespace

bool isCustomProxyPage(EntryPage page) {
  return page == EntryPage::customProxyNew || page == EntryPage::customProxyVmess ||
         page == EntryPage::customProxyCipher || page == EntryPage::customProxyEasytier ||
         page == EntryPage::customProxyAddSetting;
}

void seedCustomProxy(ScreensFixture& fixture, EntryPage page) {
  if (!isCustomProxyPage(page)) return;
  database::Database& db = fixture.database();
  for (EntryPage stored : {EntryPage::customProxyVmess, EntryPage::customProxyEasytier}) {
    const std::optional<models::CustomProxy> proxy = entryProxyOf(stored);
    korvel::testing::runUntilComplete(db.customProxiesDao().upsertProxy(proxy->order, *proxy));
  }
}

QWidget* makeCustomProxyEntryPage(container::ProviderContainer& container, EntryPage page) {
  // The add-setting sheet as the page it is, over the vmess proxy's rows.
  if (page == EntryPage::customProxyAddSetting) {
    const models::CustomProxy proxy = *entryProxyOf(page);
    return custom::makeAddSettingSheet(container, proxy, custom::shownFieldsOf(proxy), [](models::ProxyField) {});
  }
  return new CustomProxyEntryHost(container, page);
}

void openCustomProxyOverlay(EntryPage page, brisel::BriselApp& root) {
  if (!isCustomProxyPage(page)) return;
  if (auto* host = brisel::childOfType<CustomProxyEntryHost>(&root)) host->open();
}

}  // namespace korvel::screens::entry
