#pragma once

// The screens entry: the application's pages over fixture state, like the kit's gallery but
// for pages. Each entry page is drawn in the kit root with the application's themes, light or
// dark, from a ScreensFixture that a page family seeds (fixture_<family>.cpp).

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/models/connection.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/ip_quality.h"
#include "platform/container/container.h"
#include "platform/records/collections.h"

class QWidget;

namespace korvel::database {
class Database;
}
namespace korvel::testing {
class ManualClock;
}
namespace korvel::common {
class Preferences;
}
namespace korvel::securestore {
class MemorySecureStore;
}

namespace brisel {
class BriselApp;
}

namespace korvel::screens::entry {

enum class EntryPage {
  home,
  profilesEmpty,
  profiles,
  dashboard,
  proxies,
  alert,
  alertActions,
  urlDialog,
  failureSheet,
  qrDialog,
  qr,
  settingsSection,
  subscriptionViews,
  safeMode,
  scaffold,
  scaffoldSearchHalf,
  scaffoldSearch,
  scaffoldSort,
  selectionSheet,
  configItems,
  listEditor,
  listEditorSelecting,
  listEditorSorting,
  mapEntrySheet,
  nestedFormSave,
  dashboardMobile,
  dashboardStandard,
  dashboardParts,
  windowHeader,
  dashboardOutbound,
  dashboardOutboundFailed,
  dashboardTakeover,
  dashboardPainters,
  dashboardSpeed,
  dashboardMode,
  recordsTable,
  recordsFeed,
  recordsGrouped,
  recordsMenu,
  requests,
  requestsMobile,
  dnsQueries,
  dnsQueriesList,
  dnsQueryDetail,
  logs,
  connectionDetail,
  dashboardStats,
  dashboardMemory,
  dashboardMemorySheet,
  dashboardServices,
  serviceSheet,
  serviceManage,
  dashboardEditor,
  codeField,
  editorFind,
  editorFindWide,
  completionPopup,
  codeFolds,
  editorPage,
  editorScriptCompletion,
  editorConfigKeyCompletion,
  editorConfigValueCompletion,
  editorConfigNameCompletion,
  dashboardProxyGroups,
  dashboardProxyGroupsEmpty,
  dashboardProfiles,
  dashboardProfilesCounts,
  profileSheet,
  inviteCards,
  panelNotices,
  panelPlanDetails,
  panelDeviceHelp,
  panelTutorialFallback,
  panelKit,
  panelStates,
  panelToasts,
  panelRefreshToasts,
  panelConfirm,
  panelPlanConfirm,
  panelSupportRow,
  panelRecoveryRuntime,
  panelRecoveryNetwork,
  panelShareLinks,
  panelHomeCards,
  panelConfirmKinds,
  panelAuthSheets,
  panelAccountFields,
  panelSignInLogin,
  panelSignInChecking,
  panelSignInFound,
  panelSignInRegister,
  panelSignInReset,
  panelSignInLoginSheet,
  panelSignInRegisterSheet,
  panelSignInResetSheet,
  panelSheetDialog,
  panelSheetBottom,
  panelAbout,
  panelWelcome,
  panelTerms,
  panelPrivacy,
  panelDisclaimer,
  panelSettingsEmbedded,
  panelSettingsPushed,
  proxiesTabs,
  externalProviders,
  addedRules,
  addedRulesEmpty,
  ruleFormError,
  iconSets,
  iconSetsEmpty,
  iconSetPreview,
  ruleProviders,
  ruleProvidersEmpty,
  ruleProviderForm,
  filters,
  filtersEmpty,
  scripts,
  scriptsEmpty,
  profileMenuUrl,
  profileMenuFile,
  profileMenuCustom,
  editProfileError,
  editProfileFile,
  extendStandard,
  extendScript,
  extendGlobalRules,
  profilesSort,
  general,
  ntpProfile,
  tunProfile,
  ports,
  network,
  sniffer,
  snifferProtocol,
  dnsSettings,
  dnsProfile,
  dnsQuickEdit,
  userAgents,
  userAgentsSort,
  resourceItems,
  fontLabels,
  onDemand,
  onDemandEmpty,
  onDemandSelection,
  backupUnbound,
  backupBound,
  webdavForm,
  webdavFormEdit,
  restoreOptions,
  resources,
  resourcesLoading,
  resourcesAutoUpdate,
  geoUrlDialog,
  updateIntervalDialog,
  theme,
  themeItems,
  themeLower,
  themeDocked,
  textScaleCustom,
  fontFamily,
  fontFamilyLoading,
  language,
  themeColor,
  themeColorCustom,
  colorSheet,
  paletteSpectrum,
  paletteSliders,
  themePreview,
  themePreviewDocked,
  themePreviewGlass,
  themePreviewFade,
  themePreviewSlide,
  previewChoices,
  disclaimer,
  disclaimerConsent,
  disclaimerConsentMobile,
  disclaimerRestate,
  disclaimerRestateMismatch,
  updateStatus,
  dashboardUpdate,
  dashboardUpdateReady,
  dashboardUpdateMobile,
  updateOffer,
  hotKeys,
  hotKeyRecorder,
  hotKeyConflict,
  tools,
  advancedConfig,
  about,
  aboutChecking,
  developer,
  customProxyNew,
  customProxyVmess,
  customProxyEasytier,
  customProxyAddSetting,
  customProxyCipher,
  customProxyValues,
  customProxyEntries,
  customProxyShareLink,
  customProxyShareLinkError,
  customProfile,
  customProfileMore,
  customProviders,
  customDialers,
  customDialersSheet,
  customRules,
  customRuleEditor,
  customMembers,
  customMemberPicker,
  customGroupOptions,
  customProviderOptions,
  customProxies,
  customProxiesQuickEdit,
  customProxiesEmpty,
  customProxiesDrag,
  customGroupEditor,
  customGroups,
  iconPicker,
  iconPickerSearch,
  mitmModuleEditor,
  mitmModuleSkips,
  mitmExchanges,
  mitmExchangeOverview,
  mitmExchangeRequest,
  mitmExchangeResponse,
  mitmBodySections,
  mitmHexPage,
  ipQualitySheet,
  ipQualitySheetFailed,
  mitmExchangeMenu,
  panelUpdate,
  panelUpdateForced,
  panelUpdateSelecting,
  panelUpdateFailed,
  panelUpdateBrowser,
  panelUpdatePill,
  panelOrderConflictWide,
  panelOrderConflictNarrow,
  panelShellRail,
  panelShellBar,
  panelShellFallback,
  panelShellHeader,
  panelHomeGuest560,
  panelHomeGuest1280,
  panelHomeGuest2560,
  panelHomeDisconnected560,
  panelHomeDisconnected1280,
  panelHomeDisconnected2560,
  panelHomeConnected560,
  panelHomeConnected1280,
  panelHomeConnected2560,
  panelHomeOrbStates,
  panelNodesGuest560,
  panelNodesGuest1280,
  panelNodesSyncing560,
  panelNodesSyncing1280,
  panelNodesNotSynced560,
  panelNodesNotSynced1280,
  panelNodesExpired560,
  panelNodesExpired1280,
  panelNodesExhausted560,
  panelNodesExhausted1280,
  panelNodesGroups560,
  panelNodesGroups1280,
  panelNodesTesting1280,
  panelNodesCooling560,
  panelShellNarrow,
  panelShellWide,
  panelShopGuest560,
  panelShopGuest1280,
  panelShopCurrent560,
  panelShopCurrent1280,
  panelShopOffline560,
  panelShopOffline1280,
  panelShopFailed560,
  panelShopFailed1280,
  panelShopSkeleton560,
  panelShopSkeleton1280,
  panelMineRows,
  panelMineGuest560,
  panelMineGuest1280,
  panelMineNormal560,
  panelMineNormal1280,
  panelMineHigh560,
  panelMineHigh1280,
  panelMineExpired560,
  panelMineExpired1280,
  panelMineLongTerm560,
  panelMineLongTerm1280,
  panelMineSkeleton560,
  panelMineSkeleton1280,
  panelMineStale560,
  panelMineStale1280,
  panelPaymentLoaded560,
  panelPaymentLoaded1280,
  panelPaymentLoading560,
  panelPaymentLoading1280,
  panelPaymentFailed560,
  panelPaymentFailed1280,
  panelPaymentProcessing560,
  panelPaymentProcessing1280,
  panelPaymentCompleted560,
  panelPaymentCompleted1280,
  panelPaymentOffline560,
  panelPaymentOffline1280,
  panelPaymentUnconfirmed560,
  panelPaymentUnconfirmed1280,
  panelPaymentQr,
  panelPaymentCancel,
  panelOrderListGroups560,
  panelOrderListGroups1280,
  panelOrderListStale560,
  panelOrderListStale1280,
  panelOrderListEmpty560,
  panelOrderListEmpty1280,
  panelOrderListFailed560,
  panelOrderListFailed1280,
  panelTutorialListLoading560,
  panelTutorialListLoading1280,
  panelTutorialListLoaded560,
  panelTutorialListLoaded1280,
  panelTutorialListEmpty560,
  panelTutorialListEmpty1280,
  panelTutorialListFailed560,
  panelTutorialListFailed1280,
  panelTutorialListTimeout560,
  panelTutorialListExpired560,
  panelTutorialListStale560,
  panelTutorialListStale1280,
  panelTutorialDetailArticle,
  panelTutorialDetailLocked,
  panelTutorialDetailFailed,
  panelTutorialDetailLoading,
  panelTutorialDetailEmpty,
  panelTutorialDownloadFetching,
  panelTutorialDownloadChecking,
  panelTutorialDownloadUnavailable,
  panelTutorialDownloadFailed,
  panelTutorialDownloadManual,
  panelTutorialDownloadOpened,
  panelResetLoading,
  panelResetPriced,
  panelResetLastQuote,
  panelResetExpired,
  panelResetUnsupported,
  panelResetInert,
  panelPlanDetailCheckout560,
  panelPlanDetailCheckout1280,
  panelPlanDetailApplied560,
  panelPlanDetailApplied1280,
  panelPlanDetailRefused560,
  panelPlanDetailRefused1280,
  panelPlanDetailSubmitting560,
  panelPlanDetailSubmitting1280,
  panelPlanDetailSessionChanged560,
  panelPlanDetailPeriodGone560,
  panelCommissionTransferForm,
  panelCommissionTransferStatus,
  panelCommissionTransferBusy,
  panelCommissionWithdrawChecking,
  panelCommissionWithdrawMet,
  panelCommissionWithdrawNotMet,
  panelCommissionWithdrawUnverifiable,
  panelCommissionWithdrawForm,
  panelCommissionWithdrawMethodsFailed,
  panelCommissionReviewOwned,
  panelCommissionReviewGone,
  panelInviteCode560,
  panelInviteCode1280,
  panelInviteNoCodePreparing560,
  panelInviteNoCodeFailed1280,
  panelInviteRecords560,
  panelInviteRecordsEmpty560,
  panelShareLink560,
  panelShareNone1280,
  panelShareNone560,
};

// The id that `--page` takes ("profiles-empty"), and back.
QString entryPageId(EntryPage page);

// The row of a fixture's table of cases (each with its `page`) that draws `page`, or null.
template <class Case, std::size_t N>
const Case* entryCaseOf(const Case (&cases)[N], EntryPage page) {
  for (const Case& shown : cases)
    if (shown.page == page) return &shown;
  return nullptr;
}
std::optional<EntryPage> entryPageNamed(const QString& id);
QStringList entryPageIds();

// Pictures pin a family that every test machine has, so that they compare across machines.
inline const QString kScreenshotFontFamily = QStringLiteral("DejaVu Sans");
// The window of the home page; a page alone fills the content area beside the collapsed sidebar.
inline constexpr QSize kHomeSize{1280, 800};
inline constexpr QSize kPageSize{1000, 680};
// The dashboard's narrow list and its tall, wide grid (the page size shows its compact grid).
inline constexpr QSize kDashboardMobileSize{480, 900};
inline constexpr QSize kDashboardStandardSize{1240, 900};
QSize entrySize(EntryPage page);

// The application's container over a fake core: no database, no disk, a manual clock. The
// profile list is the fixture's own; the core answers `proxy.list` and `provider.list` with
// what a family seeds.
class ScreensFixture {
 public:
  // `safeMode`: the application runs as with "--safe-mode".
  explicit ScreensFixture(std::vector<container::Override> extra = {}, bool safeMode = false);
  ~ScreensFixture();
  ScreensFixture(const ScreensFixture&) = delete;
  ScreensFixture& operator=(const ScreensFixture&) = delete;

