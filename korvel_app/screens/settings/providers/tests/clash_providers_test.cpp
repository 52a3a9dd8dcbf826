// The rule providers page and its options form, driven with real clicks and keys: the form's
// checks, a batch import through the pool of four, the names imports are given, the delete
// question for a provider in use, and an import of a real rule set that the stand-in core
// fetches from loopback and compiles.

#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/text/text_field.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/core/method.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/database/database.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/chip_title.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/form/named_url_form.h"
#include "korvel_app/screens/components/picker.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/proxies/tests/providers_fixture.h"
#include "korvel_app/screens/settings/providers/clash_providers_view.h"
#include "korvel_app/screens/settings/providers/provider_form.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/loopback_http.h"

namespace korvel::screens::testing {
namespace {

using namespace std::chrono_literals;
using core::CoreMethod;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using models::ClashProvider;

void settleFor(std::chrono::milliseconds time = 30ms) { processEventsUntil([] { return false; }, time); }

// Replaces the text of a form field as a user would: select all, then type.
void typeInto(brisel::TextField* field, const QString& text) {
  QLineEdit* editor = field->editor();
  editor->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_Delete);
  QTest::keyClicks(editor, text);
}

// ---- the options form ----

class ProviderFormTest : public KitRootTest {
 protected:
  detail::ProviderForm* open(ClashProvider provider) {
    result.emplace(detail::showProviderForm(root.home(), std::move(provider), {"cn", "apps"}));
    detail::ProviderForm* form = nullptr;
    processEventsUntil([&] { return (form = brisel::childOfType<detail::ProviderForm>(&root)) != nullptr; }, 3s);
    settleFor(100ms);
    return form;
  }
  static std::optional<QString> shownError(detail::ProviderForm* form) { return form->page()->errorBanner()->message(); }
  static void submit(detail::ProviderForm* form) { clickCentre(form->page()->submitButton()); }

  std::optional<korvel::testing::TaskProbe<std::optional<ClashProvider>>> result;
};

TEST_F(ProviderFormTest, ChecksNameAndUrlOnlyAfterASubmitAndThenWithEveryKey) {
  const ClashProvider remote{.id = 7, .label = "ads", .url = "https://rules.example/ads.yaml",
                             .behavior = models::RuleProviderBehavior::domain,
                             .format = models::RuleProviderFormat::yaml, .order = 3};
  detail::ProviderForm* form = open(remote);
  ASSERT_NE(form, nullptr);
  ASSERT_NE(form->urlField(), nullptr) << "a remote provider shows its URL";

  typeInto(form->labelField(), QStringLiteral("   "));
  EXPECT_EQ(shownError(form), std::nullopt) << "nothing is said before the first submit";
  submit(form);
  EXPECT_EQ(shownError(form), QStringLiteral("Name cannot be empty"));
  EXPECT_TRUE(form->labelRow()->hasError());

  struct Case {
    QString name;
    QString url;
    std::optional<QString> message;
    bool urlMarked;
  };
  const Case cases[] = {
      {"cn", "https://rules.example/ads.yaml", QStringLiteral("Name already exists"), false},
      {"ads", "ftp://rules.example/ads.yaml", QStringLiteral("Only remote providers are supported"), true},
      {"ads", "rules.example", QStringLiteral("Only remote providers are supported"), true},
      {"ads", "http://exa mple/%zz", QStringLiteral("Only remote providers are supported"), true},
      {"ads", "  ", QStringLiteral("URL cannot be empty"), true},
      {"ads", "HTTPS://rules.example/other.yaml", std::nullopt, false},
  };
  for (const Case& c : cases) {
    // Each keystroke after the failed submit brings the message up to date.
    typeInto(form->labelField(), c.name);
    typeInto(form->urlField(), c.url);
    EXPECT_EQ(shownError(form), c.message) << c.name.toStdString() << " " << c.url.toStdString();
    EXPECT_EQ(form->urlRow()->hasError(), c.urlMarked) << c.url.toStdString();
  }

  // Enter in the name goes on to the URL; Enter there submits, trimmed.
  typeInto(form->labelField(), QStringLiteral("  renamed "));
  QTest::keyClick(form->labelField()->editor(), Qt::Key_Return);
  EXPECT_TRUE(form->urlField()->editor()->hasFocus());
  EXPECT_FALSE(result->done());
  typeInto(form->urlField(), QStringLiteral(" https://rules.example/v2.yaml "));
  QTest::keyClick(form->urlField()->editor(), Qt::Key_Return);
  ASSERT_TRUE(processEventsUntil([&] { return result->done(); }, 3s));
  ClashProvider expected = remote;
  expected.label = "renamed";
  expected.url = "https://rules.example/v2.yaml";
  EXPECT_EQ(result->get(), expected);
}

TEST_F(ProviderFormTest, AFormGoneWithItsWindowAnswersNone) {
  detail::ProviderForm* form = open({.id = 9, .label = "ads", .url = "https://rules.example/ads.yaml"});
  ASSERT_NE(form, nullptr);
  QWidget* sheet = form;
  while (sheet && !dynamic_cast<brisel::ModalSheet*>(sheet)) sheet = sheet->parentWidget();
  ASSERT_NE(sheet, nullptr);
  // The window goes and takes the sheet with it, unanswered: the wait ends rather than hangs.
  delete sheet;
  ASSERT_TRUE(processEventsUntil([&] { return result->done(); }, 3s));
  EXPECT_EQ(result->get(), std::nullopt);
}

TEST_F(ProviderFormTest, ALocalProviderKeepsItsOwnNameAndStaysLocal) {
  const ClashProvider local{.id = 8, .label = "apps", .behavior = models::RuleProviderBehavior::classical,
                            .format = models::RuleProviderFormat::text};
  // Its own label is not among the others: "apps" belongs to another here, so this one is
  // opened with a list that leaves it out.
  result.emplace(detail::showProviderForm(root.home(), local, {"cn"}));
  detail::ProviderForm* form = nullptr;
  processEventsUntil([&] { return (form = brisel::childOfType<detail::ProviderForm>(&root)) != nullptr; }, 3s);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->urlField(), nullptr);
  settleFor(100ms);
  // Enter in the name submits: there is no URL row.
  QTest::keyClick(form->labelField()->editor(), Qt::Key_Return);
  ASSERT_TRUE(processEventsUntil([&] { return result->done(); }, 3s));
  EXPECT_EQ(result->get(), local);
}

