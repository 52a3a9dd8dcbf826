#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/l10n/labels.h"
#include "korvel_app/screens/custom/profile/custom_profile_view.h"
#include "korvel_app/screens/dashboard/dashboard_view.h"
#include "korvel_app/screens/home/home_page.h"
#include "korvel_app/screens/mitm/exchanges_view.h"
#include "korvel_app/screens/profiles/profiles_view.h"
#include "korvel_app/screens/proxies/proxies_view.h"
#include "korvel_app/screens/records/requests/requests_view.h"
#include "korvel_app/screens/records/dns/dns_queries_view.h"
#include "korvel_app/screens/records/logs/logs_view.h"
#include "korvel_app/screens/settings/resources/resources_view.h"
#include "korvel_app/screens/settings/tools/tools_view.h"

namespace korvel::screens {

namespace {

// A page that later work builds: its title over an empty body.
QWidget* titledPage(models::PageLabel label, QWidget* parent) { return new BaseScaffold(l10n::label(label), new QWidget, parent); }

}  // namespace

PageFactory applicationPages(container::ProviderContainer& container) {
  // The profiles page and the dashboard open the custom profile editor through its builder.
  custom::installCustomProfileView();
  // A connection's detail lists its recorded exchanges through this.
  mitm::installMitmExchangesView();
  return [&container](models::PageLabel label, QWidget* parent) -> QWidget* {
    switch (label) {
      case models::PageLabel::dashboard: return new DashboardView(container, parent);
      case models::PageLabel::proxies: return new ProxiesView(container, false, parent);
      case models::PageLabel::profiles: return new ProfilesView(container, false, parent);
      case models::PageLabel::requests: return new RequestsView(container, std::nullopt, parent);
      case models::PageLabel::dns: return new DnsQueriesView(container, parent);
      case models::PageLabel::logs: return new LogsView(container, parent);
      case models::PageLabel::resources: return new ResourcesView(container, parent);
      case models::PageLabel::tools: return new ToolsView(container, applicationPages(container), parent);
      default: return titledPage(label, parent);
    }
  };
}

}  // namespace korvel::screens
