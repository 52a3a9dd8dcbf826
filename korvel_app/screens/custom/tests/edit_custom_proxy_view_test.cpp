// The custom proxy editor driven as a user drives it, in its nested sheet over a database file
// and the stand-in core: the rows a proxy opens with, the option rows that come with a choice
// and what of them is kept, typing, saving, the core's refusals, deleting and the quick edit.

#include "korvel_app/screens/custom/custom_proxies/edit_custom_proxy_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTest>
#include <chrono>
#include <memory>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/motion/animated_entries.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/routes/navigator_key.h"
#include "brisel_ui/text/form_fields.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/database/custom_proxies.h"
#include "korvel_app/database/groups.h"
#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/editing.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/form/custom_issues_banner.h"
#include "korvel_app/screens/components/form/selection_sheet.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/custom/custom_proxies/share_link_dialog.h"
#include "korvel_app/screens/custom/tests/custom_editor_fixture.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::screens::custom {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using models::CustomProxy;
using models::ProxyField;

// The stand-in core, with the checks of proxies counted and, when the test asks, held until
// it lets them through or failed, and the names of the proxies read from links dropped.
class GatedCore final : public core::CoreHandlerInterface {
 public:
  explicit GatedCore(core::CoreHandlerInterface& inner) : _inner(inner) {}

  QCoro::Task<core::CoreResult> invoke(core::CoreMethod method, AnyValue arguments,
                                       std::optional<Duration> timeout) override {
    if (method == core::CoreMethod::proxyValidate) {
      checked.push_back(arguments.json());
      if (holdChecks) {
        async::Completer<bool> gate;
        _gates.push_back(gate);
        co_await gate;
      }
      if (failChecks) throw std::runtime_error("core is not connected");
    }
    core::CoreResult result = co_await _inner.invoke(method, std::move(arguments), timeout);
    if (method == core::CoreMethod::shareLinkDecode && dropDecodedNames) {
      Json lines = result.value().json();
      for (Json& line : lines)
        for (Json& proxy : line) proxy.erase("name");
      result = core::CoreResult(std::move(lines));
    }
    co_return result;
  }

  // Lets the oldest held check through.
  void releaseOne() {
    if (_gates.empty()) return;
    async::Completer<bool> gate = _gates.front();
    _gates.erase(_gates.begin());
    gate.complete(true);
  }
  std::size_t held() const { return _gates.size(); }

  bool holdChecks = false;
  bool failChecks = false;
  bool dropDecodedNames = false;
  std::vector<Json> checked;

 private:
  core::CoreHandlerInterface& _inner;
  std::vector<async::Completer<bool>> _gates;
};

Json editorJson(const char* text) { return Json::parse(text); }

CustomProxy storedProxy(std::int64_t id, const char* definition, Set<ProxyField> emptyOptions = {}) {
  return CustomProxy{.id = id, .definition = definitionOf(editorJson(definition)), .emptyOptions = emptyOptions};
}

class EditCustomProxyViewTest : public testing::CustomEditorTest {
 protected:
  EditCustomProxyViewTest() : CustomEditorTest(true) {}
  std::shared_ptr<core::CoreHandlerInterface> makeCore() override { return core; }

  void SetUp() override {
    CustomEditorTest::SetUp();
    if (HasFatalFailure()) return;
    keep(providers::customProxiesProvider);
    settleEditor();
  }

  static void settleEditor() { processEventsUntil([] { return false; }, 30ms); }

  List<CustomProxy> proxies() {
    const auto value = container().read(providers::customProxiesProvider);
    return value.valueOrNull() ? *value.valueOrNull() : List<CustomProxy>();
  }
  void store(const CustomProxy& proxy) {
    await(db().customProxiesDao().upsertProxy("a" + std::to_string(proxy.id), proxy));
    processEventsUntil([&] { return storedOf(proxy.id).has_value(); }, 3s);
  }
  std::optional<CustomProxy> storedOf(std::int64_t id) {
    for (const CustomProxy& proxy : proxies())
      if (proxy.id == id) return proxy;
    return std::nullopt;
  }

