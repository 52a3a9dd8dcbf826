// The module editor over a stored Surge module with rules, rewrites, map-local lines, a script,
// a panel and its hostnames; and the module's ignored lines in their sheet over it, as its
// menu shows them: a rule with another policy, a jq rewrite, a file that is not attached, a
// script not downloaded and the unsupported panel section. Beside them, the body sections of an
// exchange (a cut-off JSON text, a Protobuf message, an image, bytes in an encoding not
// decoded), the hex page of a truncated binary body, and the menu of a recorded exchange with
// its reject rule targets unfolded: "New module" and the two local modules.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "codeloom/code_area.h"
#include "korvel_app/common/mitm_body.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/core.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/editor/editor_view.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/mitm/body_section.h"
#include "korvel_app/screens/mitm/exchange_menu.h"
#include "korvel_app/screens/mitm/hex_view.h"
#include "korvel_app/screens/mitm/module_editor.h"
#include "korvel_app/screens/mitm/module_skips_view.h"
#include "platform/testsupport/event_loop.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::screens::entry {

namespace {

// The page the editor opens over; it keeps the container the editor needs.
class MitmEntryHome final : public QWidget {
 public:
  explicit MitmEntryHome(container::ProviderContainer& container) : _container(container) {}
  container::ProviderContainer& container() const { return _container; }

 private:
  container::ProviderContainer& _container;
};

models::MitmModule mitmEntryModule() {
  models::MitmModule module;
  module.id = 4101;
  module.name = "Feed Cleaner";
  module.enabled = true;
  module.scripts = 1;
  return module;
}

const char* const kMitmEntryText =
    "#!name=Feed Cleaner\n"
    "#!desc=Drops ads and trackers from the feed\n"
    "\n"
    "[Rule]\n"
    "DOMAIN-SUFFIX,ads.example.com,REJECT\n"
    "DOMAIN,tracker.example.net,PROXY\n"
    "\n"
    "[URL Rewrite]\n"
    "^https?://api\\.example\\.com/v1/ads - reject\n"
    "\n"
    "[Header Rewrite]\n"
    "^https?://api\\.example\\.com header-del Cookie\n"
    "\n"
    "[Body Rewrite]\n"
    "http-response-jq ^https?://api\\.example\\.com/v1/feed '.ads = []'\n"
    "\n"
    "[Map Local]\n"
    "^https?://api\\.example\\.com/v1/config data=\"config.json\"\n"
    "\n"
    "[Script]\n"
    "feed = "
    "type=http-response,pattern=^https?://api\\.example\\.com/v1/feed,script-path=https://s.example.com/feed.js\n"
    "\n"
    "[Panel]\n"
    "status = script-name=feed,update-interval=3600\n"
    "\n"
    "[MITM]\n"
    "hostname = %APPEND% api.example.com\n";

common::MitmBodyContent mitmEntryBody(const QByteArray& bytes, const std::string& contentType, bool truncated,
                                      std::string encoding = {}) {
  models::MitmBody body;
  body.data = bytes.toBase64().toStdString();
  body.truncated = truncated;
  body.encoding = std::move(encoding);
  return common::readMitmBody(body, contentType);
}

// A cut-off feed: longer than its preview, so the section offers "View all".
QByteArray mitmEntryFeedJson() {
  QByteArray json = "{\n  \"items\": [\n";
  for (int i = 1; i <= 8; ++i)
    json += "    {\n      \"id\": " + QByteArray::number(4100 + i) + ",\n      \"title\": \"Story " +
            QByteArray::number(i) + "\",\n      \"ad\": " + (i % 3 == 0 ? "true" : "false") + "\n    },\n";
  return json + "    {\n      \"id\": 4109,\n      \"tit";
}

QByteArray mitmEntryImage() {
  QImage image(320, 180, QImage::Format_ARGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, 0, 180);
  sky.setColorAt(0, QColor(0x3b, 0x82, 0xf6));
  sky.setColorAt(1, QColor(0xbf, 0xdb, 0xfe));
  painter.fillRect(image.rect(), sky);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xfa, 0xcc, 0x15));
  painter.drawEllipse(QPointF(250, 50), 24, 24);
  painter.setBrush(QColor(0x16, 0xa3, 0x4a));
  painter.drawPolygon(QPolygonF({QPointF(0, 180), QPointF(110, 70), QPointF(220, 180)}));
  painter.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

// Bytes that are neither text nor a message: a header, some text and noise.
QByteArray mitmEntryBinary(int size) {
  QByteArray bytes("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", 16);
  bytes += "Korvel sample payload: bytes 0x20 to 0x7e print as themselves.";
  std::uint32_t state = 2463534242u;
  while (bytes.size() < size) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    bytes += char(state & 0xff);
  }
  return bytes;
}