  container::ProviderContainer& container() { return _state.container(); }
  providers::GlobalState& state() { return _state; }
  core::testing::FakeCoreHandler& core() { return *_core; }
  // The fixture's own database, empty at first, in a folder of its own.
  database::Database& database();
  // Replaces the profile list and, when given, the current profile.
  void setProfiles(List<models::Profile> profiles, std::optional<std::int64_t> currentId = std::nullopt);
  // The IP-quality lookup of the container (results are cached in the fixture's own
  // database); until one is set every lookup fails as if no source answered.
  void setIpQualityLookup(providers::IpQualityLookup lookup);
  // The secure storage of the actions (the WebDAV password), empty at first.
  securestore::MemorySecureStore& secrets();
  // The preferences the actions save the configuration to; none at first.
  void setPreferences(common::Preferences* preferences);
  // The container's clock: timers run when it is advanced.
  korvel::testing::ManualClock& clock();

 private:
  struct Private;
  std::unique_ptr<Private> _d;
  std::shared_ptr<core::testing::FakeCoreHandler> _core;
  providers::GlobalState _state;
};

// The seeds of each page family.
void seedDashboard(ScreensFixture& fixture);
void seedProfiles(ScreensFixture& fixture, bool full);
void seedProxies(ScreensFixture& fixture);
// The proxies page in its tab style, opened on the stored "⚡ Auto" group.
void seedProxiesTabs(ScreensFixture& fixture);
// Makes the build's own name and brand the panel's identity, as the shipped program has them;
// every page's seed does it first.
void useBuildIdentity();
void seedEntryPage(ScreensFixture& fixture, EntryPage page);
// Whether a page's fixture runs in safe mode.
bool entryRunsInSafeMode(EntryPage page);
// The QR code family needs no state: a page of its views.
QWidget* makeQrPage();
// The dashboard's card frame and what it holds, at compact density.
QWidget* makeDashboardPartsPage();
// The dashboard's cards over the fixture: the current outbound (found or failed), the
// takeover and intranet cards; and the cards' painters.
void seedDashboardCards(ScreensFixture& fixture, EntryPage page);
QWidget* makeDashboardCardsPage(ScreensFixture& fixture, EntryPage page);
QWidget* makeDashboardPaintersPage();
// The traffic speed cards at each density over a seeded history; the outbound mode card and
// bars (one right to left) and the fading list.
QWidget* makeDashboardSpeedPage(container::ProviderContainer& container);
QWidget* makeDashboardModePage(container::ProviderContainer& container);

// The record machinery over made-up recent requests: a table filtered by protocol and exit,
// the narrow list of cards, and the table grouped by exit. `recordFixtureConnections` makes
// the requests (the benchmarks share them).
bool isRecordsPage(EntryPage page);
QWidget* makeRecordsPage(container::ProviderContainer& container, EntryPage page);
// The DNS queries page over made-up queries: the table, and the narrow list of cards.
void seedDnsQueries(ScreensFixture& fixture);
QWidget* makeDnsQueriesPage(container::ProviderContainer& container);
// The detail of a failed query with answers.
QWidget* makeDnsQueryDetailPage();
// The grouped page opens its first group; the menu page a row's menu.
// The requests page over the recent requests of the fixture, as a table and as a narrow list.
void seedRequests(ScreensFixture& fixture);
void openRecordsOverlay(EntryPage page, brisel::BriselApp& root);
std::shared_ptr<const std::vector<models::TrackerInfo>> recordFixtureConnections(std::size_t count);
// The detail of a connection that has every field, on a chain of three.
QWidget* makeConnectionDetailPage(container::ProviderContainer& container);

// The service status card at each density, its sheet, the page that manages the services, and
// the dashboard editor with a card lifted half way over the next.
bool isDashboardServicesPage(EntryPage page);
void seedDashboardServices(ScreensFixture& fixture, EntryPage page);
QWidget* makeDashboardServicesPage(ScreensFixture& fixture, EntryPage page);
void openDashboardServicesOverlay(EntryPage page, brisel::BriselApp& root);

// The logs page over made-up lines of every shape.
void seedLogs(ScreensFixture& fixture);

// The connection cards over made-up requests, queries and counters; the memory card at each
// density and its detail sheet, over still figures.
void seedDashboardStats(ScreensFixture& fixture);
QWidget* makeDashboardStatsPage(container::ProviderContainer& container);
QWidget* makeDashboardMemoryPage(container::ProviderContainer& container);
QWidget* makeDashboardMemorySheetPage(container::ProviderContainer& container);

// The profiles card at each density, with a subscription's usage or (on the counts page) a
// local profile's counts; and the profile's detail sheet.
void seedDashboardProfiles(ScreensFixture& fixture, EntryPage page);
QWidget* makeDashboardProfilesPage(container::ProviderContainer& container);
QWidget* makeProfileSheetPage(container::ProviderContainer& container);
// The card counts the days left from now: the current subscription then ends 100 days from
// now, so that the pictures of pages showing the card read the same on any day.
void pinDashboardProfileExpiry(ScreensFixture& fixture);

// The components' pages show a dialog or sheet over a bare page, opened once the root is shown.
bool isComponentsPage(EntryPage page);
void openComponentsOverlay(EntryPage page, brisel::BriselApp& root);
// Opens what the page shows over its root, once the root is shown.
void openEntryOverlay(EntryPage page, brisel::BriselApp& root);

// The shared components' pages.
QWidget* makeSettingsSectionPage();
// The subscription and update-time views as the profile and provider screens hold them.
QWidget* makeSubscriptionViewsPage();
// Sections under a page's bar, padded as settings lists are.
QWidget* makeSettingsSectionBody(std::vector<QWidget*> sections);
// The page scaffold's pages: a page with title, actions and the More menu, its search opening
// (held halfway through the opening) and open, and its sort mode.
bool isScaffoldPage(EntryPage page);
QWidget* makeScaffoldPage();
void openScaffoldOverlay(EntryPage page, brisel::BriselApp& root);
// The form kit's selection sheet over a bare page.
bool isSelectionPage(EntryPage page);
void openSelectionOverlay(EntryPage page, brisel::BriselApp& root);
// The configuration items' page, over seeded settings.
void seedConfigItems(ScreensFixture& fixture);
QWidget* makeConfigItemsPage(container::ProviderContainer& container);
// The form kit's editors: the list editor page (at rest, selecting, sorting), the map entry
// sheet with its message, and the nested form sheet's question on leaving.
bool isFormEditPage(EntryPage page);
QWidget* makeListEditorEntryPage(container::ProviderContainer& container);
void openFormEditOverlay(EntryPage page, brisel::BriselApp& root);

// The code editor's field: gutter, selection, find matches, a folded block, a cut long line
// and, below, a wrapped one.
QWidget* makeCodeFieldPage(bool dark);
// The editor's body over a YAML document with its find bar open: narrow, or wide with the replace row.
QWidget* makeEditorFindPage(container::ProviderContainer& container, bool wide);
// The editor's highlighting in the page's colours: a YAML profile with a folded block and indent
// guides, and a script.
QWidget* makeCodeFoldsPage(container::ProviderContainer& container, bool dark);

// A code editor over a YAML profile with the completion popup open by the caret.
QWidget* makeCompletionPopupPage(bool dark);
// A script's editor offering entry fields inside an object literal.
QWidget* makeScriptCompletionPage(bool dark);
// A configuration's editor offering a key of the dns section, a value of `mode` and a proxy's
// name among a group's members.
QWidget* makeConfigKeyCompletionPage(bool dark);
QWidget* makeConfigValueCompletionPage(bool dark);
QWidget* makeConfigNameCompletionPage(bool dark);

// The editor page over a YAML profile, its title changed so that Save is offered.
QWidget* makeEditorEntryPage(container::ProviderContainer& container);
void openEditorEntryOverlay(brisel::BriselApp& root);

// The panel's invitation cards: statistics, the pending tip, two records, the commission flow,
// the transfer row and a boxed row, in the brand colour.
QWidget* makeInviteCardsPage();

// The panel's notices (the pill and the sheet's page with HTML, Markdown, quotes, code, emoji and
// links), the plan details in both forms with the device help button and the plan notice cards,
// and the device help dialog over the plan details.
QWidget* makePanelNoticesPage();
// `withCards`: the notice cards beside the details.
QWidget* makePanelPlanDetailsPage(bool withCards = true);
void openPanelDeviceHelpOverlay(EntryPage page, brisel::BriselApp& root);
// A tutorial article drawn by the native fallback with the tutorial classes.
QWidget* makePanelTutorialFallbackPage();
// The panel's kit: the page frame with cards, rows, choice tiles, tags and brand buttons; its
// loading, refresh, failure and empty states; the toasts in their five tones; the two plan
// confirmations; and, through the overlay, the confirm dialog and the sheet opener as a dialog
// and as a bottom sheet.
bool isPanelKitPage(EntryPage page);
QWidget* makePanelKitPage(EntryPage page);
QWidget* makePanelAccountFieldsPage(container::ProviderContainer& container);
// The account sheets opened over a panel page: as dialogs at 1280 wide, as bottom sheets at 560.
bool isPanelSignInPage(EntryPage page);
QWidget* makePanelSignInPage(container::ProviderContainer& container, EntryPage page);
// `content` under the panel theme, on the panel's background.
QWidget* makePanelBackground(QWidget* content);
void openPanelKitOverlay(EntryPage page, brisel::BriselApp& root);
// The panel's update dialog in each state (the first two forced and not, before any choice) over
// a panel page, and the home tab's update pill small and large.
bool isPanelUpdatePage(EntryPage page);
QWidget* makePanelUpdatePage(EntryPage page);
void openPanelUpdateOverlay(EntryPage page, brisel::BriselApp& root);
// The existing-order question over a panel page: 440 wide on a desktop window, 303 at a phone's
// width.
bool isPanelOrdersPage(EntryPage page);
QSize panelOrdersPageSize(EntryPage page);
QWidget* makePanelOrdersPage(EntryPage page);
void openPanelOrdersOverlay(EntryPage page, brisel::BriselApp& root);
// The panel's small components: the recovery dialog for a missing runtime and for a slow start
// (through the overlay, over the support row), the share-links card with two and with one
// address, and the home screen's sync notices and speed tiles.
bool isPanelSmallPage(EntryPage page);
QWidget* makePanelSmallPage(EntryPage page);
void openPanelSmallOverlay(EntryPage page, brisel::BriselApp& root);
// The panel's home tab for a guest, a signed-in user disconnected and one connected with both
// plan notices, each at 560, 1280 and 2560 wide; the connect control's five states.
bool isPanelHomePage(EntryPage page);
QSize panelHomePageSize(EntryPage page);
QWidget* makePanelHomePage(EntryPage page);
// The panel's shop tab, 560 and 1280 wide: a guest, a user with a current plan, offline with the
// last prices, with a failed account read, and while the catalog loads.
bool isPanelShopPage(EntryPage page);
QSize panelShopPageSize(EntryPage page);
QWidget* makePanelShopPage(EntryPage page);
// The panel's nodes tab as a guest, syncing, not synced, with the expired and used-up prompts
// and with its groups, at 560 and 1280 wide; a group test held open, and one ended 12 s ago.
bool isPanelNodesPage(EntryPage page);
QSize panelNodesPageSize(EntryPage page);
QWidget* makePanelNodesPage(EntryPage page);
// The account tab's official-site, support and about rows, idle and opening, and the about row
// with and without an update.
bool isPanelRowsPage(EntryPage page);
QWidget* makePanelRowsPage(EntryPage page);
// The panel's account tab, 560 and 1280 wide: a guest, normal, high and expired usage, a
// long-term plan, the skeleton, and the last account with the sync notice.
bool isPanelMinePage(EntryPage page);
// The order payment page, 560 and 1280 wide: methods loaded, loading and failed, processing,
// completed, offline and unconfirmed; the QR dialog and the cancel confirmation over it.
bool isPanelPaymentPage(EntryPage page);
QSize panelPaymentPageSize(EntryPage page);
QWidget* makePanelPaymentPage(EntryPage page);
void openPanelPaymentOverlay(EntryPage page, brisel::BriselApp& root);
QSize panelMinePageSize(EntryPage page);
QWidget* makePanelMinePage(EntryPage page);
// The panel's order list, 560 and 1280 wide: all three groups, the last records after a failed
// refresh, an empty list and a failed read.
bool isPanelOrderListPage(EntryPage page);
QSize panelOrderListPageSize(EntryPage page);
QWidget* makePanelOrderListPage(EntryPage page);
// The panel's tutorials: the list 560 and 1280 wide (loading, loaded, empty, failed, the last list
// after a failed refresh), failed by a time-out and by an expired sign-in, the detail (loading, an
// article, an empty body, the lock notice, a failed read) and the download dialog in each phase.
bool isPanelTutorialPage(EntryPage page);
QSize panelTutorialPageSize(EntryPage page);
QWidget* makePanelTutorialPage(EntryPage page);
void openPanelTutorialOverlay(EntryPage page, brisel::BriselApp& root);
// The traffic reset dialog over the shop: loading, priced, the last quote after a failed re-read,
// an expired plan, a plan without a reset price, and an ended sign-in.
bool isPanelResetPage(EntryPage page);
QSize panelResetPageSize(EntryPage page);
QWidget* makePanelResetPage(EntryPage page);
void openPanelResetOverlay(EntryPage page, brisel::BriselApp& root);
// The plan detail page, 560 and 1280 wide: the periods with their savings and a selection, a
// coupon applied and one refused, a stage of the submission; at 560 a changed sign-in and a
// period no longer offered.
bool isPanelPlanDetailPage(EntryPage page);
QSize panelPlanDetailPageSize(EntryPage page);
QWidget* makePanelPlanDetailPage(EntryPage page);
void openPanelPlanDetailOverlay(EntryPage page, brisel::BriselApp& root);
// The invitation page 560 and 1280 wide, with a code and its share links and without a code
// while the links are prepared or failed; the commission records and their empty state; the
// share page with a link, and without one wide and narrow.
bool isPanelInvitePage(EntryPage page);
QSize panelInvitePageSize(EntryPage page);
QWidget* makePanelInvitePage(EntryPage page);
bool isPanelAboutPage(EntryPage page);
QWidget* makePanelAboutPage(EntryPage page);
void openPanelAboutOverlay(EntryPage page, brisel::BriselApp& root);
// The panel shell's rail with its account chip in each state, the bottom bar with each tab
// selected, the friendly error view and the content header.
bool isPanelShellRailPage(EntryPage page);
QWidget* makePanelShellRailPage(EntryPage page);
// The shell's settings page: the wide shell's tab of an unconfigured build (no crash reports),
// and the page pushed in a narrow window of a build that reports crashes.
bool isPanelShellSettingsPage(EntryPage page);
std::vector<container::Override> panelShellSettingsOverrides(EntryPage page);
QWidget* makePanelShellSettingsPage(container::ProviderContainer& container, EntryPage page);
// The panel shell at a narrow and a wide size, over the tabs' stand-in pages.
bool isPanelShellAppPage(EntryPage page);
QWidget* makePanelShellAppPage(EntryPage page);

// The external providers section, as the profile detail sheet shows it.
QWidget* makeExternalProvidersPage(container::ProviderContainer& container);

// The settings lists: the filters and the scripts, full and empty. Their pages need
// overrides of the fixture (the scripts list stands in for the database).
bool isSettingsListPage(EntryPage page);
std::vector<container::Override> settingsListOverrides(EntryPage page);
void seedSettingsLists(ScreensFixture& fixture, EntryPage page);
QWidget* makeSettingsListPage(container::ProviderContainer& container, EntryPage page);
// What the fixture of a page is built with, beyond its defaults.
std::vector<container::Override> entryOverrides(EntryPage page);
// The icon sets over stored sets (none on the empty page), and the preview of one set.
void seedIconSets(ScreensFixture& fixture, EntryPage page);
QWidget* makeIconSetsPage(container::ProviderContainer& container, EntryPage page);

// The kit root with the application's theme (light or dark, pinned font) around the entry
// page made over `fixture`.
std::unique_ptr<brisel::BriselApp> makeEntryRoot(ScreensFixture& fixture, EntryPage page, bool dark,
                                                 std::optional<QString> fontFamily = kScreenshotFontFamily);

// The proxy groups cards at each density over the proxies fixture's groups, and without groups
// while the core is stopped.
void seedDashboardGroups(ScreensFixture& fixture, EntryPage page);
QWidget* makeDashboardGroupsPage(container::ProviderContainer& container);

// The rule providers page over stored providers of every kind, and without any; the options
// form of a remote provider after a submit under a taken name.
bool isRuleProvidersPage(EntryPage page);
void seedRuleProviders(ScreensFixture& fixture, EntryPage page);
// Stores a rule provider and, with `writtenAgo`, its local file written that long ago.
void storeEntryRuleProvider(ScreensFixture& fixture, const models::ClashProvider& provider,
                            std::optional<std::chrono::minutes> writtenAgo);
QWidget* makeRuleProvidersPage(container::ProviderContainer& container);
void openRuleProvidersOverlay(EntryPage page, brisel::BriselApp& root);

// One entry page shown offscreen at rest at its size, over its own fixture, while it lives;
// with `textScale`, the user's text scale is that and the root draws at it.
class ShownEntryPage {
 public:
  ShownEntryPage(EntryPage page, bool dark, std::optional<double> textScale = std::nullopt);
  ~ShownEntryPage();
  ShownEntryPage(const ShownEntryPage&) = delete;
  ShownEntryPage& operator=(const ShownEntryPage&) = delete;