// ---- the page over a fake core ----

class ClashProvidersFixture : public ProvidersFixture {
 protected:
  void TearDown() override {
    delete view;
    ProvidersFixture::TearDown();
  }

  void store(const ClashProvider& provider) {
    runUntilComplete(_db->insertOnConflictUpdate(_db->clashProviders(), database::toCompanion(provider)));
  }
  void showPage(Picker* filePicker = nullptr) {
    view = new ClashProvidersView(container(), filePicker);
    root.setHome(view);
    ASSERT_TRUE(processEventsUntil([&] { return view->listPage()->shownCount().has_value(); }, 3s));
    settleFor(100ms);
  }
  std::vector<ClashProvider> stored() {
    const auto state = container().read(providers::clashProvidersProvider);
    return state.valueOrNull() ? state.valueOrNull()->toVector() : std::vector<ClashProvider>();
  }
  std::vector<std::string> storedLabels() {
    std::vector<std::string> labels;
    for (const auto& provider : stored()) labels.push_back(provider.label);
    return labels;
  }
  // The row whose title is `label`, with its context menu.
  brisel::ContextMenuRegion* rowOf(const QString& label) {
    for (auto* region : brisel::childrenOfType<brisel::ContextMenuRegion>(view))
      if (auto* title = brisel::childOfType<ChipTitle>(region); title && title->options().title == label) return region;
    return nullptr;
  }
  // Opens the bar's add menu with a click and picks its entry `label` with the keys.
  bool pickAddEntry(const QString& label) {
    form::ListEditorAddAction* add = view->listPage()->addAction();
    if (!add) return false;
    clickCentre(add->button());
    brisel::PopupMenu* menu = nullptr;
    processEventsUntil(
        [&] {
          for (auto* popup : brisel::childrenOfType<brisel::AnchoredPopup>(&root))
            if ((menu = dynamic_cast<brisel::PopupMenu*>(popup->content()))) return true;
          return false;
        },
        3s);
    if (!menu) {
      ADD_FAILURE() << "no add menu";
      return false;
    }
    settleFor(100ms);
    const auto& entries = add->menuEntries();
    const auto at = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.label == label; });
    if (at == entries.end()) {
      ADD_FAILURE() << "no entry " << label.toStdString();
      return false;
    }
    // Down to the entry, then Return, as from the keyboard.
    for (int i = 0; i <= int(at - entries.begin()); ++i) QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    return true;
  }
  form::NamedUrlForm* urlForm() {
    form::NamedUrlForm* found = nullptr;
    processEventsUntil([&] { return (found = brisel::childOfType<form::NamedUrlForm>(&root)) != nullptr; }, 3s);
    settleFor(100ms);
    return found;
  }
  ClashProvidersView* view = nullptr;
};