QWidget* makeMitmBodySectionsPage(container::ProviderContainer& container) {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  // Field 1: 150, field 2: "feed", field 3: a nested message, field 4: a fixed32.
  const QByteArray message("\x08\x96\x01\x12\x04" "feed\x1a\x06\x08\x01\x12\x02" "ok\x25\x01\x00\x00\x00", 22);
  auto* column = new ListColumn;
  column->addChild(new mitm::MitmBodySection(container, t.responseBody(),
                                             mitmEntryBody(mitmEntryFeedJson(), "application/json", true)));
  column->addChild(
      new mitm::MitmBodySection(container, t.requestBody(), mitmEntryBody(message, "application/x-protobuf", false)));
  column->addChild(
      new mitm::MitmBodySection(container, t.responseBody(), mitmEntryBody(mitmEntryImage(), "image/png", false)));
  column->addChild(new mitm::MitmBodySection(
      container, t.responseBody(), mitmEntryBody(mitmEntryBinary(3000), "application/octet-stream", false, "zstd")));
  auto* body = new ScrolledListColumn(column, [](brisel::ScopeWatcher& watcher) {
    const QMarginsF sides = sheetPaddingOf(watcher);
    return QMarginsF(sides.left(), topInsetInsidePaddingOf(watcher), sides.right(), bottomInsetOf(watcher) + sides.bottom());
  });
  return new BaseScaffold(t.response(), body);
}

// The exchange menu of a finished GET with a response body, over a page of its own.
void openMitmExchangeMenu(MitmEntryHome* home) {
  models::MitmModule fetched = mitmEntryModule();
  fetched.id = 4102;
  fetched.name = "Fetched Filters";
  fetched.url = "https://modules.example.com/filters.sgmodule";
  models::MitmModule local = mitmEntryModule();
  local.id = 4103;
  local.name = "Local Tweaks";
  const std::vector<models::MitmModule> modules{mitmEntryModule(), fetched, local};
  providers::ExchangeLoader load = []() -> QCoro::Task<std::optional<models::MitmExchange>> {
    co_return std::nullopt;
  };
  auto* menu = new brisel::PopupMenu(
      mitmExchangeMenu(home, home->container(), load,
                       {.pending = false, .responseSize = 2048, .status = 200, .url = "https://api.example.com/v1/feed"},
                       modules),
      {}, home);
  const auto& entries = menu->state().entries();
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].label == l10n::currentAppLocalizations().mitmAddRejectRule()) menu->openSubmenu(int(i));
  const int shadow = brisel::PopupMenu::kShadowRoom;
  menu->setGeometry(QRect(QPoint(160 - shadow, 80 - shadow), menu->sizeHint()));
  menu->show();
  menu->raise();
}

}  // namespace

bool isMitmBodyPage(EntryPage page) { return page == EntryPage::mitmBodySections || page == EntryPage::mitmHexPage; }

QWidget* makeMitmBodyEntryPage(container::ProviderContainer& container, EntryPage page) {
  // The editor that the text opens keeps its document in the native library.
  tarn::testing::initTarnLib();
  if (page == EntryPage::mitmBodySections) return makeMitmBodySectionsPage(container);
  const QByteArray bytes = mitmEntryBinary(1000);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
  return new mitm::MitmHexView(l10n::currentAppLocalizations().responseBody(),
                               List<std::uint8_t>(std::vector<std::uint8_t>(data, data + bytes.size())), true);
}

bool isMitmPage(EntryPage page) {
  return page == EntryPage::mitmModuleEditor || page == EntryPage::mitmModuleSkips ||
         page == EntryPage::mitmExchangeMenu;
}

void seedMitm(ScreensFixture& fixture, EntryPage page) {
  if (!isMitmPage(page)) return;
  const QString dataDir = fixture.container().read(providers::actionEnvironmentProvider)->dataDir();
  QFile file(QString::fromStdString(mitmEntryModule().filePath(dataDir.toStdString())));
  QDir().mkpath(QFileInfo(file).absolutePath());
  if (file.open(QIODevice::WriteOnly)) file.write(kMitmEntryText);
}

QWidget* makeMitmEntryPage(container::ProviderContainer& container) {
  // The document's rope lives in the native library.
  tarn::testing::initTarnLib();
  return new MitmEntryHome(container);
}

void openMitmOverlay(EntryPage page, brisel::BriselApp& root) {
  if (!isMitmPage(page)) return;
  auto* home = brisel::childOfType<MitmEntryHome>(&root);
  if (!home) return;
  if (page == EntryPage::mitmExchangeMenu) {
    openMitmExchangeMenu(home);
    return;
  }
  EditorPage* editor = mitm::openModuleEditor(home, home->container(), mitmEntryModule());
  if (!editor) return;
  korvel::testing::processEventsUntil([editor] { return editor->controller() && editor->editorView()->codeLoom(); },
                                      std::chrono::seconds(5));
  if (page != EntryPage::mitmModuleSkips) return;
  // The user picks "Ignored lines" in the bar's menu.
  for (const brisel::PopupMenuItem& item : editor->scaffold()->options().menuItems)
    if (item.label == l10n::currentAppLocalizations().mitmIgnoredLines() && item.onTap) item.onTap();
  korvel::testing::processEventsUntil(
      [&root] { return brisel::childOfType<mitm::MitmModuleSkipsView>(&root) != nullptr; }, std::chrono::seconds(3));
}

}  // namespace korvel::screens::entry
