// The external providers section over a fake core: the file kind from a file's first bytes,
// paths kept inside the core's home, the count texts, the busy row, the update of all
// providers with its failures, and uploads that reach the file only after the core took them.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <chrono>
#include <map>
#include <memory>
#include <set>

#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/lists/list_header.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/status/loading.h"
#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/screens/components/chip_title.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/picker.h"
#include "korvel_app/screens/components/subscription_views.h"
#include "brisel_ui/controls/common_button.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "korvel_app/screens/editor/editor_view.h"
#include "codeloom/code_area.h"
#include "codeloom/controller.h"
#include "korvel_app/screens/proxies/providers.h"
#include "korvel_app/screens/proxies/tests/providers_fixture.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/routes/navigator.h"

namespace korvel::screens::testing {
namespace {

using namespace std::chrono_literals;
using core::CoreMethod;
using detail::ProviderFile;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;

models::ExternalProvider providerNamed(std::string name, std::string type = "Proxy",
                                       std::optional<std::string> path = std::nullopt) {
  return {.name = std::move(name),
          .type = std::move(type),
          .path = std::move(path),
          .count = 3,
          .vehicleType = "HTTP",
          .updateAt = DateTime::fromSecondsSinceEpoch(1'700'000'000)};
}

// ---- file kind and confinement ----

TEST(ProviderFileKind, IsDecidedFromTheFirst1024Bytes) {
  korvel::testing::TempDir home;
  const auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile file(home.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return home.filePath(name).toStdString();
  };
  // A real compressed rule set, as the core keeps compiled ones.
  const QString zstd = QStandardPaths::findExecutable(QStringLiteral("zstd"));
  ASSERT_FALSE(zstd.isEmpty()) << "zstd is installed by scripts/setup";
  write("rules.txt", "DOMAIN-SUFFIX,example.com\nDOMAIN,a.example\n");
  ASSERT_EQ(QProcess::execute(zstd, {"-q", "-f", home.filePath("rules.txt"), "-o", home.filePath("rules.mrs")}), 0);

  QByteArray lateZero(1024, 'a');
  lateZero += '\0';
  lateZero += QByteArray(1'000'000, 'b');
  QByteArray earlyZero("payload:\n");
  earlyZero += '\0';
  const struct {
    std::optional<std::string> path;
    ProviderFile kind;
    const char* what;
  } cases[] = {
      {home.filePath("rules.mrs").toStdString(), ProviderFile::ruleSet, "zstd frame"},
      {write("early.bin", earlyZero), ProviderFile::binary, "a zero byte within the first 1024"},
      {write("late.yaml", lateZero), ProviderFile::text, "a zero byte after the first 1024"},
      {write("plain.yaml", "proxies: []\n"), ProviderFile::text, "text"},
      {home.filePath("sub/missing.yaml").toStdString(), ProviderFile::text, "a missing file"},
      {std::nullopt, ProviderFile::binary, "no path"},
      {std::string(), ProviderFile::binary, "an empty path"},
      {home.filePath("sub").toStdString() + "/../../elsewhere.yaml", ProviderFile::binary, "outside the home"},
  };
  for (const auto& c : cases) EXPECT_EQ(providerFileKindOf(c.path, home.path()), c.kind) << c.what;
}

TEST(ProviderPaths, ArePathsInsideTheHomeOnly) {
  korvel::testing::TempDir root;
  ASSERT_TRUE(QDir(root.path()).mkpath("home/providers"));
  ASSERT_TRUE(QDir(root.path()).mkpath("outside"));
  const QString home = root.filePath("home");
  ASSERT_TRUE(QFile::link(root.filePath("outside"), home + "/escape"));
  EXPECT_EQ(confinedProviderPath(home + "/providers/a.yaml", home), QFileInfo(home).canonicalFilePath() + "/providers/a.yaml");
  EXPECT_TRUE(confinedProviderPath(home + "/new/dir/a.yaml", home));
  for (const QString& outside : {root.filePath("outside/a.yaml"), home + "/../outside/a.yaml", home + "/escape/a.yaml",
                                 home, QStringLiteral("providers/a.yaml"), root.filePath("home2/a.yaml")}) {
    EXPECT_FALSE(confinedProviderPath(outside, home)) << outside.toStdString();
  }
}

// ---- the section over a fake core ----

// Answers provider.update by name: a name in `failing` fails with the core's error.
class ProvidersCore : public core::testing::FakeCoreHandler {
 public:
  QCoro::Task<core::CoreResult> invoke(CoreMethod method, AnyValue arguments,
                                       std::optional<Duration> timeout = std::nullopt) override {
    const Json json = arguments.json();
    if (method == CoreMethod::providerUpdate && failing.contains(json.at("name").get<std::string>())) {
      calls.push_back({method, json, timeout});
      return failWith(json.at("name").get<std::string>());
    }
    return FakeCoreHandler::invoke(method, std::move(arguments), timeout);
  }
  std::set<std::string> failing;

 private:
  static QCoro::Task<core::CoreResult> failWith(std::string name) {
    throw core::CoreMethodException(core::CoreErrorCode::requestBadResponse, "nothing usable from " + name);
    co_return core::CoreResult(Json());
  }
};

class ProvidersSectionTest : public ProvidersFixture {
 protected:
  void SetUp() override {
    ProvidersFixture::SetUp();
    startContainer(fake, home.path());
    fake->answer(CoreMethod::providerGet, "null");
  }
  void TearDown() override {
    delete sliver;
    ProvidersFixture::TearDown();
  }

  void showSection(std::vector<models::ExternalProvider> providers) {
    sliver = new ExternalProvidersSliver(container(), &picker, root.home());
    sliver->setProviders(List<models::ExternalProvider>(std::move(providers)));
    sliver->setGeometry(0, 0, 480, sliver->heightForWidth(480));
    sliver->show();
    processEventsUntil([] { return false; }, 30ms);
  }

  korvel::testing::TempDir home;
  std::shared_ptr<ProvidersCore> fake = std::make_shared<ProvidersCore>();
  // The file the user picks in the open panel; none cancels.
  std::optional<QString> picked;
  Picker picker{[this](QPointer<QWidget>, QString) -> QCoro::Task<std::optional<QString>> { co_return picked; }};
  ExternalProvidersSliver* sliver = nullptr;
};

TEST_F(ProvidersSectionTest, RowsShowTheCountOrTheUsageOfASubscription) {
  models::ExternalProvider proxy = providerNamed("one");
  proxy.count = 1;
  models::ExternalProvider none = providerNamed("none");
  none.count = 0;
  models::ExternalProvider many = providerNamed("many", "Rule");
  many.count = 12'500;
  models::ExternalProvider rule = providerNamed("rule", "Rule");
  rule.count = 1;
  // A total of 0 is no usage: the count stays, without its chip; the expiry may show.
  models::ExternalProvider expiring = providerNamed("expiring");
  expiring.subscriptionInfo = models::SubscriptionInfo{.upload = 1, .download = 2, .total = 0, .expire = 1'900'000'000};
  models::ExternalProvider used = providerNamed("used");
  used.count = 250;
  used.subscriptionInfo = models::SubscriptionInfo{.upload = 512, .download = 512, .total = 4096, .expire = 0};
  showSection({proxy, none, many, rule, expiring, used});
  ASSERT_EQ(sliver->items().size(), 6u);

  const std::map<std::string, QString> counts = {{"one", "1 proxy"},       {"none", "0 proxies"},
                                                 {"many", "12.5K rules"},   {"rule", "1 rule"},
                                                 {"expiring", "3 proxies"}};
  for (ProviderItem* item : sliver->items()) {
    const std::string& name = item->provider().name;
    detail::ExternalProviderItem* row = item->item();
    if (name == "used") {
      ASSERT_TRUE(row->meter());
      EXPECT_EQ(row->meter()->text(), QStringLiteral("1KB / 4KB"));
      EXPECT_DOUBLE_EQ(row->meter()->ratio(), 0.25);
      EXPECT_EQ(row->title()->options().tag, QStringLiteral("250"));
      continue;
    }
    ASSERT_TRUE(row->countText()) << name;
    EXPECT_EQ(row->countText()->text(), counts.at(name)) << name;
    EXPECT_FALSE(row->title()->options().tag) << name;
  }
  EXPECT_TRUE(sliver->items()[4]->item()->title()->options().expireTime);
}

TEST_F(ProvidersSectionTest, AnUpdatingRowHasNoMenuAndNoTapUntilItsLastTokenIsBack) {
  const std::string path = home.filePath("sub.yaml").toStdString();
  writeBytes(home.filePath("sub.yaml"), "proxies: []\n");
  models::ExternalProvider sub = providerNamed("sub", "Proxy", path);
  sub.subscriptionInfo = models::SubscriptionInfo{.total = 10};
  showSection({sub});
  ProviderItem* item = sliver->items().front();
  ASSERT_TRUE(processEventsUntil([&] { return item->fileKind() == ProviderFile::text; }, 2s));
  EXPECT_EQ(menuLabelsAfterRightClick(item->menuRegion()),
            (std::vector<QString>{"Edit", "Upload", "Sync", "Subscription info"}));
  item->menuRegion()->hideMenu();
  EXPECT_TRUE(item->item()->hasTap());

  auto keys = container().read(providers::updatingKeysProvider.notifier());
  const auto first = keys->begin(sub.updatingKey(), models::UpdatingScope::core);
  const auto second = keys->begin(sub.updatingKey(), models::UpdatingScope::core);
  ASSERT_TRUE(processEventsUntil([&] { return item->item()->showsUpdating(); }, 2s));
  EXPECT_TRUE(menuLabelsAfterRightClick(item->menuRegion()).empty());
  EXPECT_FALSE(item->item()->hasTap());
  const int pages = root.navigator().depth();
  clickCentre(item->item()->decoration());
  processEventsUntil([] { return false; }, 30ms);
  EXPECT_EQ(root.navigator().depth(), pages);

  keys->end(sub.updatingKey(), first);
  processEventsUntil([] { return false; }, 30ms);
  EXPECT_TRUE(item->item()->showsUpdating()) << "one token is still held";
  keys->end(sub.updatingKey(), second);
  ASSERT_TRUE(processEventsUntil([&] { return !item->item()->showsUpdating(); }, 2s));
  EXPECT_EQ(menuLabelsAfterRightClick(item->menuRegion()).size(), 4u);
  item->menuRegion()->hideMenu();
  EXPECT_TRUE(item->item()->hasTap());
}

TEST_F(ProvidersSectionTest, TheSubscriptionFiguresOpenInADialogUntilConfirmed) {
  models::ExternalProvider sub = providerNamed("sub");
  sub.subscriptionInfo = models::SubscriptionInfo{.upload = 1024, .download = 1024, .total = 8192, .expire = 0};
  showSection({sub});
  ASSERT_TRUE(pickMenuEntry(sliver->items().front()->menuRegion(), QStringLiteral("Subscription info")));
  brisel::AlertRoute* alert = standingAlert();
  ASSERT_TRUE(alert);
  const auto details = brisel::childrenOfType<SubscriptionInfoDetailView>(alert);
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details.front()->values(), (QStringList{"2KB", "8KB", "Never expires"}));
  const auto buttons = brisel::childrenOfType<brisel::TextButton>(alert);
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons.front()->text(), QStringLiteral("Confirm"));
  clickCentre(buttons.front());
  ASSERT_TRUE(processEventsUntil([&] { return brisel::childrenOfType<brisel::AlertRoute>(&root).empty(); }, 3s));
}

TEST_F(ProvidersSectionTest, UpdateAllRunsEveryProviderAndShowsTheFailuresTogether) {
  fake->failing = {"bad", "worse"};
  fake->hold(CoreMethod::providerUpdate);
  showSection({providerNamed("good"), providerNamed("bad"), providerNamed("worse")});
  brisel::ListHeader* header = sliver->header();
  ASSERT_EQ(header->buttons().size(), 1u);
  QTest::mouseClick(header->buttons().front(), Qt::LeftButton);
  ASSERT_TRUE(processEventsUntil([&] { return fake->waiting(CoreMethod::providerUpdate) == 1; }, 2s));
  EXPECT_EQ(fake->count(CoreMethod::providerUpdate), 3u) << "every provider at once";
  EXPECT_TRUE(sliver->isUpdatingAll());
  // A second press while they run starts nothing.
  QTest::mouseClick(sliver->header()->buttons().front(), Qt::LeftButton);
  processEventsUntil([] { return false; }, 30ms);
  EXPECT_EQ(fake->count(CoreMethod::providerUpdate), 3u);

  common::testing::LogCapture log;
  fake->release(CoreMethod::providerUpdate);
  ASSERT_TRUE(processEventsUntil([&] { return !sliver->isUpdatingAll(); }, 2s));
  EXPECT_EQ(fake->count(CoreMethod::providerGet), 1u) << "only the provider that updated is read back";
  ASSERT_TRUE(processEventsUntil([&] { return !root.bannerHost().bannerWidgets().empty(); }, 2s));
  EXPECT_EQ(root.bannerHost().bannerWidgets().size(), 1u) << "one banner for both failures";
  std::vector<std::string> banners;
  for (const auto& line : log.lines())
    if (line.text.find("banner: ") != std::string::npos) banners.push_back(line.text.substr(line.text.find("banner: ")));
  EXPECT_EQ(banners, std::vector<std::string>{"banner: 2 items failed. Tap to view"});
  for (const char* name : {"good", "bad", "worse"}) {
    EXPECT_FALSE(container().read(providers::isUpdatingProvider(std::string("provider_") + name))) << name;
  }
}

TEST_F(ProvidersSectionTest, AnUploadReachesTheFileOnlyAfterTheCoreTookIt) {
  const QString path = home.filePath("providers/sub.yaml");
  const models::ExternalProvider sub = providerNamed("sub", "Proxy", path.toStdString());
  const QByteArray accepted = "proxies: [{name: a, type: ss, server: h, port: 1}]\n";

  // Through the menu: the picked file's bytes go to the core, then to the provider's file.
  korvel::testing::TempDir downloads;
  writeBytes(downloads.filePath("new.yaml"), accepted);
  picked = downloads.filePath("new.yaml");
  showSection({sub});
  ASSERT_TRUE(pickMenuEntry(sliver->items().front()->menuRegion(), QStringLiteral("Upload")));
  ASSERT_TRUE(processEventsUntil([&] { return readBytes(path) == accepted; }, 3s));
  EXPECT_EQ(fake->count(CoreMethod::providerSideLoad), 1u);
  EXPECT_EQ(fake->calls.back().method, CoreMethod::providerGet);
  EXPECT_EQ(fake->calls[fake->calls.size() - 2].arguments.at("data"), accepted.toStdString());

  const auto failureOf = [&](const models::ExternalProvider& provider, QByteArray bytes) -> std::string {
    try {
      runUntilComplete(sideLoadProviderBytes(container(), provider, std::move(bytes)));
    } catch (const common::MessageException& e) {
      return e.what();
    } catch (const core::CoreMethodException& e) {
      return "core: " + e.message();
    }
    return "none";
  };
  // The core refuses: the file keeps what it had.
  fake->fail(CoreMethod::providerSideLoad,
             std::make_exception_ptr(core::CoreMethodException(core::CoreErrorCode::invalidArguments, "sub: no proxies")));
  EXPECT_EQ(failureOf(sub, "proxies: []\n"), "core: sub: no proxies");
  EXPECT_EQ(readBytes(path), accepted);
  // Not UTF-8, or a path that leaves the home: the core hears nothing and nothing is written.
  const std::size_t calls = fake->calls.size();
  EXPECT_EQ(failureOf(sub, QByteArray("proxies: \xff\xfe\n")), "This external resource is not a text file");
  const QString outside = home.filePath("../outside-" + QFileInfo(home.path()).fileName() + ".yaml");
  EXPECT_EQ(failureOf(providerNamed("sub", "Proxy", outside.toStdString()), accepted),
            "This external resource lies outside the core's folder");
  EXPECT_EQ(fake->calls.size(), calls);
  EXPECT_EQ(readBytes(path), accepted);
  EXPECT_FALSE(QFile::exists(outside));
  // No path: nothing happens at all.
  EXPECT_EQ(failureOf(providerNamed("sub"), accepted), "none");
  EXPECT_EQ(fake->calls.size(), calls);
}

TEST_F(ProvidersSectionTest, ACompiledRuleSetIsPreviewedFromTheCoreNeverDecoded) {
  const QString zstd = QStandardPaths::findExecutable(QStringLiteral("zstd"));
  ASSERT_FALSE(zstd.isEmpty()) << "zstd is installed by scripts/setup";
  writeBytes(home.filePath("ads.txt"), "ads.example\n");
  ASSERT_EQ(QProcess::execute(zstd, {"-q", "-f", home.filePath("ads.txt"), "-o", home.filePath("ads.mrs")}), 0);
  fake->answer(CoreMethod::ruleSetDump, R"("payload:\n  - 'ads.example'\n")");
  models::ExternalProvider ads = providerNamed("ads", "Rule", home.filePath("ads.mrs").toStdString());
  ads.vehicleType = "File";
  showSection({ads});
  ProviderItem* item = sliver->items().front();
  ASSERT_TRUE(processEventsUntil([&] { return item->fileKind() == ProviderFile::ruleSet; }, 2s));
  // No stored rule provider owns the file and it is no download: nothing to sync.
  ASSERT_TRUE(pickMenuEntry(item->menuRegion(), QStringLiteral("Preview")));
  EditorPage* viewer = nullptr;
  ASSERT_TRUE(processEventsUntil(
      [&] {
        viewer = dynamic_cast<EditorPage*>(root.navigator().currentPage());
        return viewer && viewer->controller();
      },
      5s));
  EXPECT_TRUE(viewer->readOnly());
  EXPECT_EQ(viewer->controller()->text(), QStringLiteral("payload:\n  - 'ads.example'\n"));
  ASSERT_EQ(fake->count(CoreMethod::ruleSetDump), 1u);
  for (const auto& call : fake->calls) {
    if (call.method != CoreMethod::ruleSetDump) continue;
    EXPECT_EQ(call.arguments.at("path"), QFileInfo(home.filePath("ads.mrs")).canonicalFilePath().toStdString());
  }
  EXPECT_EQ(menuLabelsAfterRightClick(item->menuRegion()), (std::vector<QString>{"Preview", "Upload"}));
}

TEST_F(ProvidersSectionTest, AnEditReachesTheFileOnlyThroughTheCoreAndClosesOnceTaken) {
  writeBytes(home.filePath("sub.yaml"), "proxies: []\n");
  showSection({providerNamed("sub", "Proxy", home.filePath("sub.yaml").toStdString())});
  ProviderItem* item = sliver->items().front();
  ASSERT_TRUE(processEventsUntil([&] { return item->fileKind() == ProviderFile::text; }, 2s));
  ASSERT_TRUE(pickMenuEntry(item->menuRegion(), QStringLiteral("Edit")));
  QPointer<EditorPage> editor;
  ASSERT_TRUE(processEventsUntil(
      [&] {
        editor = dynamic_cast<EditorPage*>(root.navigator().currentPage());
        return editor && editor->controller() && editor->editorView();
      },
      5s));
  EXPECT_FALSE(editor->readOnly());
  EXPECT_EQ(editor->titleText(), QStringLiteral("sub"));
  QWidget* field = editor->editorView()->codeLoom()->field();
  field->setFocus(Qt::MouseFocusReason);
  processEventsUntil([] { return false; }, 20ms);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("# mine"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

  // The core refuses the text: the page stays with the edits, the file as it was.
  fake->fail(CoreMethod::providerSideLoad,
             std::make_exception_ptr(core::CoreMethodException(core::CoreErrorCode::invalidArguments, "sub: no proxies")));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(processEventsUntil([&] { return !notices.empty(); }, 5s));
  EXPECT_FALSE(notices.back().silence) << "a save failure is a dialog";
  EXPECT_EQ(root.navigator().currentPage(), editor.data());
  EXPECT_EQ(readBytes(home.filePath("sub.yaml")), QByteArray("proxies: []\n"));

  fake->answer(CoreMethod::providerSideLoad, "null");
  ASSERT_TRUE(processEventsUntil([&] { return !editor->isSaving(); }, 5s));
  editor->editorView()->codeLoom()->field()->setFocus(Qt::MouseFocusReason);
  processEventsUntil([] { return false; }, 20ms);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(processEventsUntil([&] { return !editor; }, 5s)) << "the page closes once the core took the text";
  EXPECT_EQ(readBytes(home.filePath("sub.yaml")), QByteArray("# mine\nproxies: []\n"));
  EXPECT_EQ(fake->calls[fake->calls.size() - 2].arguments.at("data"), "# mine\nproxies: []\n");
}

TEST_F(ProvidersSectionTest, LeavingWithChangesAsksUnderTheProvidersName) {
  writeBytes(home.filePath("sub.yaml"), "proxies: []\n");
  showSection({providerNamed("sub", "Proxy", home.filePath("sub.yaml").toStdString())});
  ProviderItem* item = sliver->items().front();
  ASSERT_TRUE(processEventsUntil([&] { return item->fileKind() == ProviderFile::text; }, 2s));
  const auto openAndType = [&]() -> QPointer<EditorPage> {
    if (!pickMenuEntry(item->menuRegion(), QStringLiteral("Edit"))) return nullptr;
    QPointer<EditorPage> editor;
    processEventsUntil(
        [&] {
          editor = dynamic_cast<EditorPage*>(root.navigator().currentPage());
          return editor && editor->controller() && editor->editorView();
        },
        5s);
    if (!editor) return nullptr;
    editor->editorView()->codeLoom()->field()->setFocus(Qt::MouseFocusReason);
    processEventsUntil([] { return false; }, 20ms);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("# x"));
    return editor;
  };
  const auto answer = [&](const QString& button) {
    brisel::AlertRoute* alert = standingAlert();
    if (!alert) return false;
    for (brisel::TextButton* b : brisel::childrenOfType<brisel::TextButton>(alert)) {
      if (b->text() != button) continue;
      clickCentre(b);
      return true;
    }
    return false;
  };

  // Cancel leaves without saving.
  QPointer<EditorPage> editor = openAndType();
  ASSERT_TRUE(editor);
  root.navigator().maybePop();
  ASSERT_TRUE(answer(QStringLiteral("Cancel")));
  ASSERT_TRUE(processEventsUntil([&] { return !editor; }, 5s));
  EXPECT_EQ(fake->count(CoreMethod::providerSideLoad), 0u);
  EXPECT_EQ(readBytes(home.filePath("sub.yaml")), QByteArray("proxies: []\n"));

  // Confirm saves; the page closes once the core took the text.
  editor = openAndType();
  ASSERT_TRUE(editor);
  root.navigator().maybePop();
  ASSERT_TRUE(answer(QStringLiteral("Confirm")));
  ASSERT_TRUE(processEventsUntil([&] { return !editor; }, 5s));
  EXPECT_EQ(fake->count(CoreMethod::providerSideLoad), 1u);
  EXPECT_EQ(readBytes(home.filePath("sub.yaml")), QByteArray("# xproxies: []\n"));
}

TEST_F(ProvidersSectionTest, AViewerOfAFileOutsideTheHomeIsRefused) {
  korvel::testing::TempDir elsewhere;
  writeBytes(elsewhere.filePath("a.yaml"), "proxies: []\n");
  try {
    runUntilComplete(openProviderDocument(elsewhere.filePath("a.yaml"), home.path()));
    FAIL() << "opened a file outside the home";
  } catch (const common::MessageException& e) {
    EXPECT_STREQ(e.what(), "This external resource lies outside the core's folder");
  }
}

}  // namespace
}  // namespace korvel::screens::testing