class ClashProvidersPageTest : public ClashProvidersFixture {
 protected:
  void SetUp() override {
    ClashProvidersFixture::SetUp();
    core = std::make_shared<core::testing::FakeCoreHandler>();
    startContainer(core, _dir.path());
  }
  static core::CoreResult compiled(const char* behavior, const char* format) {
    return core::CoreResult(Json{{"behavior", behavior}, {"format", format}});
  }

  std::shared_ptr<core::testing::FakeCoreHandler> core;
};

TEST_F(ClashProvidersPageTest, ABatchOfFortyNeverRunsMoreThanFourCompilesAndShowsTheFailureByName) {
  store({.id = 1, .label = "list", .url = "https://rules.example/old/list.yaml",
         .behavior = models::RuleProviderBehavior::domain, .format = models::RuleProviderFormat::yaml, .order = 0});
  showPage();
  core->hold(CoreMethod::ruleSetCompile);

  ASSERT_TRUE(pickAddEntry(QStringLiteral("Import from URL")));
  form::NamedUrlForm* form = urlForm();
  ASSERT_NE(form, nullptr);
  clickCentre(form->toggleButton());
  settleFor();
  QPlainTextEdit* box = brisel::childOfType<QPlainTextEdit>(form->batchSection());
  ASSERT_NE(box, nullptr);
  box->setFocus(Qt::MouseFocusReason);
  constexpr int kUrls = 40;
  for (int i = 0; i < kUrls; ++i) {
    // The last has no path: it is named after the page.
    QTest::keyClicks(box, i + 1 == kUrls ? QStringLiteral("https://rules.example/")
                                         : QStringLiteral("https://rules.example/%1/list.yaml").arg(i));
    if (i + 1 < kUrls) QTest::keyClick(box, Qt::Key_Return);
  }
  clickCentre(form->page()->submitButton());

  std::size_t answered = 0;
  std::size_t most = 0;
  while (answered < kUrls) {
    const std::size_t expected = std::min<std::size_t>(4, kUrls - answered);
    ASSERT_TRUE(processEventsUntil([&] { return core->waiting(CoreMethod::ruleSetCompile) >= expected; }, 5s))
        << "after " << answered << " answers only " << core->waiting(CoreMethod::ruleSetCompile) << " wait";
    settleFor(5ms);
    most = std::max(most, core->waiting(CoreMethod::ruleSetCompile));
    EXPECT_TRUE(view->listPage()->scaffold()->options().isLoading) << "busy from the first to the last";
    // The seventh fails: the others go on.
    core::testing::FakeCoreHandler::Answer reply = compiled("domain", "yaml");
    if (answered == 6)
      reply = std::make_exception_ptr(core::CoreMethodException(core::CoreErrorCode::ruleSetEmpty, "no entries"));
    ASSERT_TRUE(core->releaseOne(CoreMethod::ruleSetCompile, reply));
    ++answered;
  }
  EXPECT_EQ(most, 4u);
  ASSERT_TRUE(processEventsUntil([&] { return stored().size() == kUrls; }, 5s)) << stored().size();
  ASSERT_TRUE(processEventsUntil([&] { return !view->listPage()->scaffold()->options().isLoading; }, 5s));

  const std::vector<std::string> labels = storedLabels();
  EXPECT_EQ(labels.front(), "list");
  EXPECT_EQ(labels.back(), "Rule providers") << "a URL without a path is named after the page";
  std::vector<std::string> sorted = labels;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "every name is unique";
  EXPECT_NE(std::find(labels.begin(), labels.end(), "list(1)"), labels.end());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "list(38)"), labels.end());
  // The one failure, shown once at the end under its provider's name.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices.front().message, "list(7): The rule set has no usable entries");
}