  // Opens the editor and waits for it.
  EditCustomProxyView* open(std::optional<CustomProxy> proxy = std::nullopt) {
    processEventsUntil([&] { return container().read(providers::customProxiesProvider).hasValue(); }, 3s);
    async::detach(openCustomProxyEditor(root.home(), container(), std::move(proxy)));
    EditCustomProxyView* view = nullptr;
    processEventsUntil(
        [&] {
          view = brisel::childOfType<EditCustomProxyView>(&root);
          return view != nullptr;
        },
        3s);
    settleEditor();
    return view;
  }
  bool closed() {
    return processEventsUntil([&] { return brisel::childOfType<EditCustomProxyView>(&root) == nullptr; }, 10s);
  }
  static CustomProxy edited(EditCustomProxyView* view) { return view->currentProxy(); }

  // The keys of a section's rows, leaving ones left out.
  static std::vector<QString> keysOf(ProxyListSection* section) {
    std::vector<QString> keys;
    for (const QString& key : section->shownKeys())
      if (!section->entries()->isLeaving(key)) keys.push_back(key);
    return keys;
  }

  // The bar's button named `tooltip` (its accessible name), as the user finds it by its tip.
  void clickBar(EditCustomProxyView* view, const QString& tooltip) {
    for (auto* button : brisel::childrenOfType<brisel::StyledButton>(view->scaffold()->appBar()))
      if (button->accessibleName() == tooltip) {
        clickWhereUserWould(button);
        return;
      }
    ADD_FAILURE() << "no bar action " << tooltip.toStdString();
  }
  void clickRow(EditCustomProxyView* view, const QString& key) {
    QWidget* row = view->rowOf(key);
    ASSERT_NE(row, nullptr) << key.toStdString();
    auto* formRow = dynamic_cast<form::FormRow*>(row);
    ASSERT_NE(formRow, nullptr) << key.toStdString();
    clickWhereUserWould(formRow->labelView());
    settleEditor();
  }
  void clickRemove(EditCustomProxyView* view, const QString& key) {
    auto* button = brisel::childOfType<EntryButton>(view->rowOf(key));
    ASSERT_NE(button, nullptr) << key.toStdString();
    clickWhereUserWould(button->button());
    settleEditor();
  }
  // Replaces the link in the quick edit and confirms.
  void quickEdit(EditCustomProxyView* view, const QString& link) {
    clickBar(view, QStringLiteral("Quick edit"));
    detail::ShareLinkDialog* dialog = nullptr;
    processEventsUntil([&] { return (dialog = brisel::childOfType<detail::ShareLinkDialog>(&root)) != nullptr; }, 3s);
    ASSERT_NE(dialog, nullptr);
    standingAlertOver(&root);
    QWidget* input = dialog->field()->input();
    QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(input, Qt::Key_Backspace);
    QTest::keyClicks(input, link);
    clickWhereUserWould(dialog->confirmButton());
    ASSERT_TRUE(processEventsUntil([&] { return brisel::childOfType<detail::ShareLinkDialog>(&root) == nullptr; }, 5s));
    settleEditor();
  }
  // Types into a text row's field; `clear` empties it first.
  void type(EditCustomProxyView* view, const QString& key, const QString& text, bool clear = false) {
    brisel::TextFormField* field = textFieldOf(view->rowOf(key));
    ASSERT_NE(field, nullptr) << key.toStdString();
    QWidget* input = field->input();
    if (clear) {
      QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(input, Qt::Key_Backspace);
    }
    QTest::keyClicks(input, text);
    settleEditor();
  }
  // Picks `label` on the selection page standing in the editor's sheet, and waits for the page
  // to close unless it is one that `stays`.
  template <class T>
  void pick(const QString& label, bool stays = false) {
    form::SelectionSheet<T>* sheet = nullptr;
    processEventsUntil([&] { return (sheet = brisel::childOfType<form::SelectionSheet<T>>(&root)) != nullptr; }, 3s);
    ASSERT_NE(sheet, nullptr);
    settleEditor();
    for (const form::VisibleSelectionSection& section : sheet->visibleSections())
      for (std::size_t item : section.items) {
        const form::SelectionPlace place{section.section, item};
        if (labelOfItem(sheet->itemAt(place)) != label) continue;
        QWidget* row = sheet->rowOf(place);
        ASSERT_NE(row, nullptr) << label.toStdString();
        clickWhereUserWould(row);
        if (!stays)
          processEventsUntil([&] { return brisel::childOfType<form::SelectionSheet<T>>(&root) == nullptr; }, 3s);
        settleEditor();
        return;
      }
    ADD_FAILURE() << "no choice " << label.toStdString();
  }
  static bool offers(form::SelectionSheet<ProxyField>* sheet, ProxyField field) {
    for (const form::VisibleSelectionSection& section : sheet->visibleSections())
      for (std::size_t item : section.items)
        if (sheet->itemAt({section.section, item}) == field) return true;
    return false;
  }
  static QString labelOfItem(const std::string& item) { return QString::fromStdString(item); }
  static QString labelOfItem(ProxyField field) { return fieldLabel(field); }
  // Closes the standing alert with its button `label`.
  void answer(const QString& label) { answerAlertOver(&root, label); }

