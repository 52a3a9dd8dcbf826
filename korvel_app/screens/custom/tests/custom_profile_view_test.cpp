// The custom profile hub over a database file: what leaving does to a new, a filled and an
// existing profile (delete, ask for a name, touch and re-apply), the overview's counts and
// marks, the import's question, its notes and a document it cannot read; and, end to end on the
// stand-in core, a real configuration served on loopback imported into a new profile that the
// core then runs with its groups.

#include "korvel_app/screens/custom/profile/custom_profile_view.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/text/form_fields.h"
#include "brisel_ui/routes/navigator.h"
#include "korvel_app/core/method.h"
#include "korvel_app/database/groups.h"
#include "korvel_app/database/profiles.h"
#include "korvel_app/database/rules.h"
#include "korvel_app/providers/actions/profiles.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/custom_state.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/tests/file_dialog_support.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/custom/groups/proxy_groups_section.h"
#include "korvel_app/screens/custom/tests/custom_editor_fixture.h"
#include "platform/async/detach.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/loopback_http.h"

namespace korvel::screens::custom {
namespace hub_test {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

constexpr std::int64_t kHub = 61;

// What the rename dialog was asked, shared with the hook so that no fixture is captured.
struct RenameAsks {
  std::vector<providers::TextInputRequest> requests;
  std::optional<std::string> answer;
};

class CustomProfileViewTest : public testing::CustomEditorTest {
 protected:
  explicit CustomProfileViewTest(bool standIn = false) : CustomEditorTest(standIn) {}

  void SetUp() override {
    CustomEditorTest::SetUp();
    if (HasFatalFailure()) return;
    keep(providers::profilesProvider);
    state.setErrorPresenter([notices = notices](const providers::ErrorNotice& notice) { notices->push_back(notice); });
    environment->inputText = [asks = asks](providers::TextInputRequest request)
        -> QCoro::Task<std::optional<std::string>> {
      asks->requests.push_back(std::move(request));
      co_return asks->answer;
    };
  }

  std::optional<models::Profile> stored(std::int64_t id) {
    settleUi();
    return container().read(providers::profileProvider(id));
  }

  // The hub pushed over the home, ready and with its sections shown.
  CustomProfileView* open(std::int64_t id, bool isNew) {
    view = new CustomProfileView(container(), id, isNew);
    root.navigator().push(view);
    EXPECT_TRUE(processEventsUntil([&] { return view && view->sectionsShown(); }, 5s));
    settleUi();
    return view;
  }
  // Back, as the bar's back button asks for it; waits for the page to go.
  void leave() {
    root.navigator().maybePop();
    ASSERT_TRUE(processEventsUntil([&] { return root.navigator().depth() == 1; }, 5s));
    settleUi(80ms);
  }
  void storeRule(std::int64_t profileId) {
    await(insertRule(7001, profileId, models::RuleAction::MATCH, "", std::string("DIRECT")));
    settleUi();
  }
  void storeGroup(std::int64_t profileId, std::int64_t id, std::string name, std::vector<std::string> members,
                  std::optional<List<std::string>> use = std::nullopt) {
    await(db().batch([&](database::Batch& b) {
      db().proxyGroupsDao().putAll(b, {models::ProxyGroup{.profileId = profileId,
                                                          .id = id,
                                                          .name = std::move(name),
                                                          .type = models::GroupType::Selector,
                                                          .proxies = List<std::string>(std::move(members)),
                                                          .use = std::move(use),
                                                          .order = "a" + std::to_string(id)}});
    }));
    settleUi();
  }
  models::Profile newProfile() {
    const models::Profile profile = providers::createCustomProfile(container());
    settleUi();
    return profile;
  }
  static QString trailingText(ListItem* row) {
    if (!row) return QStringLiteral("<no row>");
    if (auto* count = brisel::childOfType<CountText>(row)) return count->text();
    if (auto* status = brisel::childOfType<StatusText>(row)) return status->text();
    return QStringLiteral("<no text>");
  }

