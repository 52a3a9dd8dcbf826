// The settings lists over fixture state: the filters kept in the settings and the override
// scripts (one written here, two downloaded, one of them downloading), each also empty.

#include <chrono>

#include "korvel_app/models/config.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/filters/filters_view.h"
#include "korvel_app/screens/settings/scripts/scripts_view.h"
#include "platform/async/stream.h"

namespace korvel::screens::entry {

namespace {

List<models::Script> entryScripts() {
  using namespace std::chrono_literals;
  const DateTime now = DateTime::now();
  return List<models::Script>(std::vector<models::Script>{
      {.id = 1, .label = "Rename groups", .lastUpdateTime = now.add(-5min), .url = std::nullopt, .order = 0},
      {.id = 2, .label = "Streaming rules from the shared list, with a label long enough to take two lines in the row",
       .lastUpdateTime = now.add(-3h), .url = "https://scripts.example/streaming.js", .order = 1},
      {.id = 3, .label = "rules(1)", .lastUpdateTime = now.add(-50h), .url = "https://scripts.example/rules.js",
       .order = 2}});
}

}  // namespace

bool isSettingsListPage(EntryPage page) {
  switch (page) {
    case EntryPage::filters:
    case EntryPage::filtersEmpty:
    case EntryPage::scripts:
    case EntryPage::scriptsEmpty: return true;
    default: return false;
  }
}

std::vector<container::Override> settingsListOverrides(EntryPage page) {
  if (page != EntryPage::scripts && page != EntryPage::scriptsEmpty) return {};
  const List<models::Script> scripts = page == EntryPage::scripts ? entryScripts() : List<models::Script>();
  return {providers::scriptsProvider.overrideWithBuild([scripts](container::Ref, providers::Scripts&) {
    return async::Stream<List<models::Script>>([scripts](async::Stream<List<models::Script>>::Handlers handlers) {
      handlers.onData(scripts);
      return Subscription();
    });
  })};
}

void seedSettingsLists(ScreensFixture& fixture, EntryPage page) {
  container::ProviderContainer& container = fixture.container();
  if (page == EntryPage::filters) {
    container.read(providers::appSettingProvider.notifier())->updateState([](models::AppSettingProps settings) {
      settings.filters = List<models::Filter>(std::vector<models::Filter>{
          {.label = "Hong Kong", .regex = "(?i)hk|hong\\s*kong|🇭🇰"},
          {.label = "Japan", .regex = "(?i)jp|japan|tokyo|osaka|🇯🇵"},
          {.label = "Low ratio", .regex = "(?i)0\\.[1-5]x|ratio\\s*0\\.\\d"},
          {.label = "Everything but the expired, trial and information entries of the subscription",
           .regex = "^(?!.*(?:expire|trial|traffic|官网|剩余|到期)).*$"}});
      return settings;
    });
  }
  if (page == EntryPage::filtersEmpty) {
    container.read(providers::appSettingProvider.notifier())->updateState([](models::AppSettingProps settings) {
      settings.filters = {};
      return settings;
    });
  }
  if (page == EntryPage::scripts) {
    // The third script is downloading.
    [[maybe_unused]] const std::int64_t token =
        container.read(providers::updatingKeysProvider.notifier())->begin("script_3");
  }
}

QWidget* makeSettingsListPage(container::ProviderContainer& container, EntryPage page) {
  if (page == EntryPage::filters || page == EntryPage::filtersEmpty) return new FiltersView(container);
  return new ScriptsView(container);
}

}  // namespace korvel::screens::entry
