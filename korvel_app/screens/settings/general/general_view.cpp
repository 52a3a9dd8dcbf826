#include "korvel_app/screens/settings/general/general_view.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/settings/general/overrides/general_overrides.h"
#include "platform/container/widget_watcher.h"
#include "platform/records/enums.h"

namespace korvel::screens {

namespace {

using GeneralText = QString (l10n::AppLocalizations::*)() const;
using GeneralPageMaker = std::function<QWidget*(container::ProviderContainer& container)>;

ConfigTitle generalTitle(GeneralText text) {
  return [text](const l10n::AppLocalizations& texts) { return (texts.*text)(); };
}

ConfigToggleItem* generalAppFlag(container::ProviderContainer& container, bool models::AppSettingProps::*flag,
                                 GeneralText title) {
  return appSettingToggleItem(
      container, [flag](const models::AppSettingProps& settings) { return settings.*flag; }, generalTitle(title),
      [flag](models::AppSettingProps settings, bool value) {
        settings.*flag = value;
        return settings;
      });
}

// A row that opens the page `make` makes; without a maker a plain row that opens nothing.
ListItem* generalPageRow(container::ProviderContainer& container, const QString& title, ItemView subtitle,
                         const GeneralPageMaker& make) {
  if (!make) return new ListItem(title, {.subtitle = std::move(subtitle)});
  return ListItem::open(
      title, [&container, make](ItemPageClose) { return make(container); }, {.subtitle = std::move(subtitle)});
}

ListSection* generalStartupSection(container::ProviderContainer& container) {
  const auto& texts = l10n::currentAppLocalizations();
  return buildListSection(
      {
          generalAppFlag(container, &models::AppSettingProps::autoLaunch, &l10n::AppLocalizations::autoLaunch),
          generalAppFlag(container, &models::AppSettingProps::silentLaunch, &l10n::AppLocalizations::silentLaunch),
          generalAppFlag(container, &models::AppSettingProps::autoRun, &l10n::AppLocalizations::autoRun),
          generalPageRow(container, texts.onDemand(), {}, configItemPages().onDemand),
          generalAppFlag(container, &models::AppSettingProps::minimizeOnExit, &l10n::AppLocalizations::minimizeOnExit),
      },
      {.title = texts.startupAndBackground(), .footer = texts.autoRunDesc()});
}

ListSection* generalRequestsSection(container::ProviderContainer& container) {
  const auto& texts = l10n::currentAppLocalizations();
  return buildListSection(
      {
          new UaItem(container),
          generalAppFlag(container, &models::AppSettingProps::checkCertificate,
                         &l10n::AppLocalizations::checkCertificate),
          generalAppFlag(container, &models::AppSettingProps::autoCheckUpdate, &l10n::AppLocalizations::autoCheckUpdate),
      },
      {.title = texts.requestsAndUpdates(), .footer = texts.checkCertificateDesc()});
}

ListSection* makeGeneralInboundSection(container::ProviderContainer& container, bool controllerOpen, bool authenticated) {
  const auto& texts = l10n::currentAppLocalizations();
  std::vector<QWidget*> rows{
      new PortItem(container),
      patchToggleItem(
          container, [](const models::PatchClashConfig& patch) { return patch.allowLan; },
          generalTitle(&l10n::AppLocalizations::allowLan),
          [](models::PatchClashConfig patch, bool value) {
            patch.allowLan = value;
            return patch;
          }),
      new ExternalControllerItem(container),
  };
  if (controllerOpen) rows.push_back(new ExternalControllerSecretItem(container));
  rows.push_back(new AuthenticationItem(container));
  if (authenticated) {
    rows.push_back(new AuthenticationAccountItem(container));
    rows.push_back(new AuthenticationPasswordItem(container));
  }
  return buildListSection(std::move(rows), {.title = texts.inbound(), .footer = texts.externalControllerDesc()});
}

// The inbound section, made again whenever one of the two switches its rows depend on changes.
QWidget* generalInboundSection(container::ProviderContainer& container) {
  auto* host = new ListSectionRow;
  auto watcher = std::make_shared<container::WidgetWatcher*>(nullptr);
  *watcher = new container::WidgetWatcher(host, container, [host, watcher, &container] {
    container::WidgetWatcher& w = **watcher;
    const bool open = w.watch(providers::patchClashConfigProvider.select([](const models::PatchClashConfig& patch) {
      return patch.externalController == models::ExternalControllerStatus::open;
    }));
    const bool authenticated = w.watch(providers::networkSettingProvider.select(
        [](const models::NetworkProps& props) { return props.authentication.enable; }));
    host->setSection(makeGeneralInboundSection(container, open, authenticated));
  });
  (*watcher)->refreshNow();
  return host;
}

ListSection* generalConnectionSection(container::ProviderContainer& container) {
  const auto& texts = l10n::currentAppLocalizations();
  return buildListSection(
      {
          new DelayTestTimeoutItem(container),
          patchToggleItem(
              container,
              [](const models::PatchClashConfig& patch) { return patch.findProcessMode == models::FindProcessMode::always; },
              generalTitle(&l10n::AppLocalizations::findProcessMode),
              [](models::PatchClashConfig patch, bool value) {
                patch.findProcessMode = value ? models::FindProcessMode::always : models::FindProcessMode::off;
                return patch;
              }),
          generalAppFlag(container, &models::AppSettingProps::onlyStatisticsProxy,
                         &l10n::AppLocalizations::onlyStatisticsProxy),
          generalAppFlag(container, &models::AppSettingProps::closeConnections,
                         &l10n::AppLocalizations::autoCloseConnections),
      },
      {.title = texts.connection()});
}

// The rows the core section starts with, ahead of the general override entries.
std::vector<QWidget*> generalCoreLeadingRows(container::ProviderContainer& container) {
  return {
      new HostsItem(container),
      networkToggleItem(
          container, [](const models::NetworkProps& props) { return props.appendSystemDns; },
          generalTitle(&l10n::AppLocalizations::appendSystemDns),
          [](models::NetworkProps props, bool value) {
            props.appendSystemDns = value;
            return props;
          }),
  };
}

QWidget* generalCoreSection(container::ProviderContainer& container) {
  return generalOverrideSection(container, generalCoreLeadingRows(container));
}

ListSection* generalLogsSection(container::ProviderContainer& container) {
  const auto& texts = l10n::currentAppLocalizations();
  return buildListSection(
      {
          new LogLevelItem(container),
          generalAppFlag(container, &models::AppSettingProps::openLogs, &l10n::AppLocalizations::logcat),
      },
      {.title = texts.logsAndDiagnostics(), .footer = texts.logcatDesc()});
}

}  // namespace

UaItem::UaItem(container::ProviderContainer& container)
    : ConfigRowHost(container, [&container](container::WidgetWatcher& watcher) {
        const std::optional<std::string> ua = watcher.watch(providers::patchClashConfigProvider.select(
            [](const models::PatchClashConfig& patch) { return patch.globalUa; }));
        const auto& texts = l10n::currentAppLocalizations();
        // A blank agent is no agent: the configuration then carries the default one.
        const QString shown = ua ? QString::fromStdString(*ua).trimmed() : QString();
        const QString subtitle = shown.isEmpty() ? texts.defaultText() : QString::fromStdString(*ua);
        return generalPageRow(container, texts.userAgent(), subtitle, configItemPages().userAgents);
      }) {}

LogLevelItem::LogLevelItem(container::ProviderContainer& container)
    : ConfigOptionsItem(container,
                        {.selector = configSelectorOf(providers::patchClashConfigProvider.select(
                             [](const models::PatchClashConfig& patch) { return patch.logLevel; })),
                         .title = generalTitle(&l10n::AppLocalizations::logLevel),
                         .onChanged = [](container::ProviderContainer& ref, const models::LogLevel& level) {
                           ref.read(providers::patchClashConfigProvider.notifier())
                               ->updateState([level](models::PatchClashConfig patch) {
                                 patch.logLevel = level;
                                 return patch;
                               });
                         }},
                        {models::LogLevel::debug, models::LogLevel::info, models::LogLevel::warning,
                         models::LogLevel::error, models::LogLevel::silent},
                        [](const models::LogLevel& level) { return QString::fromLatin1(records::enumName(level)); }) {}

GeneralView::GeneralView(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _column(new ListColumn) {
  _column->addChild(generalStartupSection(container));
  _column->addChild(generalRequestsSection(container));
  _column->addChild(generalInboundSection(container));
  _column->addChild(generalConnectionSection(container));
  _column->addChild(generalCoreSection(container));
  _column->addChild(generalLogsSection(container));
  auto* body = new ScrolledListColumn(_column, [](brisel::ScopeWatcher& watcher) {
    const QMarginsF sides = sheetPaddingOf(watcher);
    return QMarginsF(sides.left(), topInsetInsidePaddingOf(watcher), sides.right(),
                     bottomInsetOf(watcher) + sides.bottom());
  });
  _scaffold = new Scaffold(body, ScaffoldOptions{.title = l10n::currentAppLocalizations().general()}, this);
}

void GeneralView::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

}  // namespace korvel::screens