  std::shared_ptr<RenameAsks> asks = std::make_shared<RenameAsks>();
  std::shared_ptr<std::vector<providers::ErrorNotice>> notices = std::make_shared<std::vector<providers::ErrorNotice>>();
  QPointer<CustomProfileView> view;
};

TEST_F(CustomProfileViewTest, LeavingDeletesAnUntouchedNewProfileAndAsksAFilledOneForAName) {
  // Closed at once: gone, and nothing was asked.
  const models::Profile untouched = newProfile();
  EXPECT_EQ(untouched.label, "Unnamed");
  EXPECT_EQ(container().read(providers::currentProfileIdProvider), std::optional(untouched.id)) << "none was current";
  open(untouched.id, true);
  EXPECT_TRUE(view->isUntouched());
  leave();
  EXPECT_FALSE(stored(untouched.id).has_value());
  EXPECT_TRUE(asks->requests.empty());

  // One rule and no group: it stays, and the first name is offered for renaming, all selected.
  const models::Profile filled = newProfile();
  open(filled.id, true);
  storeRule(filled.id);
  EXPECT_FALSE(view->isUntouched());
  asks->answer = "Work";
  leave();
  ASSERT_EQ(asks->requests.size(), 1u);
  EXPECT_TRUE(asks->requests[0].selectAll);
  EXPECT_EQ(asks->requests[0].initialValue, "Unnamed");
  ASSERT_TRUE(stored(filled.id).has_value());
  EXPECT_EQ(stored(filled.id)->label, "Work");
}

TEST_F(CustomProfileViewTest, LeavingAnExistingProfileBumpsItsTimeOnlyAfterAChangeAndNeverAsks) {
  const models::Profile profile = storeCustomProfile(kHub, "Home");
  const auto before = stored(kHub)->lastUpdateDate;
  open(kHub, false);
  leave();
  EXPECT_EQ(stored(kHub)->lastUpdateDate, before) << "nothing changed";

  clock.advance(1h);
  open(kHub, false);
  storeGroup(kHub, 801, "Auto", {"DIRECT"});
  leave();
  ASSERT_TRUE(stored(kHub).has_value()) << "an existing profile is never discarded";
  EXPECT_NE(stored(kHub)->lastUpdateDate, before);
  EXPECT_TRUE(asks->requests.empty());
  (void)profile;
}

TEST_F(CustomProfileViewTest, TheOverviewCountsIssuesProvidersAndTheSectionsInEffect) {
  storeCustomProfile(kHub);
  open(kHub, false);
  detail::CustomProfileOverview* overview = view->overview();
  ASSERT_NE(overview, nullptr);
  // Nothing overridden: DNS on, NTP and the sniffer off, no TUN keys.
  EXPECT_EQ(overview->counts().flags, (models::ProfileOverrideFlags{.dns = true, .ntp = false, .sniffer = false,
                                                                    .tunSettings = 0}));
  EXPECT_EQ(trailingText(overview->rowOf("dns")), QStringLiteral("Enabled"));
  EXPECT_EQ(trailingText(overview->rowOf("more")), QStringLiteral("Default"));
  EXPECT_EQ(trailingText(overview->rowOf("rules")), QStringLiteral("0"));
  EXPECT_FALSE(overview->bannerText().has_value());

  // Three groups naming what does not exist (one also a provider that is gone), two rules with
  // unknown targets.
  storeGroup(kHub, 811, "A", {"Nowhere"}, List<std::string>{"Gone"});
  storeGroup(kHub, 812, "B", {"Nowhere"});
  storeGroup(kHub, 813, "C", {"Nowhere"});
  await(insertRule(7101, kHub, models::RuleAction::DOMAIN, "a.com", std::string("Lost")));
  await(insertRule(7102, kHub, models::RuleAction::DOMAIN, "b.com", std::string("Gone")));
  ASSERT_TRUE(processEventsUntil([&] { return overview->counts().groupIssues == 3 && overview->counts().ruleIssues == 2; },
                                 5s))
      << overview->counts().groupIssues << " group issues, " << overview->counts().ruleIssues << " rule issues";
  EXPECT_EQ(overview->bannerText(), QStringLiteral("5 items have problems, and applying this profile may fail"));
  EXPECT_EQ(trailingText(overview->rowOf("rules")), QStringLiteral("2 / 2"));
  EXPECT_EQ(trailingText(overview->rowOf("providers")), QStringLiteral("1 / 1")) << "the missing provider";

  // The "More" page follows the profile while it is open; the sniffer switched on alone puts
  // one section in effect.
  auto* more = new detail::MoreSectionsView(container(), kHub);
  root.navigator().push(more);
  settleUi();
  EXPECT_EQ(trailingText(more->rowOf("sniffer")), QStringLiteral("Disabled"));
  EXPECT_EQ(trailingText(more->rowOf("tun")), QStringLiteral("Default"));
  EXPECT_EQ(trailingText(more->rowOf("dialerProxy")), QStringLiteral("None"));
  container().read(providers::profilesProvider.notifier())->updateProfile(kHub, [](models::Profile profile) {
    profile.overrides.snifferOverrideKeys = Set<models::SnifferOverrideKey>{models::SnifferOverrideKey::enable};
    profile.overrides.sniffer.enable = true;
    return profile;
  });
  ASSERT_TRUE(processEventsUntil([&] { return overview->counts().flags.sniffer; }, 3s));
  settleUi();
  EXPECT_EQ(trailingText(more->rowOf("sniffer")), QStringLiteral("Enabled"));
  root.navigator().pop();
  settleUi();
  EXPECT_EQ(trailingText(view->overview()->rowOf("more")), QStringLiteral("1 in effect"));
}

TEST_F(CustomProfileViewTest, AnImportAsksBeforeReplacingAndOneItCannotReadChangesNothing) {
  storeCustomProfile(kHub);
  open(kHub, false);
  EXPECT_TRUE(view->isEmptyForImport());

  // Not a profile: a dialog titled "Import" says why, nothing is written, the button comes back.
  async::detach(view->importIntoCustomProfile([]() -> QCoro::Task<QByteArray> { co_return QByteArray("just: text\n"); }));
  EXPECT_TRUE(view->isImporting());
  EXPECT_FALSE(view->importButton()->isEnabled());
  ASSERT_TRUE(processEventsUntil([&] { return !view->isImporting(); }, 5s));
  ASSERT_EQ(notices->size(), 1u);
  EXPECT_EQ((*notices)[0].title, std::optional<std::string>("Import"));
  EXPECT_FALSE((*notices)[0].silence) << "a dialog, not a banner";
  EXPECT_EQ((*notices)[0].message, "This file is not a config that can be imported");
  EXPECT_TRUE(view->isEmptyForImport());
  EXPECT_TRUE(view->importButton()->isEnabled());

  // A profile with a rule is asked first; declining keeps the rule.
  storeRule(kHub);
  const QByteArray document = "proxy-groups:\n  - {name: Auto, type: select, proxies: [DIRECT]}\n"
                              "rules:\n  - MATCH,Auto\n  - SUB-RULE,(NETWORK,tcp),sub\n";
  async::detach(view->importIntoCustomProfile([document]() -> QCoro::Task<QByteArray> { co_return document; }));
  ASSERT_TRUE(processEventsUntil([&] { return standingAlertOver(&root) != nullptr; }, 5s));
  EXPECT_EQ(alertQuestionOver(&root), QStringLiteral("Importing replaces the proxy groups, rules and settings this profile has now"));
  answerAlertOver(&root, QStringLiteral("Cancel"));
  ASSERT_TRUE(processEventsUntil([&] { return !view->isImporting(); }, 3s));
  ASSERT_EQ(container().read(providers::profileRulesProvider(kHub)).valueOrNull()->size(), 1u);

  // Replacing: the groups and rules are the document's, and the dropped SUB-RULE is told.
  async::detach(view->importIntoCustomProfile([document]() -> QCoro::Task<QByteArray> { co_return document; }));
  ASSERT_TRUE(processEventsUntil([&] { return standingAlertOver(&root) != nullptr; }, 5s));
  answerAlertOver(&root, QStringLiteral("Replace"));
  ASSERT_TRUE(processEventsUntil(
      [&] {
        return standingAlertOver(&root) &&
               alertQuestionOver(&root).value_or(QString()).contains(QStringLiteral("SUB-RULE"));
      },
      5s));
  EXPECT_EQ(alertQuestionOver(&root),
            QStringLiteral("1 SUB-RULE rule was dropped, since custom profiles do not support sub-rules"));
  answerAlertOver(&root, QStringLiteral("Confirm"));
  ASSERT_TRUE(processEventsUntil([&] { return !view->isImporting(); }, 3s));
  const auto rules = container().read(providers::profileRulesProvider(kHub));
  ASSERT_NE(rules.valueOrNull(), nullptr);
  ASSERT_EQ(rules.valueOrNull()->size(), 1u);
  EXPECT_EQ((*rules.valueOrNull())[0].value(), "MATCH,Auto");
}

TEST_F(CustomProfileViewTest, TheImportButtonsFileEntryImportsTheChosenFile) {
  QTemporaryDir files;
  ASSERT_TRUE(files.isValid());
  const QString path = files.filePath(QStringLiteral("profile.yaml"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("proxy-groups:\n  - {name: Media, type: select, proxies: [DIRECT]}\nrules:\n  - MATCH,Media\n");
  file.close();

  storeCustomProfile(kHub);
  open(kHub, false);
  auto* anchor = dynamic_cast<brisel::PopupAnchor*>(view->importButton()->parentWidget());
  ASSERT_NE(anchor, nullptr);
  ASSERT_TRUE(pickFromAnchorMenu(anchor, QStringLiteral("Import from file")));
  QFileDialog* dialog = korvel::testing::shownFileDialog(root);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(korvel::testing::chooseInFileDialog(dialog, path));
  // A blank profile is filled without a question.
  ASSERT_TRUE(processEventsUntil(
      [&] {
        const auto rules = container().read(providers::profileRulesProvider(kHub));
        return rules.valueOrNull() && rules.valueOrNull()->size() == 1 && !view->isImporting();
      },
      5s));
  EXPECT_EQ((*container().read(providers::profileRulesProvider(kHub)).valueOrNull())[0].value(), "MATCH,Media");
  const auto groups = container().read(providers::proxyGroupsProvider(kHub));
  ASSERT_NE(groups.valueOrNull(), nullptr);
  ASSERT_EQ(groups.valueOrNull()->size(), 1u);
  EXPECT_EQ((*groups.valueOrNull())[0].name, "Media");
  EXPECT_TRUE(notices->empty());
}

// ---- end to end ----

// The stand-in core with its applications counted.
class SetupCountingCore final : public core::CoreHandlerInterface {
 public:
  explicit SetupCountingCore(core::CoreHandlerInterface& inner) : _inner(inner) {}

  QCoro::Task<core::CoreResult> invoke(core::CoreMethod method, AnyValue arguments,
                                       std::optional<Duration> timeout) override {
    if (method == core::CoreMethod::configSetup) ++setups;
    co_return co_await _inner.invoke(method, std::move(arguments), timeout);
  }

  int setups = 0;

 private:
  core::CoreHandlerInterface& _inner;
};

class CustomProfileImportStandInTest : public CustomProfileViewTest {
 protected:
  CustomProfileImportStandInTest() : CustomProfileViewTest(true) {}
  std::shared_ptr<core::CoreHandlerInterface> makeCore() override { return core; }

  std::shared_ptr<SetupCountingCore> core = std::make_shared<SetupCountingCore>(standIn.handler);
};

TEST_F(CustomProfileImportStandInTest, ARealConfigurationFromLoopbackIsImportedAndRunsWithItsGroups) {
  QFile file(QStringLiteral(KORVEL_FIXTURES_DIR "/clash-configs/metacubex-docs-example-text.yaml"));
  if (!file.open(QIODevice::ReadOnly)) GTEST_SKIP() << "the shared fixtures are not here";
  // Its rule sets name a public host: they are served here instead, so that nothing leaves.
  korvel::testing::LoopbackHttpServer server;
  QByteArray document = file.readAll();
  document.replace("https://raw.githubusercontent.com", server.url(QStringLiteral("/rules")).toUtf8());
  server.routes["/profile.yaml"] = {.body = document};

  const models::Profile profile = newProfile();
  open(profile.id, true);
  asks->answer = "Imported";
  // The URL dialog, answered as the user types it.
  async::detach(view->handleImportFromUrl());
  brisel::InputDialog* dialog = nullptr;
  ASSERT_TRUE(processEventsUntil([&] { return (dialog = shownChildOver<brisel::InputDialog>(&root)) != nullptr; }, 5s));
  submitInputDialog(dialog, server.url(QStringLiteral("/profile.yaml")));
  ASSERT_TRUE(processEventsUntil(
      [&] {
        const auto groups = container().read(providers::proxyGroupsProvider(profile.id));
        return groups.valueOrNull() && groups.valueOrNull()->size() > 10 && !view->isImporting();
      },
      20s));
  leave();
  ASSERT_EQ(asks->requests.size(), 1u) << "a filled new profile is offered a name";

  // Leaving re-applies the current profile: the core runs the imported groups.
  ASSERT_TRUE(processEventsUntil(
      [&] {
        auto listing = standIn.handler.getProxiesData();
        auto data = korvel::testing::runUntilComplete(std::move(listing));
        return data.proxies.contains("Google") && data.proxies.contains("Telegram");
      },
      30s));
  EXPECT_EQ(stored(profile.id)->label, "Imported");

  // Leaving another profile after a change to its own rules touches it but applies nothing: it
  // is not current. The import's providers settle first, so that the applied setup is the
  // current one.
  storeCustomProfile(kHub, "Other");
  auto setup = container().read(providers::setupActionProvider.notifier());
  ASSERT_TRUE(processEventsUntil(
      [&] {
        auto checking = setup->isAppliedSetupCurrent();
        if (korvel::testing::runUntilComplete(std::move(checking))) return true;
        auto applying = setup->applyProfile({.force = true});
        korvel::testing::runUntilComplete(std::move(applying));
        return false;
      },
      20s));
  const int setups = core->setups;
  const auto before = stored(kHub)->lastUpdateDate;
  clock.advance(1h);
  open(kHub, false);
  storeRule(kHub);
  leave();
  settleUi(300ms);
  EXPECT_NE(stored(kHub)->lastUpdateDate, before);
  EXPECT_EQ(core->setups, setups);
}

}  // namespace hub_test
}  // namespace korvel::screens::custom