  brisel::BriselApp& root();
  QImage render() const;

 private:
  struct Private;
  std::unique_ptr<Private> _d;
};

// One entry page, drawn offscreen at rest at its size.
QImage renderEntryPage(EntryPage page, bool dark);
// The pages made from now on show the texts of `localeName` ("ru") and, for Han text, the face
// of its language first; "en" gives back the English texts and the default faces.
void useEntryLocale(const std::string& localeName);
// Runs the event loop for `limitMs`, so that what a page started settles.
void settleEntry(int limitMs);

// The global rules page, with rules or empty, and the rule form showing its error.
void seedAddedRules(ScreensFixture& fixture, EntryPage page);
QWidget* makeRulesEntryPage(container::ProviderContainer& container, EntryPage page);
void openRulesEntryOverlay(EntryPage page, brisel::BriselApp& root);

// The profiles page over a card of each type, one card's menu open: a URL profile's with its
// More submenu, a file profile's, and a custom profile's (its group count known).
bool isProfileMenuPage(EntryPage page);
std::vector<container::Override> profileMenuOverrides();
void seedProfileMenus(ScreensFixture& fixture);
void openProfileMenuOverlay(EntryPage page, brisel::BriselApp& root);
// The edit page of a subscription after a save its new URL refused, and of a file profile, in
// their side sheet over a bare page.
bool isEditProfilePage(EntryPage page);
void seedEditProfile(ScreensFixture& fixture, EntryPage page);
QWidget* makeEditProfileEntryPage(container::ProviderContainer& container);
void openEditProfileOverlay(EntryPage page, brisel::BriselApp& root);
// The extension page of a subscription in standard mode (stale set-up) and script mode, and
// the global rules switched for it.
inline constexpr std::int64_t kExtendEntryProfileId = 801;
bool isExtendPage(EntryPage page);
void seedExtend(ScreensFixture& fixture, EntryPage page);
QWidget* makeExtendPage(container::ProviderContainer& container, EntryPage page);
// The profiles page with its sort sheet open.
void seedProfilesSort(ScreensFixture& fixture, EntryPage page);
void openProfilesSortOverlay(EntryPage page, brisel::BriselApp& root);
// The general settings page with authentication on and the external controller open, tall
// enough for all six sections.
void seedGeneral(ScreensFixture& fixture, EntryPage page);
QWidget* makeGeneralPage(container::ProviderContainer& container);
// A custom profile's NTP page with entries and an issue, and its TUN page before any entry.
void seedOverridePages(ScreensFixture& fixture, EntryPage page);
QWidget* makeOverridePage(container::ProviderContainer& container, EntryPage page);
// The port form in its sheet over a bare page, one clashing pair typed in.
void seedPorts(ScreensFixture& fixture, EntryPage page);
void openPortsOverlay(EntryPage page, brisel::BriselApp& root);
// The network settings page over settings whose outbound interface is custom, so that its
// name row shows.
void seedNetwork(ScreensFixture& fixture);
QWidget* makeNetworkEntryPage(container::ProviderContainer& container);
// A custom profile's sniffer page with entries, and the protocol page of TLS.
bool isSnifferPage(EntryPage page);
void seedSniffer(ScreensFixture& fixture, EntryPage page);
QWidget* makeSnifferPage(container::ProviderContainer& container, EntryPage page);
// The DNS page for all profiles with a few entries, a custom profile's DNS page with entries in
// all four sections and an issue, and that page's quick edit open.
bool isDnsSettingsPage(EntryPage page);
void seedDnsSettings(ScreensFixture& fixture, EntryPage page);
QWidget* makeDnsSettingsPage(container::ProviderContainer& container, EntryPage page);
void openDnsSettingsOverlay(EntryPage page, brisel::BriselApp& root);
// The user-agent page with the defaults, a chosen and a long agent, also in sort mode; and a
// gallery of resource rows: never read, reading, with a chip, synchronising.
bool isUserAgentsPage(EntryPage page);
void seedUserAgents(ScreensFixture& fixture, EntryPage page);
QWidget* makeUserAgentsPage(container::ProviderContainer& container, EntryPage page);
void openUserAgentsOverlay(EntryPage page, brisel::BriselApp& root);
// The font family list over families every test machine has, each name in its own font: the
// picture waits until every label in view has been revealed.
QWidget* makeFontLabelsPage();
void revealFontLabels(EntryPage page);
// The on-demand page: three names (one wrapping) with the permission granted, none with it
// still to be asked, and two of three selected.
bool isOnDemandPage(EntryPage page);
void seedOnDemand(ScreensFixture& fixture, EntryPage page);
QWidget* makeOnDemandEntryPage(container::ProviderContainer& container, EntryPage page);
// The backup page unbound, and bound to a loopback server that answers (the green dot); the
// WebDAV form of a new binding after a submit it refused, and of a binding being edited; the
// restore options dialog.
bool isBackupPage(EntryPage page);
void seedBackup(ScreensFixture& fixture, EntryPage page);
QWidget* makeBackupEntryPage(container::ProviderContainer& container, EntryPage page);
void openBackupOverlay(EntryPage page, brisel::BriselApp& root);
// The resources page: geo files with sizes and ages, an icon set, a rule provider being updated
// and a script; still loading its lists; with automatic updates on; and its geo URL and
// interval dialogs.
bool isResourcesPage(EntryPage page);
std::vector<container::Override> resourcesOverrides(EntryPage page);
void seedResources(ScreensFixture& fixture, EntryPage page);
QWidget* makeResourcesEntryPage(container::ProviderContainer& container);
void openResourcesOverlay(EntryPage page, brisel::BriselApp& root);
// The look settings: the theme page as it opens, scrolled to its choice items and to its lower
// items, and with the bar docked; the text scale item at a custom 115 %; the font family page
// loaded and loading; the language row with its options open. The miniatures draw in the
// picture's brightness.
bool isThemeEntryPage(EntryPage page);
void seedTheme(ScreensFixture& fixture, EntryPage page);
QWidget* makeThemeEntryPage(container::ProviderContainer& container, EntryPage page, bool dark);
void openThemeOverlay(EntryPage page, brisel::BriselApp& root);
// The theme colour section over a fresh configuration and with a colour of the user's own
// chosen; the custom colour sheet opened from it; the palette in spectrum and slider mode.
bool isThemeColorPage(EntryPage page);
void seedThemeColor(ScreensFixture& fixture, EntryPage page);
QWidget* makeThemeColorPage(container::ProviderContainer& container, EntryPage page);
void openThemeColorOverlay(EntryPage page, brisel::BriselApp& root);
// The theme page's live preview with a floating bar, a docked bar and a glass bar; caught
// halfway through a fade and a slide between pages; and a choice group of the theme modes.
bool isThemePreviewPage(EntryPage page);
void seedThemePreview(ScreensFixture& fixture, EntryPage page);
QWidget* makeThemePreviewEntryPage(container::ProviderContainer& container, EntryPage page, bool dark);
// The disclaimer's reading page, its consent page (wide, and in the mobile view mode) and the
// restatement dialog over it with the first words typed, then a wrong character after them.
bool isDisclaimerPage(EntryPage page);
QWidget* makeDisclaimerEntryPage(container::ProviderContainer& container, EntryPage page);
void openDisclaimerOverlay(EntryPage page, brisel::BriselApp& root);
// The update's card downloading (size known, unknown) and ready; the wide dashboard with the
// page-bar button downloading and ready; the narrow one with the card above the others; the
// offer of a release.
bool isUpdatePage(EntryPage page);
void seedUpdate(ScreensFixture& fixture, EntryPage page);
QWidget* makeUpdateStatusPage(container::ProviderContainer& container);
void openUpdateOverlay(EntryPage page, brisel::BriselApp& root);
// The hotkey page with TUN's binding refused by the system; the recorder over it with a
// combination pressed; and the recorder naming the action that already has the combination.
bool isHotKeysPage(EntryPage page);
void seedHotKeys(ScreensFixture& fixture, EntryPage page);
QWidget* makeHotKeysEntryPage(container::ProviderContainer& container);
void openHotKeysOverlay(EntryPage page, brisel::BriselApp& root);
// The settings hub with developer mode on, and the advanced configuration page.
void seedTools(ScreensFixture& fixture, EntryPage page);
QWidget* makeToolsEntryPage(container::ProviderContainer& container, EntryPage page);
// The About page of version 1.4.0, at rest and while a check runs; the developer page of a
// development build with developer mode on.
bool isAboutPage(EntryPage page);
void seedAbout(ScreensFixture& fixture, EntryPage page);
QWidget* makeAboutEntryPage(container::ProviderContainer& container, EntryPage page);
// The custom proxy editor in its sheet: a new proxy, a stored vmess proxy over WebSocket, an
// easytier proxy, and the add-setting sheet over the vmess proxy.
bool isCustomProxyPage(EntryPage page);
void seedCustomProxy(ScreensFixture& fixture, EntryPage page);
QWidget* makeCustomProxyEntryPage(container::ProviderContainer& container, EntryPage page);
void openCustomProxyOverlay(EntryPage page, brisel::BriselApp& root);
// The custom proxy editor's ALPN list page and HTTP headers page over a vmess proxy; its
// share-link quick edit with the proxy's link, and refusing two links.
// The custom proxies page with a search typed, and its quick edit of the list as share links.
bool isCustomProxiesPage(EntryPage page);
void seedCustomProxies(ScreensFixture& fixture, EntryPage page);
QWidget* makeCustomProxiesEntryPage(container::ProviderContainer& container);
void openCustomProxiesOverlay(EntryPage page, brisel::BriselApp& root);
bool isCustomProxyPagesPage(EntryPage page);
std::vector<container::Override> customProxyPagesOverrides(EntryPage page);
QWidget* makeCustomProxyPagesEntryPage(container::ProviderContainer& container, EntryPage page);
void openCustomProxyPagesOverlay(EntryPage page, brisel::BriselApp& root);
// The external resources of a custom profile: proxy providers and rule sets, one of each
// marked unknown, one rule set never fetched.
void seedCustomProviders(ScreensFixture& fixture, EntryPage page);
// A profile of that id, label and type; a selector group of a profile using `use` as its proxy
// providers.
models::Profile entryProfileOf(std::int64_t id, const std::string& label, models::ProfileType type);
models::ProxyGroup entryUsingGroup(std::int64_t profileId, std::int64_t id, const std::string& name,
                                   std::vector<std::string> use);
QWidget* makeCustomProvidersEntryPage(container::ProviderContainer& container);
// The dialer page of a custom profile, one row marked for a missing target; and the dialer
// choice of one proxy over it.
// The hub of a custom profile with its counts and issue marks, and its "More" page.
bool isCustomProfilePage(EntryPage page);
void seedCustomProfile(ScreensFixture& fixture, EntryPage page);
QWidget* makeCustomProfileEntryPage(container::ProviderContainer& container, EntryPage page);
bool isCustomDialersPage(EntryPage page);
void seedCustomDialers(ScreensFixture& fixture, EntryPage page);
QWidget* makeCustomDialersEntryPage(container::ProviderContainer& container);
void openCustomDialersOverlay(EntryPage page, brisel::BriselApp& root);
// The rules of a custom profile, one flagged for a missing target; and that rule's editor in
// its sheet over them. The benchmark gives the same profile rules of its own.
inline constexpr std::int64_t kCustomRulesEntryProfile = 1161;
bool isCustomRulesPage(EntryPage page);
void seedCustomRules(ScreensFixture& fixture, EntryPage page);
QWidget* makeCustomRulesEntryPage(container::ProviderContainer& container);
void openCustomRulesOverlay(EntryPage page, brisel::BriselApp& root);
// A group's members in its sheet, one marked for a deleted proxy; and the member picker over
// them, its strategies unfolded and one picked.
bool isCustomMembersPage(EntryPage page);
void seedCustomMembers(ScreensFixture& fixture, EntryPage page);
QWidget* makeCustomMembersEntryPage(container::ProviderContainer& container, EntryPage page);
void openCustomMembersOverlay(EntryPage page, brisel::BriselApp& root);
// The Options section of a load-balance group in its sheet, and the options page of a proxy
// provider in its sheet.
bool isCustomOptionsPage(EntryPage page);
QWidget* makeCustomOptionsEntryPage(container::ProviderContainer& container, EntryPage page);
void openCustomOptionsOverlay(EntryPage page, brisel::BriselApp& root);
// The editor of a proxy group in its sheet, its issue banner showing.
bool isCustomGroupEditorPage(EntryPage page);
void seedCustomGroupEditor(ScreensFixture& fixture, EntryPage page);
QWidget* makeCustomGroupEditorEntryPage(container::ProviderContainer& container, EntryPage page);
void openCustomGroupEditorOverlay(EntryPage page, brisel::BriselApp& root);
// The proxy groups section of a custom profile.
bool isCustomGroupsPage(EntryPage page);
void seedCustomGroups(ScreensFixture& fixture, EntryPage page);
QWidget* makeCustomGroupsEntryPage(container::ProviderContainer& container, EntryPage page);
void openCustomGroupsOverlay(EntryPage page, brisel::BriselApp& root);
// The icon picker of a group: its tabs, and a search over all icons.
bool isIconPickerPage(EntryPage page);
void seedIconPicker(ScreensFixture& fixture, EntryPage page);
QWidget* makeIconPickerEntryPage(container::ProviderContainer& container, EntryPage page);
void openIconPickerOverlay(EntryPage page, brisel::BriselApp& root);
// The editor of a stored traffic-inspection module, and the module's ignored lines in their
// sheet over it.
bool isMitmPage(EntryPage page);
bool isMitmBodyPage(EntryPage page);
QWidget* makeMitmBodyEntryPage(container::ProviderContainer& container, EntryPage page);
void seedMitm(ScreensFixture& fixture, EntryPage page);
QWidget* makeMitmEntryPage(container::ProviderContainer& container);
void openMitmOverlay(EntryPage page, brisel::BriselApp& root);
// An inspected connection's recorded exchanges, and the page of one exchange on each tab.
bool isMitmExchangesPage(EntryPage page);
void seedMitmExchanges(ScreensFixture& fixture, EntryPage page);
QWidget* makeMitmExchangesEntryPage(container::ProviderContainer& container, EntryPage page);
void openMitmExchangesOverlay(EntryPage page, brisel::BriselApp& root);
// The IP-quality sheet of an address: a risky result with every flag, and a lookup in which
// no source answered.
bool isIpQualityPage(EntryPage page);
void seedIpQuality(ScreensFixture& fixture, EntryPage page);
QWidget* makeIpQualityEntryPage(container::ProviderContainer& container);
// False while the sheet's lookup, which reads and writes the database on its worker, is still
// under way; true for other pages.
bool ipQualityEntrySettled(EntryPage page, container::ProviderContainer& container);
// The invitation page's money dialogs: the transfer (its form, a status line, busy), the
// withdrawal (checking, both conditions met, not met, unverifiable, the form, the methods
// failed) and the pending review (owned with a result, of a login that is gone).
bool isPanelCommissionPage(EntryPage page);
QSize panelCommissionPageSize(EntryPage page);
QWidget* makePanelCommissionPage(EntryPage page);
void openPanelCommissionOverlay(EntryPage page, brisel::BriselApp& root);

}  // namespace korvel::screens::entry
