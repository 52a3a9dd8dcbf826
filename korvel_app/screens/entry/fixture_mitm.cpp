// The module editor over a stored Surge module with rules, rewrites, map-local lines, a script,
// a panel and its hostnames; and the module's ignored lines in their sheet over it, as its
// menu shows them: a rule with another policy, a jq rewrite, a file that is not attached, a
// script not downloaded and the unsupported panel section. And the menu of a recorded exchange
// with its reject rule targets unfolded: "New module" and the two local modules.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "codeloom/code_area.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/editor/editor_view.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/models/core.h"
#include "korvel_app/screens/mitm/exchange_menu.h"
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
