// The exchanges recorded on an inspected connection: the connection's detail on its
// "HTTP requests" tab, and the page of one exchange on each of its three tabs, over a core
// that answers a recording.

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/record/detail_tabs.h"
#include "korvel_app/screens/components/record/tracker_detail.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/mitm/exchange_view.h"
#include "korvel_app/screens/mitm/exchanges_view.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::entry {

namespace {

const char* const kEntryExchangeList = R"({"capturing": true, "since": "2026-03-01T08:59:00Z", "closed": false,
  "exchanges": [
    {"id": 41, "start": "2026-03-01T09:00:01Z", "duration": 86, "method": "GET",
     "url": "https://api.example.com/v2/feed?cursor=8f2c&limit=20", "status": 200, "response-size": 18342},
    {"id": 42, "start": "2026-03-01T09:00:02Z", "duration": 1420, "method": "POST",
     "url": "https://api.example.com/v2/events", "status": 204, "request-size": 512},
    {"id": 43, "start": "2026-03-01T09:00:03Z", "duration": 12, "method": "GET",
     "url": "https://img.example.com/avatars/u/2231.png", "status": 0,
     "error": "remote closed the connection before the response"},
    {"id": 44, "start": "2026-03-01T09:00:04Z", "pending": true, "method": "GET",
     "url": "https://api.example.com/v2/stream", "request-size": 0}]})";

const char* const kEntryExchange = R"({"id": 41, "start": "2026-03-01T09:00:01Z", "duration": 86, "ttfb": 54,
  "method": "GET", "url": "https://api.example.com/v2/feed?cursor=8f2c&limit=20",
  "original-url": "https://api.example.com/v1/feed?cursor=8f2c&limit=20", "proto": "HTTP/2.0", "status": 200,
  "request-size": 0, "response-size": 18342, "connection": "c41",
  "request-header": {"Accept": ["application/json"], "Accept-Encoding": ["gzip, br"],
                     "Authorization": ["Bearer ey…"], "User-Agent": ["Vornix/3.2"]},
  "response-header": {"Cache-Control": ["no-store"], "Content-Type": ["application/json"],
                      "Set-Cookie": ["sid=1; Secure", "theme=dark"]},
  "actions": [{"kind": "url-rewrite", "phase": "request", "detail": "v1 → v2"},
              {"kind": "header-rewrite", "phase": "response", "detail": "Cache-Control"}]})";

// {"items": [...], "next": "9a01"} in Base64.
const char* const kEntryBody =
    R"({"data": "eyJpdGVtcyI6IFt7ImlkIjogMSwgInRpdGxlIjogIkZpcnN0IHBvc3QiLCAibGlrZXMiOiAxMn0sIHsiaWQiOiAyLCAidGl0bGUiOiAiU2Vjb25kIHBvc3QiLCAibGlrZXMiOiAzfV0sICJuZXh0IjogIjlhMDEifQ=="})";

int exchangeTabOf(EntryPage page) {
  switch (page) {
    case EntryPage::mitmExchangeRequest: return 1;
    case EntryPage::mitmExchangeResponse: return 2;
    default: return 0;
  }
}

models::TrackerInfo entryInspectedConnection() {
  models::TrackerInfo info;
  info.id = "c41";
  info.start = *DateTime::parse("2026-03-01T09:00:00Z");
  info.chains = List<std::string>{"Tokyo 01", "Auto"};
  info.rule = "DomainSuffix";
  info.rulePayload = "example.com";
  info.metadata.network = "tcp";
  info.metadata.host = "api.example.com";
  info.metadata.mitm = true;
  return info;
}

}  // namespace

bool isMitmExchangesPage(EntryPage page) {
  return page == EntryPage::mitmExchanges || page == EntryPage::mitmExchangeOverview ||
         page == EntryPage::mitmExchangeRequest || page == EntryPage::mitmExchangeResponse;
}

void seedMitmExchanges(ScreensFixture& fixture, EntryPage page) {
  if (!isMitmExchangesPage(page)) return;
  fixture.core().answer(core::CoreMethod::mitmExchanges, kEntryExchangeList);
  fixture.core().answer(core::CoreMethod::mitmExchange, kEntryExchange);
  fixture.core().answer(core::CoreMethod::mitmBody, kEntryBody);
  fixture.container().read(providers::patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig patch) {
    patch.mitm.enable = true;
    patch.mitm.capture = true;
    return patch;
  });
}

QWidget* makeMitmExchangesEntryPage(container::ProviderContainer& container, EntryPage page) {
  if (page != EntryPage::mitmExchanges) return new mitm::MitmExchangeView(container, 41);
  mitm::installMitmExchangesView();
  const auto& texts = l10n::currentAppLocalizations();
  return new BaseScaffold(texts.details(texts.connection()), new TrackerInfoDetailView(container, entryInspectedConnection()));
}

void openMitmExchangesOverlay(EntryPage page, brisel::BriselApp& root) {
  if (!isMitmExchangesPage(page)) return;
  if (page == EntryPage::mitmExchanges) {
    auto* detail = brisel::childOfType<TrackerInfoDetailView>(&root);
    korvel::testing::processEventsUntil([detail] { return detail && detail->tabs()->tabCount() == 2; },
                                        std::chrono::seconds(3));
    if (detail) detail->tabs()->select(1);
    return;
  }
  auto* view = brisel::childOfType<mitm::MitmExchangeView>(&root);
  korvel::testing::processEventsUntil([view] { return view && view->detail(); }, std::chrono::seconds(3));
  if (view && view->detail()) view->detail()->tabs()->select(exchangeTabOf(page));
}

}  // namespace korvel::screens::entry
