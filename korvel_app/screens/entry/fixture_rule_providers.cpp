// The rule providers page over stored providers of every kind (remote compiled and plain,
// local written and imported compiled, one not fetched yet), the same page without any, and
// the options form of a remote provider whose new name is taken.

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <chrono>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/database/database.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/providers/clash_providers_view.h"
#include "korvel_app/screens/settings/providers/provider_form.h"
#include "platform/async/detach.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::entry {

namespace {

using models::ClashProvider;
using models::RuleProviderBehavior;
using models::RuleProviderFormat;

struct EntryRuleProvider {
  ClashProvider provider;
  // How long ago its file was written; none: no file yet.
  std::optional<std::chrono::minutes> writtenAgo;
};

std::vector<EntryRuleProvider> entryRuleProviders() {
  using namespace std::chrono_literals;
  return {
      {{.id = 101, .label = "Ad blocking", .url = "https://rules.example.com/ads.yaml",
        .behavior = RuleProviderBehavior::domain, .format = RuleProviderFormat::yaml, .order = 0}, 5min},
      {{.id = 102, .label = "China IP ranges", .url = "https://rules.example.com/cn.list",
        .behavior = RuleProviderBehavior::ipcidr, .format = RuleProviderFormat::text, .order = 1}, 3 * 24 * 60min},
      {{.id = 103, .label = "Work apps", .behavior = RuleProviderBehavior::classical,
        .format = RuleProviderFormat::yaml, .order = 2}, 120min},
      {{.id = 104, .label = "Imported streaming set", .behavior = RuleProviderBehavior::domain,
        .format = RuleProviderFormat::mrs, .order = 3}, 20 * 24 * 60min},
      {{.id = 105, .label = "Game services", .url = "https://rules.example.com/games.yaml",
        .behavior = RuleProviderBehavior::classical, .format = RuleProviderFormat::yaml, .order = 4}, std::nullopt},
  };
}

}  // namespace

bool isRuleProvidersPage(EntryPage page) {
  return page == EntryPage::ruleProviders || page == EntryPage::ruleProvidersEmpty ||
         page == EntryPage::ruleProviderForm;
}

void storeEntryRuleProvider(ScreensFixture& fixture, const ClashProvider& provider,
                            std::optional<std::chrono::minutes> writtenAgo) {
  database::Database& db = fixture.database();
  korvel::testing::runUntilComplete(db.insertOnConflictUpdate(db.clashProviders(), database::toCompanion(provider)));
  if (!writtenAgo) return;
  const QString dataDir = fixture.container().read(providers::actionEnvironmentProvider)->dataDir();
  const QString path = QString::fromStdString(provider.filePath(dataDir.toStdString()));
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write("payload:\n  - '+.example.com'\n");
  file.flush();
  file.setFileTime(QDateTime::currentDateTime().addSecs(-std::chrono::seconds(*writtenAgo).count()),
                   QFileDevice::FileModificationTime);
}

void seedRuleProviders(ScreensFixture& fixture, EntryPage page) {
  if (page == EntryPage::ruleProvidersEmpty) return;
  for (const EntryRuleProvider& entry : entryRuleProviders())
    storeEntryRuleProvider(fixture, entry.provider, entry.writtenAgo);
}

QWidget* makeRuleProvidersPage(container::ProviderContainer& container) { return new ClashProvidersView(container); }

void openRuleProvidersOverlay(EntryPage page, brisel::BriselApp& root) {
  if (page != EntryPage::ruleProviderForm) return;
  // Let the page read its list first: the form names the other providers.
  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(200));
  const ClashProvider provider = entryRuleProviders().front().provider;
  async::detach(detail::showProviderForm(root.home(), provider, {"China IP ranges", "Work apps"}));
  QApplication::processEvents();
  if (auto* form = brisel::childOfType<detail::ProviderForm>(&root)) {
    form->labelField()->editor()->selectAll();
    form->labelField()->editor()->insert(QStringLiteral("China IP ranges"));
    form->page()->submit();
  }
}

}  // namespace korvel::screens::entry