  std::shared_ptr<GatedCore> core = std::make_shared<GatedCore>(standIn.handler);
};

TEST_F(EditCustomProxyViewTest, ANewProxyKeepsQuietAboutItsEmptyNameUntilASaveFails) {
  EditCustomProxyView* view = open();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->scaffold()->options().title, QStringLiteral("Add proxy"));
  const std::vector<ProxyListSection*>& sections = view->sections();
  EXPECT_EQ(keysOf(sections[0]), (std::vector<QString>{"name", "type", "server", "port", "cipher", "udp"}));
  EXPECT_EQ(keysOf(sections[1]), std::vector<QString>{});
  EXPECT_EQ(keysOf(sections[2]), std::vector<QString>{"password"});
  EXPECT_EQ(keysOf(sections[4]), std::vector<QString>{});
  EXPECT_EQ(summaryTextOf(view->rowOf("type")), QStringLiteral("ss"));
  EXPECT_EQ(summaryTextOf(view->rowOf("cipher")), QStringLiteral("Required"));
  EXPECT_TRUE(view->shownIssues().empty());
  EXPECT_FALSE(view->issuesBanner()->message());

  clickBar(view, QStringLiteral("Save"));
  EXPECT_EQ(alertQuestionOver(&root), QStringLiteral("The name is empty"));
  answer(QStringLiteral("Confirm"));
  // A name issue blocks the save before the core is asked.
  EXPECT_TRUE(core->checked.empty());
  EXPECT_TRUE(proxies().empty());
  ASSERT_EQ(view->shownIssues().size(), 1u);
  EXPECT_TRUE(view->shownIssues()[0].as<models::EmptyNameIssue>());
  EXPECT_EQ(view->issuesBanner()->message(), QStringLiteral("The name is empty"));
  EXPECT_TRUE(dynamic_cast<form::FormRow*>(view->rowOf("name"))->hasError());
}

TEST_F(EditCustomProxyViewTest, ThePortIsStoredAsANumberAndClearingItRemovesIt) {
  EditCustomProxyView* view = open();
  ASSERT_NE(view, nullptr);
  type(view, "port", "0443");
  EXPECT_EQ(valueAt(edited(view), {"port"}), std::optional(Json(443)));
  // Letters do not go in.
  type(view, "port", "x");
  EXPECT_EQ(valueAt(edited(view), {"port"}), std::optional(Json(443)));
  type(view, "port", "", true);
  EXPECT_EQ(valueAt(edited(view), {"port"}), std::nullopt);
  // Nor does a comma into a name.
  type(view, "name", "a,b");
  EXPECT_EQ(edited(view).name(), "ab");
}