TEST_F(ClashProvidersPageTest, DeletingAProviderInUseNamesItsProfilesAndOnlyAYesDeletes) {
  for (std::int64_t id : {21, 22}) {
    models::Profile profile;
    profile.id = id;
    profile.type = models::ProfileType::custom;
    profile.label = id == 21 ? "Home" : "Work";
    runUntilComplete(_db->insertOnConflictUpdate(_db->profiles(), database::toCompanion(profile)));
    runUntilComplete(_db->rulesDao().upsertRule(
        models::Rule{.id = id, .profileId = id, .ruleAction = models::RuleAction::RULE_SET, .ruleProvider = "ads"}));
  }
  ASSERT_TRUE(processEventsUntil([&] { return container().read(providers::profilesProvider).size() == 2; }, 3s));
  store({.id = 1, .label = "ads", .url = "https://rules.example/ads.yaml", .behavior = models::RuleProviderBehavior::domain,
         .format = models::RuleProviderFormat::yaml, .order = 0});
  store({.id = 2, .label = "cn", .behavior = models::RuleProviderBehavior::ipcidr,
         .format = models::RuleProviderFormat::text, .order = 1});
  const std::string cnFile = ClashProvider{.id = 2, .label = "cn"}.filePath(_dir.path().toStdString());
  QDir().mkpath(QFileInfo(QString::fromStdString(cnFile)).absolutePath());
  writeBytes(QString::fromStdString(cnFile), "1.0.0.0/8\n");
  writeBytes(QString::fromStdString(cnFile + ".mrs"), "compiled");
  showPage();

  ASSERT_TRUE(pickMenuEntry(rowOf(QStringLiteral("ads")), QStringLiteral("Delete")));
  EXPECT_EQ(question(), QStringLiteral("ads is still used by Home, Work, which will not work properly once it is "
                                       "deleted. Are you sure you want to delete it?"));
  answer(QStringLiteral("Cancel"));
  EXPECT_EQ(storedLabels(), (std::vector<std::string>{"ads", "cn"}));

  ASSERT_TRUE(pickMenuEntry(rowOf(QStringLiteral("cn")), QStringLiteral("Delete")));
  EXPECT_EQ(question(), QStringLiteral("Are you sure you want to delete this cn?"));
  answer(QStringLiteral("Delete"));
  EXPECT_EQ(storedLabels(), (std::vector<std::string>{"ads"}));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(cnFile)));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(cnFile + ".mrs")));
  EXPECT_TRUE(processEventsUntil(
      [&] { return runUntilComplete(_db->clashProvidersDao().ruleProviders().get()).size() == 1; }, 3s));
}

TEST_F(ClashProvidersPageTest, FileImportsAreNamedAfterTheFileAndCounted) {
  const QString picked = _dir.filePath(QStringLiteral("apps.list"));
  writeBytes(picked, "PROCESS-NAME,Telegram\n");
  Picker filePicker([picked](QPointer<QWidget>, QString) -> QCoro::Task<std::optional<QString>> { co_return picked; });
  core->answer(CoreMethod::ruleSetCompile, R"({"behavior": "classical", "format": "text"})");
  showPage(&filePicker);
  EXPECT_EQ(rowOf(QStringLiteral("apps")), nullptr);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(pickAddEntry(QStringLiteral("Import from file")));
    ASSERT_TRUE(processEventsUntil([&] { return stored().size() == std::size_t(i + 1); }, 3s)) << i;
  }
  EXPECT_EQ(storedLabels(), (std::vector<std::string>{"apps", "apps(1)", "apps(2)"}));
  EXPECT_TRUE(notices.empty());
  // Local, written and compiled by the core: the row says so, and its file is the picked text.
  ASSERT_TRUE(processEventsUntil([&] { return rowOf(QStringLiteral("apps(2)")) != nullptr; }, 3s));
  EXPECT_EQ(stored().back().behavior, models::RuleProviderBehavior::classical);
  EXPECT_EQ(readBytes(QString::fromStdString(stored().back().filePath(_dir.path().toStdString()))),
            "PROCESS-NAME,Telegram\n");
  const auto menu = menuLabelsAfterRightClick(rowOf(QStringLiteral("apps(2)")));
  EXPECT_EQ(menu, (std::vector<QString>{"Edit", "Options", "Delete"}));
}

