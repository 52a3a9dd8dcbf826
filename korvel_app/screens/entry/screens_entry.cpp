#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/records/requests/requests_view.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QLocale>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

#include "brisel_ui/app/app.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/routes/navigator_key.h"
#include "brisel_ui/status/null_status.h"
#include "brisel_ui/testing/screenshot.h"
#include "brisel_ui/theme/theme_data.h"
#include "korvel_app/l10n/app_ui_localizations.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/manager/window_header.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/theme_state.h"
#include "korvel_app/screens/dashboard/dashboard_view.h"
#include "korvel_app/screens/home/home_page.h"
#include "korvel_app/screens/profiles/profiles_view.h"
#include "korvel_app/screens/proxies/proxies_view.h"
#include "korvel_app/screens/records/logs/logs_view.h"
#include "korvel_app/shell/app_env_manager.h"
#include "korvel_app/shell/emoji_pattern.h"
#include "korvel_app/shell/theme_building.h"
#include "korvel_app/startup/xboard_config.h"
#include "platform/async/microtask.h"
#include "platform/channels/method_channel.h"
#include "window/desktop_window.h"

namespace korvel::screens::entry {

namespace {

struct EntryRow {
  EntryPage page;
  const char* id;
};

constexpr EntryRow kRows[] = {{EntryPage::home, "home"},
                              {EntryPage::profilesEmpty, "profiles-empty"},
                              {EntryPage::profiles, "profiles"},
                              {EntryPage::dashboard, "dashboard"},
                              {EntryPage::proxies, "proxies"},
                              {EntryPage::alert, "alert"},
                              {EntryPage::alertActions, "alert-actions"},
                              {EntryPage::urlDialog, "url-dialog"},
                              {EntryPage::failureSheet, "failure-sheet"},
                              {EntryPage::qrDialog, "qr-dialog"},
                              {EntryPage::qr, "qr"},
                              {EntryPage::settingsSection, "settings-section"},
                              {EntryPage::subscriptionViews, "subscription-views"},
                              {EntryPage::safeMode, "safe-mode"},
                              {EntryPage::scaffold, "scaffold"},
                              {EntryPage::scaffoldSearchHalf, "scaffold-search-half"},
                              {EntryPage::scaffoldSearch, "scaffold-search"},
                              {EntryPage::scaffoldSort, "scaffold-sort"},
                              {EntryPage::selectionSheet, "selection-sheet"},
                              {EntryPage::configItems, "config-items"},
                              {EntryPage::listEditor, "list-editor"},
                              {EntryPage::listEditorSelecting, "list-editor-selecting"},
                              {EntryPage::listEditorSorting, "list-editor-sorting"},
                              {EntryPage::mapEntrySheet, "map-entry-sheet"},
                              {EntryPage::nestedFormSave, "nested-form-save"},
                              {EntryPage::dashboardMobile, "dashboard-mobile"},
                              {EntryPage::windowHeader, "window-header"},
                              {EntryPage::dashboardStandard, "dashboard-standard"},
                              {EntryPage::dashboardParts, "dashboard-parts"},
                              {EntryPage::dashboardOutbound, "dashboard-outbound"},
                              {EntryPage::dashboardOutboundFailed, "dashboard-outbound-failed"},
                              {EntryPage::dashboardTakeover, "dashboard-takeover"},
                              {EntryPage::dashboardPainters, "dashboard-painters"},

                              {EntryPage::dashboardSpeed, "dashboard-speed"},
                              {EntryPage::dashboardMode, "dashboard-mode"},
                              {EntryPage::recordsTable, "records-table"},
                              {EntryPage::recordsFeed, "records-feed"},
                              {EntryPage::recordsGrouped, "records-grouped"},
                              {EntryPage::recordsMenu, "records-menu"},
                              {EntryPage::requests, "requests"},
                              {EntryPage::requestsMobile, "requests-mobile"},
                              {EntryPage::dnsQueries, "dns-queries"},
                              {EntryPage::dnsQueriesList, "dns-queries-list"},
                              {EntryPage::dnsQueryDetail, "dns-query-detail"},
                              {EntryPage::logs, "logs"},
                              {EntryPage::connectionDetail, "connection-detail"},
                              {EntryPage::dashboardStats, "dashboard-stats"},
                              {EntryPage::dashboardMemory, "dashboard-memory"},
                              {EntryPage::dashboardMemorySheet, "dashboard-memory-sheet"},
                              {EntryPage::dashboardServices, "dashboard-services"},
                              {EntryPage::serviceSheet, "service-sheet"},
                              {EntryPage::serviceManage, "service-manage"},
                              {EntryPage::dashboardEditor, "dashboard-editor"},
                              {EntryPage::codeField, "code-field"},
                              {EntryPage::editorFind, "editor-find"},
                              {EntryPage::editorFindWide, "editor-find-wide"},
                              {EntryPage::completionPopup, "completion-popup"},
                              {EntryPage::codeFolds, "code-folds"},
                              {EntryPage::editorPage, "editor-page"},
                              {EntryPage::editorScriptCompletion, "editor-script-completion"},
                              {EntryPage::editorConfigKeyCompletion, "editor-config-key-completion"},
                              {EntryPage::editorConfigValueCompletion, "editor-config-value-completion"},
                              {EntryPage::editorConfigNameCompletion, "editor-config-name-completion"},
                              {EntryPage::dashboardProxyGroups, "dashboard-proxy-groups"},
                              {EntryPage::dashboardProxyGroupsEmpty, "dashboard-proxy-groups-empty"},
                              {EntryPage::dashboardProfiles, "dashboard-profiles"},
                              {EntryPage::dashboardProfilesCounts, "dashboard-profiles-counts"},
                              {EntryPage::profileSheet, "profile-sheet"},
                              {EntryPage::inviteCards, "invite-cards"},
                              {EntryPage::panelNotices, "panel-notices"},
                              {EntryPage::panelPlanDetails, "panel-plan-details"},
                              {EntryPage::panelDeviceHelp, "panel-device-help"},
                              {EntryPage::panelTutorialFallback, "panel-tutorial-fallback"},
                              {EntryPage::panelKit, "panel-kit"},
                              {EntryPage::panelStates, "panel-states"},
                              {EntryPage::panelToasts, "panel-toasts"},
                              {EntryPage::panelRefreshToasts, "panel-refresh-toasts"},
                              {EntryPage::panelConfirm, "panel-confirm"},
                              {EntryPage::panelPlanConfirm, "panel-plan-confirm"},
                              {EntryPage::panelSupportRow, "panel-support-row"},
                              {EntryPage::panelRecoveryRuntime, "panel-recovery-runtime"},
                              {EntryPage::panelRecoveryNetwork, "panel-recovery-network"},
                              {EntryPage::panelShareLinks, "panel-share-links"},
                              {EntryPage::panelHomeCards, "panel-home-cards"},
                              {EntryPage::panelConfirmKinds, "panel-confirm-kinds"},
                              {EntryPage::panelAuthSheets, "panel-auth-sheets"},
                              {EntryPage::panelAccountFields, "panel-account-fields"},
                              {EntryPage::panelSignInLogin, "panel-signin-login"},
                              {EntryPage::panelSignInChecking, "panel-signin-checking"},
                              {EntryPage::panelSignInFound, "panel-signin-found"},
                              {EntryPage::panelSignInRegister, "panel-signin-register"},
                              {EntryPage::panelSignInReset, "panel-signin-reset"},
                              {EntryPage::panelSignInLoginSheet, "panel-signin-login-sheet"},
                              {EntryPage::panelSignInRegisterSheet, "panel-signin-register-sheet"},
                              {EntryPage::panelSignInResetSheet, "panel-signin-reset-sheet"},
                              {EntryPage::panelSheetDialog, "panel-sheet-dialog"},
                              {EntryPage::panelSheetBottom, "panel-sheet-bottom"},
                              {EntryPage::panelAbout, "panel-about"},
                              {EntryPage::panelWelcome, "panel-welcome"},
                              {EntryPage::panelTerms, "panel-terms"},
                              {EntryPage::panelPrivacy, "panel-privacy"},
                              {EntryPage::panelDisclaimer, "panel-disclaimer"},
                              {EntryPage::panelSettingsEmbedded, "panel-settings-embedded"},
                              {EntryPage::panelSettingsPushed, "panel-settings-pushed"},
                              {EntryPage::proxiesTabs, "proxies-tabs"},
                              {EntryPage::externalProviders, "external-providers"},
                              {EntryPage::addedRules, "added-rules"},
                              {EntryPage::addedRulesEmpty, "added-rules-empty"},
                              {EntryPage::ruleFormError, "rule-form-error"},
                              {EntryPage::iconSets, "icon-sets"},
                              {EntryPage::iconSetsEmpty, "icon-sets-empty"},
                              {EntryPage::iconSetPreview, "icon-set-preview"},
                              {EntryPage::ruleProviders, "rule-providers"},
                              {EntryPage::ruleProvidersEmpty, "rule-providers-empty"},
                              {EntryPage::ruleProviderForm, "rule-provider-form"},
                              {EntryPage::filters, "filters"},
                              {EntryPage::filtersEmpty, "filters-empty"},
                              {EntryPage::scripts, "scripts"},
                              {EntryPage::scriptsEmpty, "scripts-empty"},
                              {EntryPage::profileMenuUrl, "profile-menu-url"},
                              {EntryPage::profileMenuFile, "profile-menu-file"},
                              {EntryPage::profileMenuCustom, "profile-menu-custom"},
                              {EntryPage::editProfileError, "edit-profile-error"},
                              {EntryPage::editProfileFile, "edit-profile-file"},
                              {EntryPage::extendStandard, "extend-standard"},
                              {EntryPage::extendScript, "extend-script"},
                              {EntryPage::extendGlobalRules, "extend-global-rules"},
                              {EntryPage::profilesSort, "profiles-sort"},
                              {EntryPage::ports, "ports"},
                              {EntryPage::general, "general"},
                              {EntryPage::ntpProfile, "ntp"},
                              {EntryPage::tunProfile, "tun-profile"},
                              {EntryPage::sniffer, "sniffer"},
                              {EntryPage::snifferProtocol, "sniffer-protocol"},
                              {EntryPage::network, "network"},
                              {EntryPage::dnsSettings, "dns-settings"},
                              {EntryPage::dnsProfile, "dns-profile"},
                              {EntryPage::dnsQuickEdit, "dns-quick-edit"},
                              {EntryPage::userAgents, "user-agents"},
                              {EntryPage::userAgentsSort, "user-agents-sort"},
                              {EntryPage::resourceItems, "resource-items"},
                              {EntryPage::fontLabels, "font-labels"},
                              {EntryPage::onDemand, "on-demand"},
                              {EntryPage::onDemandEmpty, "on-demand-empty"},
                              {EntryPage::onDemandSelection, "on-demand-selection"},
                              {EntryPage::backupUnbound, "backup-unbound"},
                              {EntryPage::backupBound, "backup-bound"},
                              {EntryPage::webdavForm, "webdav-form"},
                              {EntryPage::webdavFormEdit, "webdav-form-edit"},
                              {EntryPage::restoreOptions, "restore-options"},
                              {EntryPage::resources, "resources"},
                              {EntryPage::resourcesLoading, "resources-loading"},
                              {EntryPage::resourcesAutoUpdate, "resources-auto-update"},
                              {EntryPage::geoUrlDialog, "geo-url-dialog"},
                              {EntryPage::updateIntervalDialog, "update-interval-dialog"},
                              {EntryPage::theme, "theme"},
                              {EntryPage::themeItems, "theme-items"},
                              {EntryPage::themeLower, "theme-lower"},
                              {EntryPage::themeDocked, "theme-docked"},
                              {EntryPage::textScaleCustom, "text-scale-custom"},
                              {EntryPage::fontFamily, "font-family"},
                              {EntryPage::fontFamilyLoading, "font-family-loading"},
                              {EntryPage::language, "language"},
                              {EntryPage::themeColor, "theme-color"},
                              {EntryPage::themeColorCustom, "theme-color-custom"},
                              {EntryPage::colorSheet, "color-sheet"},
                              {EntryPage::paletteSpectrum, "palette-spectrum"},
                              {EntryPage::paletteSliders, "palette-sliders"},
                              {EntryPage::themePreview, "theme-preview"},
                              {EntryPage::themePreviewDocked, "theme-preview-docked"},
                              {EntryPage::themePreviewGlass, "theme-preview-glass"},
                              {EntryPage::themePreviewFade, "theme-preview-fade"},
                              {EntryPage::themePreviewSlide, "theme-preview-slide"},
                              {EntryPage::previewChoices, "preview-choices"},
                              {EntryPage::disclaimer, "disclaimer"},
                              {EntryPage::disclaimerConsent, "disclaimer-consent"},
                              {EntryPage::disclaimerConsentMobile, "disclaimer-consent-mobile"},
                              {EntryPage::disclaimerRestate, "disclaimer-restate"},
                              {EntryPage::disclaimerRestateMismatch, "disclaimer-restate-mismatch"},
                              {EntryPage::updateStatus, "update-status"},
                              {EntryPage::dashboardUpdate, "dashboard-update"},
                              {EntryPage::dashboardUpdateReady, "dashboard-update-ready"},
                              {EntryPage::dashboardUpdateMobile, "dashboard-update-mobile"},
                              {EntryPage::updateOffer, "update-offer"},
                              {EntryPage::hotKeys, "hot-keys"},
                              {EntryPage::hotKeyRecorder, "hot-key-recorder"},
                              {EntryPage::hotKeyConflict, "hot-key-conflict"},
                              {EntryPage::tools, "tools"},
                              {EntryPage::advancedConfig, "advanced-config"},
                              {EntryPage::about, "about"},
                              {EntryPage::aboutChecking, "about-checking"},
                              {EntryPage::developer, "developer"},
                              {EntryPage::customProxyNew, "custom-proxy-new"},
                              {EntryPage::customProxyVmess, "custom-proxy-vmess"},
                              {EntryPage::customProxyEasytier, "custom-proxy-easytier"},
                              {EntryPage::customProxyAddSetting, "custom-proxy-add-setting"},
                              {EntryPage::customProxyCipher, "custom-proxy-cipher"},
                              {EntryPage::customProxyValues, "custom-proxy-values"},
                              {EntryPage::customProxyEntries, "custom-proxy-entries"},
                              {EntryPage::customProxyShareLink, "custom-proxy-share-link"},
                              {EntryPage::customProxyShareLinkError, "custom-proxy-share-link-error"},
                              {EntryPage::customProfile, "custom-profile"},
                              {EntryPage::customProfileMore, "custom-profile-more"},
                              {EntryPage::customProviders, "custom-providers"},
                              {EntryPage::customDialers, "custom-dialers"},
                              {EntryPage::customDialersSheet, "custom-dialers-sheet"},
                              {EntryPage::customRules, "custom-rules"},
                              {EntryPage::customRuleEditor, "custom-rule-editor"},
                              {EntryPage::customMembers, "custom-members"},
                              {EntryPage::customMemberPicker, "custom-member-picker"},
                              {EntryPage::customGroupOptions, "custom-group-options"},
                              {EntryPage::customProviderOptions, "custom-provider-options"},
                              {EntryPage::customProxies, "custom-proxies"},
                              {EntryPage::customProxiesQuickEdit, "custom-proxies-quick-edit"},
                              {EntryPage::customProxiesEmpty, "custom-proxies-empty"},
                              {EntryPage::customGroupEditor, "custom-group-editor"},
                              {EntryPage::customGroups, "custom-groups"},
                              {EntryPage::iconPicker, "icon-picker"},
                              {EntryPage::iconPickerSearch, "icon-picker-search"},
                              {EntryPage::mitmModuleEditor, "mitm-module-editor"},
                              {EntryPage::mitmModuleSkips, "mitm-module-skips"},
                              {EntryPage::mitmExchanges, "mitm-exchanges"},
                              {EntryPage::mitmExchangeOverview, "mitm-exchange-overview"},
                              {EntryPage::mitmExchangeRequest, "mitm-exchange-request"},
                              {EntryPage::mitmExchangeResponse, "mitm-exchange-response"},
                              {EntryPage::mitmBodySections, "mitm-body-sections"},
                              {EntryPage::mitmHexPage, "mitm-hex-page"},
                              {EntryPage::ipQualitySheet, "ip-quality-sheet"},
                              {EntryPage::ipQualitySheetFailed, "ip-quality-sheet-failed"},
                              {EntryPage::mitmExchangeMenu, "mitm-exchange-menu"},
                              {EntryPage::customProxiesDrag, "custom-proxies-drag"},
                              {EntryPage::panelUpdate, "panel-update"},
                              {EntryPage::panelUpdateForced, "panel-update-forced"},
                              {EntryPage::panelUpdateSelecting, "panel-update-selecting"},
                              {EntryPage::panelUpdateFailed, "panel-update-failed"},
                              {EntryPage::panelUpdateBrowser, "panel-update-browser"},
                              {EntryPage::panelUpdatePill, "panel-update-pill"},
                              {EntryPage::panelOrderConflictWide, "panel-order-conflict-440"},
                              {EntryPage::panelOrderConflictNarrow, "panel-order-conflict-303"},
                              {EntryPage::panelShellRail, "panel-shell-rail"},
                              {EntryPage::panelShellBar, "panel-shell-bar"},
                              {EntryPage::panelShellFallback, "panel-shell-fallback"},
                              {EntryPage::panelShellHeader, "panel-shell-header"},
                              {EntryPage::panelHomeGuest560, "panel-home-guest-560"},
                              {EntryPage::panelHomeGuest1280, "panel-home-guest-1280"},
                              {EntryPage::panelHomeGuest2560, "panel-home-guest-2560"},
                              {EntryPage::panelHomeDisconnected560, "panel-home-disconnected-560"},
                              {EntryPage::panelHomeDisconnected1280, "panel-home-disconnected-1280"},
                              {EntryPage::panelHomeDisconnected2560, "panel-home-disconnected-2560"},
                              {EntryPage::panelHomeConnected560, "panel-home-connected-560"},
                              {EntryPage::panelHomeConnected1280, "panel-home-connected-1280"},
                              {EntryPage::panelHomeConnected2560, "panel-home-connected-2560"},
                              {EntryPage::panelHomeOrbStates, "panel-home-orb-states"},
                              {EntryPage::panelNodesGuest560, "panel-nodes-guest-560"},
                              {EntryPage::panelNodesGuest1280, "panel-nodes-guest-1280"},
                              {EntryPage::panelNodesSyncing560, "panel-nodes-syncing-560"},
                              {EntryPage::panelNodesSyncing1280, "panel-nodes-syncing-1280"},
                              {EntryPage::panelNodesNotSynced560, "panel-nodes-not-synced-560"},
                              {EntryPage::panelNodesNotSynced1280, "panel-nodes-not-synced-1280"},
                              {EntryPage::panelNodesExpired560, "panel-nodes-expired-560"},
                              {EntryPage::panelNodesExpired1280, "panel-nodes-expired-1280"},
                              {EntryPage::panelNodesExhausted560, "panel-nodes-exhausted-560"},
                              {EntryPage::panelNodesExhausted1280, "panel-nodes-exhausted-1280"},
                              {EntryPage::panelNodesGroups560, "panel-nodes-groups-560"},
                              {EntryPage::panelNodesGroups1280, "panel-nodes-groups-1280"},
                              {EntryPage::panelNodesTesting1280, "panel-nodes-testing-1280"},
                              {EntryPage::panelNodesCooling560, "panel-nodes-cooling-560"},
                              {EntryPage::panelShellNarrow, "panel-shell-narrow"},
                              {EntryPage::panelShellWide, "panel-shell-wide"},
                              {EntryPage::panelShopGuest560, "panel-shop-guest-560"},
                              {EntryPage::panelShopGuest1280, "panel-shop-guest-1280"},
                              {EntryPage::panelShopCurrent560, "panel-shop-current-560"},
                              {EntryPage::panelShopCurrent1280, "panel-shop-current-1280"},
                              {EntryPage::panelShopOffline560, "panel-shop-offline-560"},
                              {EntryPage::panelShopOffline1280, "panel-shop-offline-1280"},
                              {EntryPage::panelShopFailed560, "panel-shop-failed-560"},
                              {EntryPage::panelShopFailed1280, "panel-shop-failed-1280"},
                              {EntryPage::panelShopSkeleton560, "panel-shop-skeleton-560"},
                              {EntryPage::panelShopSkeleton1280, "panel-shop-skeleton-1280"},
                              {EntryPage::panelMineRows, "panel-mine-rows"},
                              {EntryPage::panelMineGuest560, "panel-mine-guest-560"},
                              {EntryPage::panelMineGuest1280, "panel-mine-guest-1280"},
                              {EntryPage::panelMineNormal560, "panel-mine-normal-560"},
                              {EntryPage::panelMineNormal1280, "panel-mine-normal-1280"},
                              {EntryPage::panelMineHigh560, "panel-mine-high-560"},
                              {EntryPage::panelMineHigh1280, "panel-mine-high-1280"},
                              {EntryPage::panelMineExpired560, "panel-mine-expired-560"},
                              {EntryPage::panelMineExpired1280, "panel-mine-expired-1280"},
                              {EntryPage::panelMineLongTerm560, "panel-mine-long-term-560"},
                              {EntryPage::panelMineLongTerm1280, "panel-mine-long-term-1280"},
                              {EntryPage::panelMineSkeleton560, "panel-mine-skeleton-560"},
                              {EntryPage::panelMineSkeleton1280, "panel-mine-skeleton-1280"},
                              {EntryPage::panelMineStale560, "panel-mine-stale-560"},
                              {EntryPage::panelMineStale1280, "panel-mine-stale-1280"},
                              {EntryPage::panelPaymentLoaded560, "panel-payment-loaded-560"},
                              {EntryPage::panelPaymentLoaded1280, "panel-payment-loaded-1280"},
                              {EntryPage::panelPaymentLoading560, "panel-payment-loading-560"},
                              {EntryPage::panelPaymentLoading1280, "panel-payment-loading-1280"},
                              {EntryPage::panelPaymentFailed560, "panel-payment-failed-560"},
                              {EntryPage::panelPaymentFailed1280, "panel-payment-failed-1280"},
                              {EntryPage::panelPaymentProcessing560, "panel-payment-processing-560"},
                              {EntryPage::panelPaymentProcessing1280, "panel-payment-processing-1280"},
                              {EntryPage::panelPaymentCompleted560, "panel-payment-completed-560"},
                              {EntryPage::panelPaymentCompleted1280, "panel-payment-completed-1280"},
                              {EntryPage::panelPaymentOffline560, "panel-payment-offline-560"},
                              {EntryPage::panelPaymentOffline1280, "panel-payment-offline-1280"},
                              {EntryPage::panelPaymentUnconfirmed560, "panel-payment-unconfirmed-560"},
                              {EntryPage::panelPaymentUnconfirmed1280, "panel-payment-unconfirmed-1280"},
                              {EntryPage::panelPaymentQr, "panel-payment-qr"},
                              {EntryPage::panelPaymentCancel, "panel-payment-cancel"},
                              {EntryPage::panelOrderListGroups560, "panel-order-list-groups-560"},
                              {EntryPage::panelOrderListGroups1280, "panel-order-list-groups-1280"},
                              {EntryPage::panelOrderListStale560, "panel-order-list-stale-560"},
                              {EntryPage::panelOrderListStale1280, "panel-order-list-stale-1280"},
                              {EntryPage::panelOrderListEmpty560, "panel-order-list-empty-560"},
                              {EntryPage::panelOrderListEmpty1280, "panel-order-list-empty-1280"},
                              {EntryPage::panelOrderListFailed560, "panel-order-list-failed-560"},
                              {EntryPage::panelOrderListFailed1280, "panel-order-list-failed-1280"},
                              {EntryPage::panelTutorialListLoading560, "panel-tutorial-list-loading-560"},
                              {EntryPage::panelTutorialListLoading1280, "panel-tutorial-list-loading-1280"},
                              {EntryPage::panelTutorialListLoaded560, "panel-tutorial-list-loaded-560"},
                              {EntryPage::panelTutorialListLoaded1280, "panel-tutorial-list-loaded-1280"},
                              {EntryPage::panelTutorialListEmpty560, "panel-tutorial-list-empty-560"},
                              {EntryPage::panelTutorialListEmpty1280, "panel-tutorial-list-empty-1280"},
                              {EntryPage::panelTutorialListFailed560, "panel-tutorial-list-failed-560"},
                              {EntryPage::panelTutorialListFailed1280, "panel-tutorial-list-failed-1280"},
                              {EntryPage::panelTutorialListTimeout560, "panel-tutorial-list-timeout-560"},
                              {EntryPage::panelTutorialListExpired560, "panel-tutorial-list-expired-560"},
                              {EntryPage::panelTutorialListStale560, "panel-tutorial-list-stale-560"},
                              {EntryPage::panelTutorialListStale1280, "panel-tutorial-list-stale-1280"},
                              {EntryPage::panelTutorialDetailArticle, "panel-tutorial-detail-article"},
                              {EntryPage::panelTutorialDetailLocked, "panel-tutorial-detail-locked"},
                              {EntryPage::panelTutorialDetailFailed, "panel-tutorial-detail-failed"},
                              {EntryPage::panelTutorialDetailLoading, "panel-tutorial-detail-loading"},
                              {EntryPage::panelTutorialDetailEmpty, "panel-tutorial-detail-empty"},
                              {EntryPage::panelTutorialDownloadFetching, "panel-tutorial-download-fetching"},
                              {EntryPage::panelTutorialDownloadChecking, "panel-tutorial-download-checking"},
                              {EntryPage::panelTutorialDownloadUnavailable, "panel-tutorial-download-unavailable"},
                              {EntryPage::panelTutorialDownloadFailed, "panel-tutorial-download-failed"},
                              {EntryPage::panelTutorialDownloadManual, "panel-tutorial-download-manual"},
                              {EntryPage::panelTutorialDownloadOpened, "panel-tutorial-download-opened"},
                              {EntryPage::panelResetLoading, "panel-reset-loading"},
                              {EntryPage::panelResetPriced, "panel-reset-priced"},
                              {EntryPage::panelResetLastQuote, "panel-reset-last-quote"},
                              {EntryPage::panelResetExpired, "panel-reset-expired"},
                              {EntryPage::panelResetUnsupported, "panel-reset-unsupported"},
                              {EntryPage::panelResetInert, "panel-reset-inert"},
                              {EntryPage::panelPlanDetailCheckout560, "panel-plan-detail-checkout-560"},
                              {EntryPage::panelPlanDetailCheckout1280, "panel-plan-detail-checkout-1280"},
                              {EntryPage::panelPlanDetailApplied560, "panel-plan-detail-applied-560"},
                              {EntryPage::panelPlanDetailApplied1280, "panel-plan-detail-applied-1280"},
                              {EntryPage::panelPlanDetailRefused560, "panel-plan-detail-refused-560"},
                              {EntryPage::panelPlanDetailRefused1280, "panel-plan-detail-refused-1280"},
                              {EntryPage::panelPlanDetailSubmitting560, "panel-plan-detail-submitting-560"},
                              {EntryPage::panelPlanDetailSubmitting1280, "panel-plan-detail-submitting-1280"},
                              {EntryPage::panelPlanDetailSessionChanged560, "panel-plan-detail-session-changed-560"},
                              {EntryPage::panelPlanDetailPeriodGone560, "panel-plan-detail-period-gone-560"},
                              {EntryPage::panelCommissionTransferForm, "panel-commission-transfer-form"},
                              {EntryPage::panelCommissionTransferStatus, "panel-commission-transfer-status"},
                              {EntryPage::panelCommissionTransferBusy, "panel-commission-transfer-busy"},
                              {EntryPage::panelCommissionWithdrawChecking, "panel-commission-withdraw-checking"},
                              {EntryPage::panelCommissionWithdrawMet, "panel-commission-withdraw-met"},
                              {EntryPage::panelCommissionWithdrawNotMet, "panel-commission-withdraw-not-met"},
                              {EntryPage::panelCommissionWithdrawUnverifiable,
                               "panel-commission-withdraw-unverifiable"},
                              {EntryPage::panelCommissionWithdrawForm, "panel-commission-withdraw-form"},
                              {EntryPage::panelCommissionWithdrawMethodsFailed,
                               "panel-commission-withdraw-methods-failed"},
                              {EntryPage::panelCommissionReviewOwned, "panel-commission-review-owned"},
                              {EntryPage::panelCommissionReviewGone, "panel-commission-review-gone"},
                              {EntryPage::panelInviteCode560, "panel-invite-code-560"},
                              {EntryPage::panelInviteCode1280, "panel-invite-code-1280"},
                              {EntryPage::panelInviteNoCodePreparing560, "panel-invite-no-code-preparing-560"},
                              {EntryPage::panelInviteNoCodeFailed1280, "panel-invite-no-code-failed-1280"},
                              {EntryPage::panelInviteRecords560, "panel-invite-records-560"},
                              {EntryPage::panelInviteRecordsEmpty560, "panel-invite-records-empty-560"},
                              {EntryPage::panelShareLink560, "panel-share-link-560"},
                              {EntryPage::panelShareNone1280, "panel-share-none-1280"},
                              {EntryPage::panelShareNone560, "panel-share-none-560"}};

std::string& entryLocale() {
  static std::string name = "en";
  return name;
}

brisel::ThemeDataPtr themeOf(ScreensFixture& fixture, providers::Brightness brightness,
                             const std::optional<QString>& fontFamily) {
  const brisel::ColorScheme scheme =
      fixture.container().read(providers::genColorSchemeProvider(providers::ColorSchemeRequest{.brightness = brightness}));
  brisel::ThemeDataOptions options{
      .brightness = brightness == providers::Brightness::dark ? brisel::Brightness::dark : brisel::Brightness::light,
      .colorScheme = std::make_shared<const brisel::ColorScheme>(scheme),
      .fontFamily = fontFamily};
  // The English pictures keep the faces fontconfig picks; a language's own pick its script's.
  if (entryLocale() != "en")
    options.fontFamilyFallback = shell::fontFallbacks(fontFamily, {QLocale(QString::fromStdString(entryLocale()))});
  if (brightness == providers::Brightness::dark)
    options.elevatedColorScheme = std::make_shared<const brisel::ColorScheme>(shell::raiseDarkSurfaces(scheme));
  return brisel::ThemeData::create(options);
}

// Runs the event loop for `limitMs`. It sleeps between events, which still come at their time:
// polling for them kept a core busy for the whole wait of every page drawn.
void settle(int limitMs) {
  const QDeadlineTimer deadline(limitMs, Qt::PreciseTimer);
  // Ends the last wait at the deadline; started again should it come early, as the last wait
  // would then have nothing to end it.
  QTimer end;
  end.setSingleShot(true);
  end.setTimerType(Qt::PreciseTimer);
  while (!deadline.hasExpired()) {
    if (!end.isActive()) end.start(std::max<qint64>(1, deadline.remainingTime()));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

// Watches every event the application delivers but those of `own` (the waits' own timer): the
// time of the last one tells how long the page has been still.
class ActivityWatch : public QObject {
 public:
  explicit ActivityWatch(const QObject* own) : _own(own) {
    _since.start();
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~ActivityWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
  qint64 stillFor() const { return _since.elapsed(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != _own) _since.restart();
    return QObject::eventFilter(watched, event);
  }

 private:
  const QObject* _own;
  QElapsedTimer _since;
};

// Runs the event loop until nothing at all has happened for `stillMs` (no event, timer, paint or
// answer of another thread delivered), at least `minMs` and at most `limitMs`. A page whose work
// goes on (an animation, a repeating timer) is drawn at the limit, as before.
void settleUntilStill(int minMs, int stillMs, int limitMs) {
  const QDeadlineTimer deadline(limitMs, Qt::PreciseTimer);
  QElapsedTimer elapsed;
  elapsed.start();
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.start(10);
  const ActivityWatch watch(&tick);
  while (!deadline.hasExpired()) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (elapsed.elapsed() >= minMs && watch.stillFor() >= stillMs) return;
  }
}

// The rows by page and by id, the first row of each: every test process of the screens names
// each of the entry's pages while it registers their tests, and searching the rows for each took
// a good part of its start.
const QHash<int, QString>& idsByPage() {
  static const QHash<int, QString> ids = [] {
    QHash<int, QString> byPage;
    for (const EntryRow& row : kRows) {
      const int page = static_cast<int>(row.page);
      if (!byPage.contains(page)) byPage.insert(page, QString::fromLatin1(row.id));
    }
    return byPage;
  }();
  return ids;
}

const QHash<QString, EntryPage>& pagesById() {
  static const QHash<QString, EntryPage> pages = [] {
    QHash<QString, EntryPage> byId;
    for (const EntryRow& row : kRows) {
      const QString id = QString::fromLatin1(row.id);
      if (!byId.contains(id)) byId.insert(id, row.page);
    }
    return byId;
  }();
  return pages;
}

}  // namespace

QString entryPageId(EntryPage page) { return idsByPage().value(static_cast<int>(page)); }

std::optional<EntryPage> entryPageNamed(const QString& id) {
  const auto found = pagesById().constFind(id);
  if (found == pagesById().constEnd()) return std::nullopt;
  return *found;
}

QStringList entryPageIds() {
  QStringList ids;
  for (const EntryRow& row : kRows) ids << QString::fromLatin1(row.id);
  return ids;
}

QSize entrySize(EntryPage page) {
  switch (page) {
    case EntryPage::home: return kHomeSize;
    case EntryPage::dashboardMobile:
    case EntryPage::recordsFeed:
    case EntryPage::requestsMobile:
    case EntryPage::dnsQueriesList:
    case EntryPage::dnsQueryDetail:
    case EntryPage::windowHeader:
    case EntryPage::serviceSheet:
    case EntryPage::serviceManage:
    case EntryPage::dashboardEditor:
    case EntryPage::dashboardMemorySheet:
    case EntryPage::profileSheet:
    case EntryPage::ipQualitySheet:
    case EntryPage::ipQualitySheetFailed: return kDashboardMobileSize;
    // Tall enough for all three sections.
    case EntryPage::connectionDetail: return {kDashboardMobileSize.width(), 1160};
    case EntryPage::dashboardStandard: return kDashboardStandardSize;
    // Every part of the kit, and the three columns of states.
    case EntryPage::panelKit: return {1000, 860};
    case EntryPage::panelStates: return {1200, 860};
    case EntryPage::panelToasts: return {1000, 560};
    // Three phone-wide strips.
    case EntryPage::panelRefreshToasts: return {1170, 220};
    case EntryPage::panelConfirm: return {800, 560};
    case EntryPage::panelPlanConfirm: return {1000, 620};
    // The row idle and busy beside the dialog of a failed open.
    case EntryPage::panelSupportRow: return {900, 300};
    // A dialog over the support row; the share page's column; the home cards at a desktop width.
    case EntryPage::panelRecoveryRuntime:
    case EntryPage::panelRecoveryNetwork: return {800, 560};
    case EntryPage::panelShareLinks: return {720, 460};
    case EntryPage::panelHomeCards: return {900, 720};
    // The three confirmations side by side; the two sheet bodies beside the link rows.
    case EntryPage::panelConfirmKinds: return {1100, 420};
    case EntryPage::panelAuthSheets: return {1200, 480};
    case EntryPage::panelAccountFields: return {1150, 430};
    case EntryPage::panelSignInLogin:
    case EntryPage::panelSignInChecking:
    case EntryPage::panelSignInFound:
    case EntryPage::panelSignInRegister:
    case EntryPage::panelSignInReset: return {1280, 900};
    // Narrower than 600: the sheets open from the bottom.
    case EntryPage::panelSignInLoginSheet:
    case EntryPage::panelSignInRegisterSheet:
    case EntryPage::panelSignInResetSheet: return {560, 1000};
    case EntryPage::panelSheetDialog: return {800, 640};
    // Narrower than 600: the sheet opens from the bottom.
    case EntryPage::panelSheetBottom: return {420, 760};
    case EntryPage::panelUpdate:
    case EntryPage::panelUpdateForced:
    case EntryPage::panelUpdateSelecting:
    case EntryPage::panelUpdateFailed:
    case EntryPage::panelUpdateBrowser: return {640, 560};
    case EntryPage::panelUpdatePill: return {420, 180};
    case EntryPage::panelOrderConflictWide:
    case EntryPage::panelOrderConflictNarrow: return panelOrdersPageSize(page);
    // Six rails side by side; four bars at a phone's width; two error views; three headers.
    case EntryPage::panelShellRail: return {1280, 720};
    case EntryPage::panelShellBar: return {480, 420};
    case EntryPage::panelShellFallback: return {900, 360};
    case EntryPage::panelShellHeader: return {1000, 260};
    case EntryPage::panelSettingsEmbedded: return {1280, 800};
    case EntryPage::panelSettingsPushed: return {560, 900};
    case EntryPage::panelShellNarrow: return {560, 800};
    case EntryPage::panelShellWide: return {1280, 800};
    // Room for the composing field under the three others.
    case EntryPage::codeField: return {kPageSize.width(), 800};
    // Below the find bar's 440: its column form.
    case EntryPage::editorFind: return {420, 640};
    // The width of the profile detail sheet.
    case EntryPage::externalProviders: return {440, 460};
    case EntryPage::codeFolds: return {kPageSize.width(), 640};
    // Room for the mobile card's empty view under the others.
    case EntryPage::dashboardProxyGroups:
    case EntryPage::dashboardProxyGroupsEmpty: return {kPageSize.width(), 760};
    // Narrow enough that the group tabs overflow: the end fade and the group menu show.
    case EntryPage::proxiesTabs: return {620, kPageSize.height()};
    // All six sections of the general page, the inbound one with every row.
    case EntryPage::general: return {kPageSize.width(), 2090};
    // Narrow enough that the longest name is cut.
    case EntryPage::customProviders: return {640, kPageSize.height()};
    // Narrow enough that the longest name takes two lines.
    case EntryPage::customDialers: return {640, kPageSize.height()};
    // The whole network page, its outbound rows too.
    case EntryPage::network: return {kPageSize.width(), 1400};
    // All four sections of a profile's DNS entries.
    case EntryPage::dnsProfile: return {kPageSize.width(), 1080};
    case EntryPage::fontLabels: return {480, 560};
    // Narrow, as in a side sheet: the long name wraps.
    case EntryPage::onDemand: return {440, 720};
    // Every section of the resources page.
    case EntryPage::resources:
    case EntryPage::resourcesAutoUpdate: return {kPageSize.width(), 900};
    // The choice items from the theme mode down to the tab animation, and the lower items
    // down to the text scale.
    case EntryPage::themeItems: return {kPageSize.width(), 1290};
    case EntryPage::themeLower: return {kPageSize.width(), 1000};
    case EntryPage::textScaleCustom: return {560, 440};
    case EntryPage::fontFamily:
    case EntryPage::fontFamilyLoading: return {480, 560};
    case EntryPage::language: return {560, 580};
    case EntryPage::themeColor:
    case EntryPage::themeColorCustom:
    case EntryPage::paletteSpectrum:
    case EntryPage::paletteSliders: return {440, 560};
    // The preview as wide as the theme page's narrow column.
    case EntryPage::themePreview:
    case EntryPage::themePreviewDocked:
    case EntryPage::themePreviewGlass:
    case EntryPage::themePreviewFade:
    case EntryPage::themePreviewSlide: return {360, 400};
    case EntryPage::previewChoices: return {480, 300};
    // The mobile view mode: narrower than 600.
    case EntryPage::disclaimerConsentMobile: return {420, 800};
    case EntryPage::updateStatus: return {480, 500};
    case EntryPage::dashboardUpdateMobile: return kDashboardMobileSize;
    case EntryPage::updateOffer: return {560, 480};
    // Every section of the hotkey page.
    case EntryPage::hotKeys:
    case EntryPage::hotKeyRecorder:
    case EntryPage::hotKeyConflict: return {kPageSize.width(), 1160};
    // Every row of the hub's three sections.
    case EntryPage::tools: return {kPageSize.width(), 900};
    // The header and both sections of the About page.
    case EntryPage::about:
    case EntryPage::aboutChecking: return {kPageSize.width(), 860};
    // Every section of the module's ignored lines.
    case EntryPage::mitmModuleSkips: return {kPageSize.width(), 900};
    case EntryPage::mitmExchanges:
    case EntryPage::mitmExchangeOverview:
    case EntryPage::mitmExchangeRequest:
    case EntryPage::mitmExchangeResponse: return {kDashboardMobileSize.width(), 900};
    // Every row of the four body sections.
    case EntryPage::mitmBodySections: return {kPageSize.width(), 2100};
    default:
      return isPanelHomePage(page)    ? panelHomePageSize(page)
             : isPanelShopPage(page)  ? panelShopPageSize(page)
             : isPanelNodesPage(page) ? panelNodesPageSize(page)
             : isPanelMinePage(page)  ? panelMinePageSize(page)
             : isPanelPaymentPage(page) ? panelPaymentPageSize(page)
             : isPanelOrderListPage(page) ? panelOrderListPageSize(page)
             : isPanelTutorialPage(page) ? panelTutorialPageSize(page)
             : isPanelResetPage(page) ? panelResetPageSize(page)
             : isPanelPlanDetailPage(page) ? panelPlanDetailPageSize(page)
             : isPanelCommissionPage(page) ? panelCommissionPageSize(page)
             : isPanelInvitePage(page) ? panelInvitePageSize(page)
                                      : kPageSize;
  }
}

void useBuildIdentity() {
  // The build's name and brand over the placeholder's, and nothing else of the build: the panel
  // address and keys stay the placeholder's, which reach no server.
  const startup::XboardConfig built = startup::buildXboardConfig();
  startup::XboardConfig shown = startup::XboardConfig::placeholder();
  shown.appName = built.appName;
  shown.brandColor = built.brandColor;
  shown.flavorId = built.flavorId;
  startup::XboardConfig::setCurrent(std::move(shown));
}

void seedEntryPage(ScreensFixture& fixture, EntryPage page) {
  useBuildIdentity();
  switch (page) {
    case EntryPage::home:
      seedProfiles(fixture, true);
      seedProxies(fixture);
      seedDashboard(fixture);
      pinDashboardProfileExpiry(fixture);
      break;
    case EntryPage::profilesEmpty: seedProfiles(fixture, false); break;
    case EntryPage::profiles:
    case EntryPage::safeMode: seedProfiles(fixture, true); break;
    case EntryPage::dashboard:
    case EntryPage::dashboardMobile:
    case EntryPage::dashboardStandard:
    case EntryPage::windowHeader:
    case EntryPage::dashboardSpeed:
    case EntryPage::dashboardMode: seedDashboard(fixture); break;
    case EntryPage::proxies: seedProxies(fixture); break;
    case EntryPage::proxiesTabs: seedProxiesTabs(fixture); break;
    case EntryPage::logs: seedLogs(fixture); break;
    case EntryPage::configItems: seedConfigItems(fixture); break;
    case EntryPage::requests:
    case EntryPage::requestsMobile: seedRequests(fixture); break;
    case EntryPage::dashboardOutbound:
    case EntryPage::dashboardOutboundFailed:
    case EntryPage::dashboardTakeover: seedDashboardCards(fixture, page); break;
    case EntryPage::dnsQueries:
    case EntryPage::dnsQueriesList: seedDnsQueries(fixture); break;
    case EntryPage::dashboardStats: seedDashboardStats(fixture); break;
    case EntryPage::dashboardMemory:
    case EntryPage::dashboardMemorySheet: seedDashboard(fixture); break;
    case EntryPage::dashboardServices:
    case EntryPage::serviceSheet:
    case EntryPage::serviceManage:
    case EntryPage::dashboardEditor: seedDashboardServices(fixture, page); break;
    case EntryPage::dashboardProxyGroups:
    case EntryPage::dashboardProxyGroupsEmpty: seedDashboardGroups(fixture, page); break;
    case EntryPage::dashboardProfiles:
    case EntryPage::dashboardProfilesCounts:
    case EntryPage::profileSheet: seedDashboardProfiles(fixture, page); break;
    case EntryPage::addedRules: seedAddedRules(fixture, page); break;
    case EntryPage::iconSets:
    case EntryPage::iconSetsEmpty:
    case EntryPage::iconSetPreview: seedIconSets(fixture, page); break;
    case EntryPage::ruleProviders:
    case EntryPage::ruleProvidersEmpty:
    case EntryPage::ruleProviderForm: seedRuleProviders(fixture, page); break;
    default: break;
  }
  if (isSettingsListPage(page)) seedSettingsLists(fixture, page);
  if (isProfileMenuPage(page)) seedProfileMenus(fixture);
  if (isEditProfilePage(page)) seedEditProfile(fixture, page);
  if (isExtendPage(page)) seedExtend(fixture, page);
  seedProfilesSort(fixture, page);
  seedGeneral(fixture, page);
  seedOverridePages(fixture, page);
  seedPorts(fixture, page);
  if (page == EntryPage::network) seedNetwork(fixture);
  seedSniffer(fixture, page);
  seedDnsSettings(fixture, page);
  if (isUserAgentsPage(page)) seedUserAgents(fixture, page);
  seedOnDemand(fixture, page);
  seedBackup(fixture, page);
  seedResources(fixture, page);
  seedTheme(fixture, page);
  seedThemeColor(fixture, page);
  seedThemePreview(fixture, page);
  seedUpdate(fixture, page);
  seedHotKeys(fixture, page);
  seedTools(fixture, page);
  seedAbout(fixture, page);
  seedCustomProxy(fixture, page);
  seedCustomProxies(fixture, page);
  seedCustomProfile(fixture, page);
  seedCustomProviders(fixture, page);
  seedCustomDialers(fixture, page);
  seedCustomRules(fixture, page);
  seedCustomMembers(fixture, page);
  if (isCustomGroupEditorPage(page)) seedCustomGroupEditor(fixture, page);
  if (isCustomGroupsPage(page)) seedCustomGroups(fixture, page);
  if (isIconPickerPage(page)) seedIconPicker(fixture, page);
  seedMitm(fixture, page);
  seedMitmExchanges(fixture, page);
  seedIpQuality(fixture, page);
}

std::vector<container::Override> entryOverrides(EntryPage page) {
  if (isSettingsListPage(page)) return settingsListOverrides(page);
  if (isProfileMenuPage(page)) return profileMenuOverrides();
  if (isResourcesPage(page)) return resourcesOverrides(page);
  if (isCustomProxyPagesPage(page)) return customProxyPagesOverrides(page);
  if (isPanelShellSettingsPage(page)) return panelShellSettingsOverrides(page);
  return {};
}

bool entryRunsInSafeMode(EntryPage page) { return page == EntryPage::safeMode; }

void openEntryOverlay(EntryPage page, brisel::BriselApp& root) {
  if (isComponentsPage(page)) openComponentsOverlay(page, root);
  if (isScaffoldPage(page)) openScaffoldOverlay(page, root);
  if (isSelectionPage(page)) openSelectionOverlay(page, root);
  if (isFormEditPage(page)) openFormEditOverlay(page, root);
  if (isRecordsPage(page)) openRecordsOverlay(page, root);
  if (isDashboardServicesPage(page)) openDashboardServicesOverlay(page, root);
  if (page == EntryPage::editorPage) openEditorEntryOverlay(root);
  if (isPanelKitPage(page)) openPanelKitOverlay(page, root);
  openPanelUpdateOverlay(page, root);
  openPanelOrdersOverlay(page, root);
  if (isPanelPaymentPage(page)) openPanelPaymentOverlay(page, root);
  if (isPanelTutorialPage(page)) openPanelTutorialOverlay(page, root);
  if (isPanelResetPage(page)) openPanelResetOverlay(page, root);
  if (isPanelPlanDetailPage(page)) openPanelPlanDetailOverlay(page, root);
  if (isPanelCommissionPage(page)) openPanelCommissionOverlay(page, root);
  if (isPanelSmallPage(page)) openPanelSmallOverlay(page, root);
  if (isPanelAboutPage(page)) openPanelAboutOverlay(page, root);
  openRulesEntryOverlay(page, root);
  if (isRuleProvidersPage(page)) openRuleProvidersOverlay(page, root);
  if (isProfileMenuPage(page)) openProfileMenuOverlay(page, root);
  if (isEditProfilePage(page)) openEditProfileOverlay(page, root);
  openProfilesSortOverlay(page, root);
  openPortsOverlay(page, root);
  openDnsSettingsOverlay(page, root);
  if (isUserAgentsPage(page)) openUserAgentsOverlay(page, root);
  revealFontLabels(page);
  if (isBackupPage(page)) openBackupOverlay(page, root);
  if (isResourcesPage(page)) openResourcesOverlay(page, root);
  if (isThemeEntryPage(page)) openThemeOverlay(page, root);
  openThemeColorOverlay(page, root);
  if (isDisclaimerPage(page)) openDisclaimerOverlay(page, root);
  openUpdateOverlay(page, root);
  openHotKeysOverlay(page, root);
  openCustomProxyOverlay(page, root);
  openCustomProxyPagesOverlay(page, root);
  openCustomProxiesOverlay(page, root);
  openCustomDialersOverlay(page, root);
  openCustomRulesOverlay(page, root);
  openCustomMembersOverlay(page, root);
  openCustomOptionsOverlay(page, root);
  if (isCustomGroupEditorPage(page)) openCustomGroupEditorOverlay(page, root);
  if (isCustomGroupsPage(page)) openCustomGroupsOverlay(page, root);
  if (isIconPickerPage(page)) openIconPickerOverlay(page, root);
  openMitmOverlay(page, root);
  openMitmExchangesOverlay(page, root);
  openPanelDeviceHelpOverlay(page, root);
}

std::unique_ptr<brisel::BriselApp> makeEntryRoot(ScreensFixture& fixture, EntryPage page, bool dark,
                                                 std::optional<QString> fontFamily) {
  // The empty states draw their illustration at random: the same draws for every picture.
  brisel::EmptyIllustration::seedRandom(7);
  const brisel::ThemeDataPtr light = themeOf(fixture, providers::Brightness::light, fontFamily);
  const brisel::ThemeDataPtr darkTheme = themeOf(fixture, providers::Brightness::dark, fontFamily);
  auto root = std::make_unique<brisel::BriselApp>(
      light, std::make_shared<l10n::AppUiLocalizations>(l10n::currentAppLocalizations()));
  root->setThemes(light, darkTheme, dark ? brisel::ThemeMode::dark : brisel::ThemeMode::light);
  root->setEmojiFont(shell::emojiFont());
  container::ProviderContainer& container = fixture.container();
  // The root view stores the window's size as the view size; the entry's window is of fixed size.
  const QSize size = entrySize(page);
  container.read(providers::viewSizeProvider.notifier())
      ->setState(providers::Size{.width = double(size.width()), .height = double(size.height())});
  QWidget* content = nullptr;
  switch (page) {
    case EntryPage::home: content = new HomePage(container, applicationPages(container)); break;
    case EntryPage::profilesEmpty:
    case EntryPage::profiles:
    case EntryPage::safeMode: content = new ProfilesView(container); break;
    case EntryPage::profileMenuUrl:
    case EntryPage::profileMenuFile:
    case EntryPage::profileMenuCustom: content = new ProfilesView(container); break;
    case EntryPage::dashboard:
    case EntryPage::dashboardMobile:
    case EntryPage::dashboardStandard: content = new DashboardView(container); break;
    case EntryPage::proxies:
    case EntryPage::proxiesTabs: content = new ProxiesView(container); break;
    case EntryPage::qr: content = makeQrPage(); break;
    case EntryPage::dashboardParts: content = makeDashboardPartsPage(); break;
    case EntryPage::dashboardOutbound:
    case EntryPage::dashboardOutboundFailed:
    case EntryPage::dashboardTakeover: content = makeDashboardCardsPage(fixture, page); break;
    case EntryPage::dashboardPainters: content = makeDashboardPaintersPage(); break;
    case EntryPage::dashboardSpeed: content = makeDashboardSpeedPage(container); break;
    case EntryPage::dashboardMode: content = makeDashboardModePage(container); break;
    case EntryPage::recordsTable:
    case EntryPage::recordsFeed:
    case EntryPage::recordsGrouped:
    case EntryPage::recordsMenu: content = makeRecordsPage(container, page); break;
    case EntryPage::requests:
    case EntryPage::requestsMobile: content = new RequestsView(container, models::RequestFeed::recent); break;
    case EntryPage::dnsQueries:
    case EntryPage::dnsQueriesList: content = makeDnsQueriesPage(container); break;
    case EntryPage::dnsQueryDetail: content = makeDnsQueryDetailPage(); break;
    case EntryPage::logs: content = new LogsView(container); break;
    case EntryPage::connectionDetail: content = makeConnectionDetailPage(container); break;
    case EntryPage::dashboardStats: content = makeDashboardStatsPage(container); break;
    case EntryPage::dashboardMemory: content = makeDashboardMemoryPage(container); break;
    case EntryPage::dashboardMemorySheet: content = makeDashboardMemorySheetPage(container); break;
    case EntryPage::dashboardProfiles:
    case EntryPage::dashboardProfilesCounts: content = makeDashboardProfilesPage(container); break;
    case EntryPage::profileSheet: content = makeProfileSheetPage(container); break;
    case EntryPage::dashboardServices:
    case EntryPage::serviceSheet:
    case EntryPage::serviceManage:
    case EntryPage::dashboardEditor: content = makeDashboardServicesPage(fixture, page); break;
    case EntryPage::dashboardProxyGroups:
    case EntryPage::dashboardProxyGroupsEmpty: content = makeDashboardGroupsPage(container); break;
    case EntryPage::windowHeader: {
      // A window that answers nothing: the header asks it for its caption state and keeps its own.
      static channels::Messenger messenger;
      static window::DesktopWindow entryWindow(channels::MethodChannel(messenger, "window", channels::Side::application));
      container.read(providers::versionProvider.notifier())->setState(14);
      content = new manager::WindowHeaderContainer(container, new DashboardView(container), &entryWindow);
      break;
    }
    case EntryPage::settingsSection: content = makeSettingsSectionPage(); break;
    case EntryPage::subscriptionViews: content = makeSubscriptionViewsPage(); break;
    case EntryPage::codeField: content = makeCodeFieldPage(dark); break;
    case EntryPage::editorFind: content = makeEditorFindPage(container, false); break;
    case EntryPage::editorFindWide: content = makeEditorFindPage(container, true); break;
    case EntryPage::completionPopup: content = makeCompletionPopupPage(dark); break;
    case EntryPage::editorScriptCompletion: content = makeScriptCompletionPage(dark); break;
    case EntryPage::editorConfigKeyCompletion: content = makeConfigKeyCompletionPage(dark); break;
    case EntryPage::editorConfigValueCompletion: content = makeConfigValueCompletionPage(dark); break;
    case EntryPage::editorConfigNameCompletion: content = makeConfigNameCompletionPage(dark); break;
    case EntryPage::codeFolds: content = makeCodeFoldsPage(container, dark); break;
    case EntryPage::editorPage: content = makeEditorEntryPage(container); break;
    case EntryPage::inviteCards: content = makeInviteCardsPage(); break;
    case EntryPage::panelNotices: content = makePanelNoticesPage(); break;
    case EntryPage::panelPlanDetails: content = makePanelPlanDetailsPage(); break;
    case EntryPage::panelDeviceHelp: content = makePanelPlanDetailsPage(false); break;
    case EntryPage::panelTutorialFallback: content = makePanelTutorialFallbackPage(); break;
    case EntryPage::panelRecoveryRuntime:
    case EntryPage::panelRecoveryNetwork:
    case EntryPage::panelShareLinks:
    case EntryPage::panelHomeCards: content = makePanelSmallPage(page); break;
    case EntryPage::externalProviders: content = makeExternalProvidersPage(container); break;
    case EntryPage::addedRules:
    case EntryPage::addedRulesEmpty:
    case EntryPage::ruleFormError: content = makeRulesEntryPage(container, page); break;
    case EntryPage::iconSets:
    case EntryPage::iconSetsEmpty:
    case EntryPage::iconSetPreview: content = makeIconSetsPage(container, page); break;
    case EntryPage::ruleProviders:
    case EntryPage::ruleProvidersEmpty:
    case EntryPage::ruleProviderForm: content = makeRuleProvidersPage(container); break;
    case EntryPage::scaffold:
    case EntryPage::scaffoldSearchHalf:
    case EntryPage::scaffoldSearch:
    case EntryPage::scaffoldSort: content = makeScaffoldPage(); break;
    case EntryPage::configItems: content = makeConfigItemsPage(container); break;
    case EntryPage::listEditor:
    case EntryPage::listEditorSelecting:
    case EntryPage::listEditorSorting: content = makeListEditorEntryPage(container); break;
    case EntryPage::editProfileError:
    case EntryPage::editProfileFile: content = makeEditProfileEntryPage(container); break;
    case EntryPage::extendStandard:
    case EntryPage::extendScript:
    case EntryPage::extendGlobalRules: content = makeExtendPage(container, page); break;
    case EntryPage::profilesSort: content = new ProfilesView(container); break;
    case EntryPage::general: content = makeGeneralPage(container); break;
    case EntryPage::ntpProfile:
    case EntryPage::tunProfile: content = makeOverridePage(container, page); break;
    case EntryPage::network: content = makeNetworkEntryPage(container); break;
    case EntryPage::sniffer:
    case EntryPage::snifferProtocol: content = makeSnifferPage(container, page); break;
    case EntryPage::dnsSettings:
    case EntryPage::dnsProfile:
    case EntryPage::dnsQuickEdit: content = makeDnsSettingsPage(container, page); break;
    case EntryPage::userAgents:
    case EntryPage::userAgentsSort:
    case EntryPage::resourceItems: content = makeUserAgentsPage(container, page); break;
    case EntryPage::fontLabels: content = makeFontLabelsPage(); break;
    case EntryPage::onDemand:
    case EntryPage::onDemandEmpty:
    case EntryPage::onDemandSelection: content = makeOnDemandEntryPage(container, page); break;
    case EntryPage::backupUnbound:
    case EntryPage::backupBound:
    case EntryPage::webdavForm:
    case EntryPage::webdavFormEdit:
    case EntryPage::restoreOptions: content = makeBackupEntryPage(container, page); break;
    case EntryPage::resources:
    case EntryPage::resourcesLoading:
    case EntryPage::resourcesAutoUpdate:
    case EntryPage::geoUrlDialog:
    case EntryPage::updateIntervalDialog: content = makeResourcesEntryPage(container); break;
    case EntryPage::theme:
    case EntryPage::themeItems:
    case EntryPage::themeLower:
    case EntryPage::themeDocked:
    case EntryPage::textScaleCustom:
    case EntryPage::fontFamily:
    case EntryPage::fontFamilyLoading:
    case EntryPage::language: content = makeThemeEntryPage(container, page, dark); break;
    case EntryPage::themeColor:
    case EntryPage::themeColorCustom:
    case EntryPage::colorSheet:
    case EntryPage::paletteSpectrum:
    case EntryPage::paletteSliders: content = makeThemeColorPage(container, page); break;
    case EntryPage::themePreview:
    case EntryPage::themePreviewDocked:
    case EntryPage::themePreviewGlass:
    case EntryPage::themePreviewFade:
    case EntryPage::themePreviewSlide:
    case EntryPage::previewChoices: content = makeThemePreviewEntryPage(container, page, dark); break;
    case EntryPage::disclaimer:
    case EntryPage::disclaimerConsent:
    case EntryPage::disclaimerConsentMobile:
    case EntryPage::disclaimerRestate:
    case EntryPage::disclaimerRestateMismatch: content = makeDisclaimerEntryPage(container, page); break;
    case EntryPage::updateStatus: content = makeUpdateStatusPage(container); break;
    case EntryPage::panelAccountFields: content = makePanelAccountFieldsPage(container); break;
    case EntryPage::panelSignInLogin:
    case EntryPage::panelSignInChecking:
    case EntryPage::panelSignInFound:
    case EntryPage::panelSignInRegister:
    case EntryPage::panelSignInReset:
    case EntryPage::panelSignInLoginSheet:
    case EntryPage::panelSignInRegisterSheet:
    case EntryPage::panelSignInResetSheet: content = makePanelSignInPage(container, page); break;
    case EntryPage::dashboardUpdate:
    case EntryPage::dashboardUpdateReady:
    case EntryPage::dashboardUpdateMobile: content = new DashboardView(container); break;
    case EntryPage::hotKeys:
    case EntryPage::hotKeyRecorder:
    case EntryPage::hotKeyConflict: content = makeHotKeysEntryPage(container); break;
    case EntryPage::tools:
    case EntryPage::advancedConfig: content = makeToolsEntryPage(container, page); break;
    case EntryPage::about:
    case EntryPage::aboutChecking:
    case EntryPage::developer: content = makeAboutEntryPage(container, page); break;
    case EntryPage::customProxyNew:
    case EntryPage::customProxyVmess:
    case EntryPage::customProxyEasytier:
    case EntryPage::customProxyAddSetting:
    case EntryPage::customProxyCipher: content = makeCustomProxyEntryPage(container, page); break;
    case EntryPage::customProxyValues:
    case EntryPage::customProxyEntries:
    case EntryPage::customProxyShareLink:
    case EntryPage::customProxyShareLinkError: content = makeCustomProxyPagesEntryPage(container, page); break;
    case EntryPage::customProfile:
    case EntryPage::customProfileMore: content = makeCustomProfileEntryPage(container, page); break;
    case EntryPage::customProviders: content = makeCustomProvidersEntryPage(container); break;
    case EntryPage::customDialers:
    case EntryPage::customDialersSheet: content = makeCustomDialersEntryPage(container); break;
    case EntryPage::customRules:
    case EntryPage::customRuleEditor: content = makeCustomRulesEntryPage(container); break;
    case EntryPage::customMembers:
    case EntryPage::customMemberPicker: content = makeCustomMembersEntryPage(container, page); break;
    case EntryPage::customGroupOptions:
    case EntryPage::customProviderOptions: content = makeCustomOptionsEntryPage(container, page); break;
    case EntryPage::customProxies:
    case EntryPage::customProxiesQuickEdit:
    case EntryPage::customProxiesEmpty:
    case EntryPage::customProxiesDrag: content = makeCustomProxiesEntryPage(container); break;
    case EntryPage::customGroupEditor: content = makeCustomGroupEditorEntryPage(container, page); break;
    case EntryPage::customGroups: content = makeCustomGroupsEntryPage(container, page); break;
    case EntryPage::iconPicker:
    case EntryPage::iconPickerSearch: content = makeIconPickerEntryPage(container, page); break;
    case EntryPage::mitmExchanges:
    case EntryPage::mitmExchangeOverview:
    case EntryPage::mitmExchangeRequest:
    case EntryPage::mitmExchangeResponse: content = makeMitmExchangesEntryPage(container, page); break;
    case EntryPage::mitmBodySections:
    case EntryPage::mitmHexPage: content = makeMitmBodyEntryPage(container, page); break;
    case EntryPage::ipQualitySheet:
    case EntryPage::ipQualitySheetFailed: content = makeIpQualityEntryPage(container); break;
    case EntryPage::mitmModuleEditor:
    case EntryPage::mitmModuleSkips:
    case EntryPage::mitmExchangeMenu: content = makeMitmEntryPage(container); break;
    default:
      content = isSettingsListPage(page) ? makeSettingsListPage(container, page)
                : isPanelKitPage(page)   ? makePanelKitPage(page)
                : isPanelUpdatePage(page) ? makePanelUpdatePage(page)
                : isPanelOrdersPage(page) ? makePanelOrdersPage(page)
                : isPanelAboutPage(page) ? makePanelAboutPage(page)
                : isPanelShellRailPage(page) ? makePanelShellRailPage(page)
                : isPanelShellSettingsPage(page) ? makePanelShellSettingsPage(container, page)
                : isPanelHomePage(page)  ? makePanelHomePage(page)
                : isPanelShopPage(page)  ? makePanelShopPage(page)
                : isPanelNodesPage(page) ? makePanelNodesPage(page)
                : isPanelMinePage(page)  ? makePanelMinePage(page)
                : isPanelPaymentPage(page) ? makePanelPaymentPage(page)
                : isPanelOrderListPage(page) ? makePanelOrderListPage(page)
                : isPanelTutorialPage(page) ? makePanelTutorialPage(page)
                : isPanelResetPage(page) ? makePanelResetPage(page)
                : isPanelPlanDetailPage(page) ? makePanelPlanDetailPage(page)
                : isPanelShellAppPage(page) ? makePanelShellAppPage(page)
                : isPanelRowsPage(page)  ? makePanelRowsPage(page)
                : isPanelCommissionPage(page) ? makePanelCommissionPage(page)
                : isPanelInvitePage(page) ? makePanelInvitePage(page)
                                         : new QWidget;
      break;
  }
  root->setHome(content);
  // Dialogs without a context of their own reach the root navigator by its key.
  root->setNavigatorKey(&brisel::rootNavigatorKey());
  root->setWindowTitle(QStringLiteral("Korvel screens: ") + entryPageId(page));
  new shell::AppEnvManager(root.get(), container, root.get());
  return root;
}

struct ShownEntryPage::Private {
  EntryPage page;
  bool inBackground;
  bool reduced;
  std::unique_ptr<ScreensFixture> fixture;
  std::unique_ptr<brisel::BriselApp> root;
};

ShownEntryPage::ShownEntryPage(EntryPage page, bool dark, std::optional<double> textScale)
    : _d(std::make_unique<Private>()) {
  _d->page = page;
  // Glass finished in the same turn: the picture shows panes with their backdrops.
  _d->inBackground = brisel::LiquidGlassHost::setCapturesInBackground(false);
  brisel::FrameClock& clock = brisel::FrameClock::instance();
  _d->reduced = clock.reducedMotion();
  clock.setReducedMotion(true);
  _d->fixture = std::make_unique<ScreensFixture>(entryOverrides(page), entryRunsInSafeMode(page));
  seedEntryPage(*_d->fixture, page);
  if (textScale)
    _d->fixture->container().read(providers::themeSettingProvider.notifier())->updateState([&](models::ThemeProps props) {
      props.textScale = {.enable = true, .scale = *textScale};
      return props;
    });
  _d->root = makeEntryRoot(*_d->fixture, page, dark);
  if (textScale) _d->root->setTextScale(*textScale);
  _d->root->setAttribute(Qt::WA_DontShowOnScreen);
  _d->root->resize(entrySize(page));
  _d->root->show();
  openEntryOverlay(page, *_d->root);
  // The longest delay a page's fixture sets is 150 ms; a page still for longer than that is done.
  settleUntilStill(150, 250, 600);
  // A busy machine can leave the database's worker behind the wait: the page is drawn once its
  // lookup has ended (10 s at most), and what the answer changed is laid out.
  if (!ipQualityEntrySettled(page, _d->fixture->container())) {
    const QDeadlineTimer patience(10'000);
    while (!ipQualityEntrySettled(page, _d->fixture->container()) && !patience.hasExpired()) settle(50);
    settle(100);
  }
}

ShownEntryPage::~ShownEntryPage() {
  _d->root.reset();
  // What waited on the page's overlays ends now, while the fixture it may read still stands.
  async::drainMicrotasks();
  _d->fixture.reset();
  brisel::FrameClock::instance().setReducedMotion(_d->reduced);
  brisel::LiquidGlassHost::setCapturesInBackground(_d->inBackground);
}

brisel::BriselApp& ShownEntryPage::root() { return *_d->root; }

QImage ShownEntryPage::render() const { return brisel::screenshot::renderWidget(*_d->root, entrySize(_d->page)); }

QImage renderEntryPage(EntryPage page, bool dark) { return ShownEntryPage(page, dark).render(); }

void useEntryLocale(const std::string& localeName) {
  entryLocale() = localeName;
  l10n::AppLocalizations::load(localeName);
}

void settleEntry(int limitMs) { settle(limitMs); }

}  // namespace korvel::screens::entry