TEST_F(EditCustomProxyViewTest, WebSocketRowsComeEmptyAndOnlyThoseNeverFilledComeBack) {
  store(storedProxy(
      7, R"({"name": "v", "type": "vmess", "server": "a.example", "port": 443, "uuid": "b831381d-6324-4d53-ad4f-8cda48b30811", "cipher": "auto", "alterId": 0})"));
  EditCustomProxyView* view = open(proxies()[0]);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->scaffold()->options().title, QStringLiteral("Edit proxy"));
  EXPECT_EQ(keysOf(view->sections()[4]), std::vector<QString>{"delete"});

  clickRow(view, "add");
  pick<ProxyField>(QStringLiteral("Network"), true);
  EXPECT_EQ(summaryTextOf(view->rowOf("network")), QStringLiteral("tcp"));
  // The sheet stays with the other settings, the picked one gone from it; back to the editor.
  auto* adding = brisel::childOfType<form::SelectionSheet<ProxyField>>(&root);
  ASSERT_NE(adding, nullptr);
  EXPECT_FALSE(offers(adding, ProxyField::network));
  EXPECT_TRUE(offers(adding, ProxyField::tfo));
  auto* back = adding->scaffold()->appBar()->findChild<brisel::AppBarActionButton*>("leading");
  ASSERT_NE(back, nullptr);
  clickWhereUserWould(back);
  ASSERT_TRUE(processEventsUntil([&] { return brisel::childOfType<form::SelectionSheet<ProxyField>>(&root) == nullptr; }, 3s));
  settleEditor();
  clickRow(view, "network");
  pick<std::string>(QStringLiteral("ws"));
  EXPECT_EQ(keysOf(view->sections()[3]),
            (std::vector<QString>{"network", "ws-opts.path", "ws-opts.headers.Host", "ws-opts.headers",
                                  "ws-opts.max-early-data", "ws-opts.early-data-header-name",
                                  "ws-opts.v2ray-http-upgrade", "add"}));
  EXPECT_EQ(valueAt(edited(view), {"ws-opts"}), std::nullopt);
  // Filled, then emptied again: the row stays for now.
  type(view, "ws-opts.path", "/a");
  type(view, "ws-opts.path", "", true);
  EXPECT_NE(view->rowOf("ws-opts.path"), nullptr);

  clickBar(view, QStringLiteral("Save"));
  ASSERT_TRUE(closed());
  settle();
  const CustomProxy saved = proxies()[0];
  EXPECT_EQ(saved.emptyOptions, (Set<ProxyField>{ProxyField::wsHost, ProxyField::wsHeaders, ProxyField::wsMaxEarlyData,
                                                  ProxyField::wsEarlyDataHeaderName, ProxyField::wsHttpUpgrade}));
  EXPECT_EQ(rawOne("SELECT count(*) FROM custom_proxies"), "1");

  view = open(saved);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(keysOf(view->sections()[3]),
            (std::vector<QString>{"network", "ws-opts.headers.Host", "ws-opts.headers", "ws-opts.max-early-data",
                                  "ws-opts.early-data-header-name", "ws-opts.v2ray-http-upgrade", "add"}));
  // Away from ws, the WebSocket rows go.
  clickRow(view, "network");
  pick<std::string>(QStringLiteral("grpc"));
  EXPECT_EQ(keysOf(view->sections()[3]), (std::vector<QString>{"network", "grpc-opts.grpc-service-name", "add"}));
  clickRemove(view, "grpc-opts.grpc-service-name");
  EXPECT_EQ(keysOf(view->sections()[3]), (std::vector<QString>{"network", "add"}));
}

TEST_F(EditCustomProxyViewTest, TwoQuickSavesStoreOnce) {
  EditCustomProxyView* view = open();
  ASSERT_NE(view, nullptr);
  type(view, "name", "first");
  type(view, "server", "a.example");
  type(view, "port", "8388");
  type(view, "password", "secret");
  clickRow(view, "cipher");
  pick<std::string>(QStringLiteral("aes-128-gcm"));

  core->holdChecks = true;
  clickBar(view, QStringLiteral("Save"));
  clickBar(view, QStringLiteral("Save"));
  ASSERT_TRUE(processEventsUntil([&] { return core->held() == 1; }, 3s));
  settleEditor();
  EXPECT_EQ(core->held(), 1u);
  EXPECT_TRUE(view->isSaving());
  core->holdChecks = false;
  core->releaseOne();
  ASSERT_TRUE(closed());
  settle();
  ASSERT_EQ(proxies().size(), 1u);
  EXPECT_EQ(proxies()[0].name(), "first");
  EXPECT_NE(proxies()[0].id, -1);
  EXPECT_EQ(core->checked.size(), 1u);
  EXPECT_EQ(rawOne("SELECT count(*) FROM custom_proxies"), "1");
}