// ---- the stand-in core ----

class ClashProvidersStandInTest : public ClashProvidersFixture {
 protected:
  void SetUp() override {
    ClashProvidersFixture::SetUp();
    startOnStandIn(standIn);
  }
  void TearDown() override {
    delete view;
    view = nullptr;
    standIn.close();
    ClashProvidersFixture::TearDown();
  }

  core::testing::StandInCore standIn;
  korvel::testing::LoopbackHttpServer server;
};

TEST_F(ClashProvidersStandInTest, ARealRuleSetImportedFromLoopbackIsCompiledByTheCore) {
  // The build names the shared fixtures beside the source tree; a checkout elsewhere names them.
  const QString fixture = qEnvironmentVariable("KORVEL_FIXTURES_DIR", QStringLiteral(KORVEL_FIXTURES_DIR)) +
                          QStringLiteral("/rule-providers/loyalsoldier-clash-rules-direct.txt");
  if (!QFile::exists(fixture)) GTEST_SKIP() << "no shared fixtures at " << fixture.toStdString();
  server.routes["/direct.txt"] = {.body = readBytes(fixture)};
  showPage();
  if (HasFatalFailure()) return;

  // The named-URL form, filled by typing.
  std::vector<QString> labels;
  for (const auto& entry : view->listPage()->addAction()->menuEntries()) labels.push_back(entry.label);
  EXPECT_EQ(labels, (std::vector<QString>{"Start from scratch", "Import from URL", "Import from file"}));
  ASSERT_TRUE(pickAddEntry(QStringLiteral("Import from URL")));
  form::NamedUrlForm* form = urlForm();
  ASSERT_NE(form, nullptr);
  typeInto(form->urlField(), server.url("/direct.txt"));
  QTest::keyClick(form->urlField()->editor(), Qt::Key_Return);

  const auto storedOne = [&]() -> std::optional<ClashProvider> {
    const auto state = container().read(providers::clashProvidersProvider);
    if (!state.valueOrNull() || state.valueOrNull()->size() != 1) return std::nullopt;
    return state.valueOrNull()->front();
  };
  ASSERT_TRUE(processEventsUntil([&] { return storedOne().has_value(); }, 20s))
      << (notices.empty() ? std::string() : notices.front().message);
  const ClashProvider provider = *storedOne();
  EXPECT_EQ(provider.label, "direct") << "named after the URL's file, without its extension";
  EXPECT_EQ(provider.behavior, models::RuleProviderBehavior::domain);
  EXPECT_EQ(provider.format, models::RuleProviderFormat::yaml);
  ASSERT_TRUE(provider.storedConverted());
  const std::string home = standIn.home.path().toStdString();
  EXPECT_EQ(readBytes(QString::fromStdString(provider.filePath(home))), server.routes["/direct.txt"].body);
  // The core kept it compiled, in a form it reads back: every entry of the fixture.
  const QByteArray compiledBytes = readBytes(QString::fromStdString(provider.corePath(home)));
  EXPECT_TRUE(compiledBytes.startsWith(QByteArray("\x28\xb5\x2f\xfd", 4)));
  const std::string dumped = runUntilComplete(standIn.handler.dumpRuleSet(provider.corePath(home)));
  EXPECT_EQ(std::count(dumped.begin(), dumped.end(), '\n'), 117172 + 1);
  const auto again = runUntilComplete(standIn.handler.compileRuleSet(provider.fileName() + ".mrs", std::nullopt));
  EXPECT_EQ(again, (core::CoreHandlerInterface::RuleSetKind{models::RuleProviderBehavior::domain,
                                                             models::RuleProviderFormat::mrs}));
  EXPECT_TRUE(notices.empty());
}

}  // namespace
}  // namespace korvel::screens::testing