TEST_F(EditCustomProxyViewTest, AChangeWhileTheCoreChecksMakesTheSaveStartOver) {
  store(storedProxy(3, R"({"name": "s", "type": "ss", "server": "old.example", "port": 1, "cipher": "none"})"));
  EditCustomProxyView* view = open(proxies()[0]);
  ASSERT_NE(view, nullptr);
  core->holdChecks = true;
  clickBar(view, QStringLiteral("Save"));
  ASSERT_TRUE(processEventsUntil([&] { return core->held() == 1; }, 3s));
  type(view, "server", "", true);
  type(view, "server", "new.example");
  core->releaseOne();
  ASSERT_TRUE(processEventsUntil([&] { return core->held() == 1; }, 3s));
  EXPECT_EQ(core->checked.back()["proxies"][0]["server"], "new.example");
  core->holdChecks = false;
  core->releaseOne();
  ASSERT_TRUE(closed());
  settle();
  EXPECT_EQ(proxyServer(proxies()[0]), "new.example");
  EXPECT_EQ(rawOne("SELECT count(*) FROM custom_proxies"), "1");
}

TEST_F(EditCustomProxyViewTest, WhatTheCoreRefusesIsToldAndShown) {
  struct Case {
    bool failing;
    const char* said;
  };
  for (const Case& c : {Case{false, "The core cannot parse this proxy: password is missing"},
                        Case{true, "The core cannot parse this proxy: core is not connected"}}) {
    SCOPED_TRACE(c.said);
    core->failChecks = c.failing;
    EditCustomProxyView* view = open();
    ASSERT_NE(view, nullptr);
    type(view, "name", "p");
    type(view, "server", "a.example");
    type(view, "port", "1");
    clickRow(view, "cipher");
    pick<std::string>(QStringLiteral("aes-128-gcm"));
    clickBar(view, QStringLiteral("Save"));
    EXPECT_EQ(alertQuestionOver(&root), QString::fromUtf8(c.said));
    answer(QStringLiteral("Confirm"));
    EXPECT_EQ(view->issuesBanner()->message(), QString::fromUtf8(c.said));
    EXPECT_TRUE(proxies().empty());
    // Leaving without saving.
    popSheetOrRoute(view);
    ASSERT_TRUE(closed());
  }
}

TEST_F(EditCustomProxyViewTest, TheLiveCheckShowsWhatTheNewestDefinitionGets) {
  store(storedProxy(4, R"({"name": "t", "type": "trojan", "server": "a.example", "port": 443})"));
  EditCustomProxyView* view = open(proxies()[0]);
  ASSERT_NE(view, nullptr);
  // Nothing is asked before the typing rests.
  clock.advance(399ms);
  settleEditor();
  EXPECT_TRUE(core->checked.empty());
  clock.advance(1ms);
  ASSERT_TRUE(processEventsUntil([&] { return view->issuesBanner()->message().has_value(); }, 3s));
  EXPECT_EQ(view->issuesBanner()->message(), QStringLiteral("The core cannot parse this proxy: password is missing"));
  type(view, "password", "x");
  clock.advance(400ms);
  ASSERT_TRUE(processEventsUntil([&] { return !view->issuesBanner()->message().has_value(); }, 3s));
  EXPECT_EQ(core->checked.size(), 2u);
}

TEST_F(EditCustomProxyViewTest, DeletingAProxyStillInUseAsksSoAndDecliningKeepsIt) {
  await(insertProfile(1));
  models::ProxyGroup group;
  group.profileId = 1;
  group.id = 10;
  group.name = "G";
  group.proxies = List<std::string>{"used"};
  group.order = "a";
  await(db().insertOnConflictUpdate(db().proxyGroups(), database::toCompanion(group)));
  store(storedProxy(5, R"({"name": "used", "type": "direct"})"));
  Subscription keepProfiles = container().listen(providers::profilesProvider, [](const auto&) {});
  processEventsUntil([&] { return container().read(providers::profilesProvider).size() == 1; }, 3s);
  EditCustomProxyView* view = open(proxies()[0]);
  ASSERT_NE(view, nullptr);

  clickRow(view, "delete");
  const std::optional<QString> question = alertQuestionOver(&root);
  ASSERT_TRUE(question);
  EXPECT_TRUE(question->startsWith(QStringLiteral("used is still used by "))) << question->toStdString();
  answer(QStringLiteral("Cancel"));
  settle();
  EXPECT_EQ(proxies().size(), 1u);
  EXPECT_NE(brisel::childOfType<EditCustomProxyView>(&root), nullptr);

  clickRow(view, "delete");
  answer(QStringLiteral("Delete"));
  ASSERT_TRUE(closed());
  settle();
  EXPECT_TRUE(proxies().empty());
  EXPECT_EQ(rawOne("SELECT count(*) FROM custom_proxies"), "0");
}

TEST_F(EditCustomProxyViewTest, AQuickEditKeepsTheNameOrMakesItsOwnUnique) {
  store(storedProxy(1, R"({"name": "taken", "type": "direct"})"));
  store(storedProxy(2, R"({"name": "mine", "type": "trojan", "server": "a.example", "port": 443, "password": "pw"})"));
  EditCustomProxyView* view = open(storedOf(2));
  ASSERT_NE(view, nullptr);
  // A core that reads links into proxies without names: the proxy keeps its own.
  core->dropDecodedNames = true;
  quickEdit(view, QStringLiteral("ss://YWVzLTEyOC1nY206cHc=@b.example:8443"));
  EXPECT_EQ(edited(view).name(), "mine");
  EXPECT_EQ(edited(view).type(), "ss");
  EXPECT_EQ(proxyServer(edited(view)), "b.example");
  core->dropDecodedNames = false;
  quickEdit(view, QStringLiteral("trojan://pw@c.example:443#taken"));
  EXPECT_EQ(edited(view).name(), "taken-01");
  // The text rows are made again from the new definition.
  EXPECT_EQ(textFieldOf(view->rowOf("server"))->text(), QStringLiteral("c.example"));
  EXPECT_EQ(textFieldOf(view->rowOf("name"))->text(), QStringLiteral("taken-01"));
}

// One proxy of every type the picker offers, saved as the editor saves it, then written as a
// share link by the core and read back: the link gives the stored definition again.
TEST_F(EditCustomProxyViewTest, EveryTypeSavesAndComesBackFromItsShareLink) {
  QFile file(QStringLiteral(KORVEL_PROXY_SAMPLES));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const Json samples = Json::parse(file.readAll().toStdString());
  ASSERT_TRUE(samples.is_array());
  std::vector<std::string> types;
  for (const Json& sample : samples) types.push_back(sample.at("type").get<std::string>());
  EXPECT_EQ(types, proxyTypes());
  processEventsUntil([&] { return container().read(providers::customProxiesProvider).hasValue(); }, 3s);

  QWidget context;
  for (std::size_t n = 0; n < samples.size(); ++n) {
    const Json& sample = samples[n];
    const std::string type = sample.at("type").get<std::string>();
    const CustomProxy opened{.id = -1, .definition = definitionOf(sample)};
    container::ProviderContainer scope(
        {providers::customProxyProvider.overrideWithBuild([opened](container::Ref, auto&) { return opened; })},
        &container());
    std::optional<std::string> rejected;
    const bool saved = korvel::testing::runUntilComplete(
        saveCustomProxy(&context, scope, [&](std::string message) { rejected = std::move(message); }));
    ASSERT_TRUE(saved) << type << ": " << rejected.value_or("");
    const CustomProxy stored = scope.read(providers::customProxyProvider);
    EXPECT_GT(stored.id, 0) << type;
    processEventsUntil([&] { return proxies().size() == n + 1; }, 3s);
    EXPECT_EQ(proxies().back().definition, opened.definition) << type;

    const auto links = korvel::testing::runUntilComplete(
        standIn.handler.encodeShareLinks(List<AnyValue>({AnyValue(definitionJson(stored.definition))})));
    ASSERT_EQ(links.size(), 1u) << type;
    const auto decoded = korvel::testing::runUntilComplete(standIn.handler.decodeShareLinks({links[0]}));
    ASSERT_EQ(decoded.size(), 1u) << type;
    ASSERT_EQ(decoded[0].size(), 1u) << type;
    EXPECT_EQ(definitionOf(decoded[0][0].json()), stored.definition) << type;
  }
}

}  // namespace
}  // namespace korvel::screens::custom
