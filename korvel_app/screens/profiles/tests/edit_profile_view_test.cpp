// The edit page of a profile, driven with keys and clicks: the checks of the form, the save
// roads (stored as is, downloaded again, a new document checked first), and, on the stand-in
// core, an upload that replaces the stored document only once the core accepts it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/view_scope.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "korvel_app/core/method.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/picker.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "korvel_app/screens/editor/editor_view.h"
#include "codeloom/code_area.h"
#include "codeloom/controller.h"
#include "platform/async/microtask.h"
#include "korvel_app/screens/profiles/edit_profile_view.h"
#include "korvel_app/screens/profiles/profile_pages.h"
#include "korvel_app/screens/proxies/tests/providers_fixture.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/loopback_http.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::screens::editprofile_testing {
namespace {

using namespace std::chrono_literals;
using core::CoreMethod;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using models::Profile;
using models::ProfileType;

// ---- the checks ----

TEST(ProfileFormChecks, TheFirstFailureWins) {
  const QString name = QStringLiteral("Please enter the profile name");
  const QString noUrl = QStringLiteral("Please enter the profile URL");
  const QString badUrl = QStringLiteral("Please enter a valid profile URL");
  const QString noInterval = QStringLiteral("Please enter the auto-update interval");
  const QString badInterval = QStringLiteral("Please enter a valid interval");
  const QString good = QStringLiteral("https://sub.example.com/s?token=1");
  struct Case {
    ProfileType type;
    QString label;
    QString url;
    bool autoUpdate;
    QString interval;
    std::optional<ProfileFormFailure> failure;
  };
  const Case cases[] = {
      // Names are taken as typed.
      {ProfileType::url, "   ", good, true, "60", std::nullopt},
      {ProfileType::url, "", "", true, "", ProfileFormFailure{ProfileField::label, name}},
      // A file profile has neither URL nor interval to check.
      {ProfileType::file, "Local", "", true, "", std::nullopt},
      {ProfileType::url, "Sub", "", true, "60", ProfileFormFailure{ProfileField::url, noUrl}},
      {ProfileType::url, "Sub", "sub.example.com/s", true, "60", ProfileFormFailure{ProfileField::url, badUrl}},
      {ProfileType::url, "Sub", "socks5://sub.example.com:1080", true, "60", ProfileFormFailure{ProfileField::url, badUrl}},
      {ProfileType::url, "Sub", "https://", true, "60", ProfileFormFailure{ProfileField::url, badUrl}},
      // User information may hold "@"; so may the query.
      {ProfileType::url, "Sub", "https://me@mail.example:p@ss@sub.example.com/s", true, "60", std::nullopt},
      {ProfileType::url, "Sub", "https://sub.example.com/s?mail=a@b.example", true, "60", std::nullopt},
      {ProfileType::url, "Sub", "ftp://files.example.com/sub.yaml", true, "60", std::nullopt},
      {ProfileType::url, "Sub", "HTTPS://SUB.EXAMPLE.COM/S", true, "60", std::nullopt},
      {ProfileType::url, "Sub", good, true, "", ProfileFormFailure{ProfileField::autoUpdateInterval, noInterval}},
      {ProfileType::url, "Sub", good, true, "0", ProfileFormFailure{ProfileField::autoUpdateInterval, badInterval}},
      {ProfileType::url, "Sub", good, true, "000", ProfileFormFailure{ProfileField::autoUpdateInterval, badInterval}},
      {ProfileType::url, "Sub", good, true, "000015", std::nullopt},
      // Without automatic updates the interval is not looked at.
      {ProfileType::url, "Sub", good, false, "", std::nullopt},
      {ProfileType::url, "Sub", good, false, "0", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validateProfileForm({.type = c.type, .label = c.label, .url = c.url, .autoUpdate = c.autoUpdate,
                                   .interval = c.interval}),
              c.failure)
        << c.label.toStdString() << " | " << c.url.toStdString() << " | " << c.interval.toStdString();
  }
  EXPECT_EQ(parseIntervalMinutes("000015"), 15);
  EXPECT_EQ(parseIntervalMinutes("9999999999"), 9999999999LL);
  EXPECT_EQ(parseIntervalMinutes("0"), std::nullopt);
  EXPECT_EQ(parseIntervalMinutes(""), std::nullopt);
}

// ---- the page ----

// Replaces the text of a field as a user would: select all, then type.
void retype(brisel::TextField* field, const QString& text) {
  QLineEdit* editor = field->editor();
  editor->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_Delete);
  if (!text.isEmpty()) QTest::keyClicks(editor, text);
}

QString fileProfileDocument() {
  return QStringLiteral("proxies:\n  - {name: a, type: ss, server: 127.0.0.1, port: 1, cipher: aes-128-gcm, password: x}\n");
}

// A container over a database, the page opened as the card opens it, with the test's picker.
class EditProfileFixture : public testing::ProvidersFixture {
 protected:
  std::optional<Profile> stored(std::int64_t id) {
    for (const Profile& p : container().read(providers::profilesProvider))
      if (p.id == id) return p;
    return std::nullopt;
  }
  // Stores `profile` and waits until the list holds it.
  void store(const Profile& profile) {
    container().read(providers::profilesProvider.notifier())->put(profile);
    ASSERT_TRUE(processEventsUntil([&] { return stored(profile.id).has_value(); }, 3s));
  }
  QString documentPath(std::int64_t id) const {
    return QString::fromStdString(models::profileFilePath(_home.toStdString(), id));
  }
  void writeDocument(std::int64_t id, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(documentPath(id)).absolutePath());
    writeBytes(documentPath(id), bytes);
  }
  EditProfileView* open(const Profile& profile) {
    page.emplace(openItemPage(root.home(), [this, profile](ItemPageClose close) -> QWidget* {
      return makeEditProfilePage(container(), profile, std::move(close), &picker);
    }));
    EditProfileView* view = nullptr;
    processEventsUntil([&] { return (view = brisel::childOfType<EditProfileView>(&root)) != nullptr; }, 3s);
    processEventsUntil([] { return false; }, 100ms);
    return view;
  }
  static bool closes(QPointer<EditProfileView> view) { return processEventsUntil([&] { return !view; }, 5s); }
  static void save(EditProfileView* view) { clickCentre(view->page()->submitButton()); }
  // Picks `bytes` through the file row's menu, with a right click as the user does.
  void upload(EditProfileView* view, const QByteArray& bytes) {
    pickedPath = _home + "/picked.yaml";
    writeBytes(pickedPath, bytes);
    ASSERT_TRUE(pickMenuEntry(view->fileItem(), "Upload"));
    ASSERT_TRUE(processEventsUntil([&] { return view->pendingFile() == bytes; }, 3s));
  }

  QString pickedPath;
  Picker picker{[this](QPointer<QWidget>, QString) -> QCoro::Task<std::optional<QString>> {
    co_return pickedPath.isEmpty() ? std::nullopt : std::optional<QString>(pickedPath);
  }};
  std::optional<korvel::testing::TaskProbe<QVariant>> page;
};

class EditProfilePageTest : public EditProfileFixture {
 protected:
  void SetUp() override {
    EditProfileFixture::SetUp();
    core = std::make_shared<core::testing::FakeCoreHandler>();
    core->answer(CoreMethod::configValidate, "null");
    // A group at once: an apply's group read waits and asks again while the list is empty,
    // and a test that ends meanwhile leaves it waiting.
    core->answer(CoreMethod::proxyList, core::testing::kOneGroupProxies);
    startContainer(core, home.path());
  }

  korvel::testing::TempDir home;
  std::shared_ptr<core::testing::FakeCoreHandler> core;
};

TEST_F(EditProfilePageTest, MessagesShowAfterARefusedSaveAndFollowTheTyping) {
  Profile profile = Profile::create(std::string("Work"), "https://sub.example.com/s");
  profile.autoUpdate = true;
  profile.autoUpdateDuration = std::chrono::hours(2);
  store(profile);
  EditProfileView* view = open(profile);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->intervalField()->text(), "120") << "whole minutes";

  retype(view->urlField(), "sub.example.com/s");
  EXPECT_EQ(view->page()->errorBanner()->message(), std::nullopt) << "nothing before a save";
  save(view);
  EXPECT_EQ(view->page()->errorBanner()->message(), "Please enter a valid profile URL");
  EXPECT_TRUE(view->urlRow()->hasError());
  EXPECT_FALSE(view->nameRow()->hasError());

  retype(view->nameField(), "");
  EXPECT_EQ(view->page()->errorBanner()->message(), "Please enter the profile name") << "the name comes first";
  EXPECT_TRUE(view->nameRow()->hasError());
  EXPECT_FALSE(view->urlRow()->hasError());
  QTest::keyClicks(view->nameField()->editor(), "Work");
  retype(view->urlField(), "https://sub.example.com/s");
  retype(view->intervalField(), "0");
  EXPECT_EQ(view->page()->errorBanner()->message(), "Please enter a valid interval");
  EXPECT_TRUE(view->intervalRow()->hasError());
  // The field takes digits only.
  retype(view->intervalField(), "1x5");
  EXPECT_EQ(view->intervalField()->text(), "15");
  EXPECT_EQ(view->page()->errorBanner()->message(), std::nullopt);
  EXPECT_EQ(stored(profile.id)->label, "Work") << "nothing stored while refused";
}

TEST_F(EditProfilePageTest, ANewNameAloneIsStoredWithoutADownload) {
  korvel::testing::LoopbackHttpServer server;
  server.routes["/sub"] = {.body = fileProfileDocument().toUtf8()};
  Profile profile = Profile::create(std::string("Work"), server.url("/sub").toStdString());
  profile.autoUpdate = true;
  profile.autoUpdateDuration = std::chrono::hours(6);
  // Not due: no automatic update comes in between.
  profile.lastUpdateDate = DateTime::now();
  store(profile);
  QPointer<EditProfileView> view = open(profile);
  ASSERT_TRUE(view);

  // An empty interval is no matter once automatic updates are off; the stored one stays.
  retype(view->intervalField(), "");
  clickCentre(view->autoUpdateRow()->labelView());
  ASSERT_FALSE(view->autoUpdate());
  EXPECT_FALSE(view->intervalRow()->isVisibleTo(view)) << "the interval goes with the switch";
  retype(view->nameField(), "   ");
  save(view);
  ASSERT_TRUE(closes(view));
  // The check takes the name as typed; the store keeps no blank names and falls back to the
  // host, as for any profile without a name.
  const std::string host = QUrl(QString::fromStdString(profile.url)).host().toStdString();
  ASSERT_TRUE(processEventsUntil([&] { return stored(profile.id)->label == host; }, 3s));
  const Profile after = *stored(profile.id);
  EXPECT_FALSE(after.autoUpdate);
  EXPECT_EQ(after.autoUpdateDuration, std::chrono::hours(6));
  EXPECT_EQ(after.url, profile.url);
  // A download would come after 300 ms; none comes.
  processEventsUntil([] { return false; }, 600ms);
  EXPECT_EQ(server.requests, 0);
}

TEST_F(EditProfilePageTest, ANewSecretKeyAloneDownloadsTheSubscriptionAgain) {
  korvel::testing::LoopbackHttpServer server;
  server.routes["/sub"] = {.body = fileProfileDocument().toUtf8()};
  Profile profile = Profile::create(std::string("Work"), server.url("/sub").toStdString());
  store(profile);
  QPointer<EditProfileView> view = open(profile);
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->ageSecretKeyField()->editor()->echoMode() != QLineEdit::Normal) << "the key is hidden";
  retype(view->ageSecretKeyField(), "  AGE-SECRET-KEY-1NEW  ");
  save(view);
  ASSERT_TRUE(closes(view));
  ASSERT_TRUE(processEventsUntil([&] { return server.requests == 1 && stored(profile.id)->lastUpdateDate; }, 5s))
      << server.requests;
  const Profile after = *stored(profile.id);
  ASSERT_TRUE(after.ageSecretKey);
  EXPECT_EQ(after.ageSecretKey->reveal(), "AGE-SECRET-KEY-1NEW") << "trimmed";
  EXPECT_EQ(QString::fromUtf8(readBytes(documentPath(profile.id))), fileProfileDocument());
}

TEST_F(EditProfilePageTest, AFileProfileShowsItsDocumentButNoUrlOrAutomaticUpdates) {
  Profile profile = Profile::create(std::string("Local"));
  store(profile);
  writeDocument(profile.id, fileProfileDocument().toUtf8());
  openEditProfilePage(root.home(), container(), profile);
  EditProfileView* view = nullptr;
  ASSERT_TRUE(processEventsUntil([&] { return (view = brisel::childOfType<EditProfileView>(&root)) && view->fileRow(); }, 3s));
  EXPECT_EQ(view->urlField(), nullptr);
  EXPECT_EQ(view->autoUpdateRow(), nullptr);
  EXPECT_EQ(view->intervalField(), nullptr);
  EXPECT_TRUE(view->ageSecretKeyField()->isVisibleTo(view));
  ASSERT_TRUE(view->fileInfo());
  EXPECT_EQ(view->fileInfo()->size, fileProfileDocument().toUtf8().size());
  EXPECT_EQ(menuLabelsAfterRightClick(view->fileItem()), (std::vector<QString>{"Edit", "Upload"}));
}

TEST_F(EditProfilePageTest, AProfileWithoutADocumentShowsNoFileRowAlsoAfterAnUpload) {
  Profile profile = Profile::create(std::string("Local"));
  store(profile);
  EditProfileView* view = open(profile);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->fileItem(), nullptr);
  pickedPath = home.path() + "/upload.yaml";
  writeBytes(pickedPath, fileProfileDocument().toUtf8());
  runUntilComplete(view->uploadProfileFile());
  EXPECT_EQ(view->pendingFile(), fileProfileDocument().toUtf8());
  EXPECT_EQ(view->fileItem(), nullptr);
  EXPECT_EQ(view->fileInfo(), std::nullopt);
}

TEST_F(EditProfilePageTest, TheTemporaryFileOfACheckGoesAlsoWhenTheCoreFails) {
  const QDir temp(container().read(providers::actionEnvironmentProvider)->tempDir());
  const auto leftovers = [&temp] { return temp.entryList({"temp*"}, QDir::Files).size(); };
  const auto before = leftovers();
  core->answer(CoreMethod::configValidate, R"("line 1: bad")");
  EXPECT_EQ(runUntilComplete(validateConfigBytes(container(), "a: [")), "line 1: bad");
  ASSERT_FALSE(core->calls.empty());
  const std::string path = core->calls.back().arguments["path"].get<std::string>();
  EXPECT_TRUE(QString::fromStdString(path).startsWith(temp.absolutePath()));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
  core->fail(CoreMethod::configValidate, std::make_exception_ptr(std::runtime_error("core gone")));
  EXPECT_THROW(runUntilComplete(validateConfigBytes(container(), "a: 1")), std::runtime_error);
  EXPECT_EQ(leftovers(), before);
}

TEST_F(EditProfilePageTest, LeavingWithAnUploadAsksAndANoDropsIt) {
  Profile profile = Profile::create(std::string("Local"));
  store(profile);
  writeDocument(profile.id, fileProfileDocument().toUtf8());
  // Escape in a field, then a tap beside the side sheet.
  const std::function<void(EditProfileView*)> leaves[] = {
      [](EditProfileView* view) { QTest::keyClick(view->nameField()->editor(), Qt::Key_Escape); },
      [this](EditProfileView*) { clickCentre(&root, QPoint(20, root.height() / 2)); }};
  for (const auto& leave : leaves) {
    QPointer<EditProfileView> view = open(profile);
    ASSERT_TRUE(view && processEventsUntil([&] { return view->fileItem() != nullptr; }, 3s));
    upload(view, "rules: [MATCH,DIRECT]\n");
    EXPECT_EQ(view->fileInfo()->size, QByteArray("rules: [MATCH,DIRECT]\n").size());
    leave(view);
    EXPECT_EQ(question(), "The file has been modified. Save the changes?");
    answer("Cancel");
    ASSERT_TRUE(closes(view));
    EXPECT_EQ(QString::fromUtf8(readBytes(documentPath(profile.id))), fileProfileDocument()) << "nothing stored";
  }
}

TEST_F(EditProfilePageTest, TheEditorKeepsARefusedTextAndHandsBackACheckedOne) {
  Profile profile = Profile::create(std::string("Local"));
  store(profile);
  writeDocument(profile.id, fileProfileDocument().toUtf8());
  QPointer<EditProfileView> view = open(profile);
  ASSERT_TRUE(view && processEventsUntil([&] { return view->fileRow() != nullptr; }, 3s));
  const auto openEditor = [&]() -> QPointer<EditorPage> {
    clickCentre(view->fileRow());
    EditorPage* editor = nullptr;
    processEventsUntil([&] { return (editor = brisel::childOfType<EditorPage>(&root)) && editor->controller() &&
                                    editor->routeArrived(); }, 5s);
    processEventsUntil([] { return false; }, 50ms);
    return editor;
  };
  const auto type = [](EditorPage* editor, const QString& text) {
    QWidget* field = editor->editorView()->codeLoom()->field();
    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(field, text);
    async::drainMicrotasks();
  };

  QPointer<EditorPage> editor = openEditor();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->titleText(), "Local");
  type(editor, "#");
  core->answer(CoreMethod::configValidate, R"("line 1: bad")");
  QTest::keyClick(editor->editorView()->codeLoom()->field(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(question(), "line 1: bad");
  answer("Confirm");
  EXPECT_TRUE(editor && editor->isVisible()) << "the editor stays with the text";
  EXPECT_EQ(view->pendingFile(), std::nullopt);

  // Escape in the editor leaves it, not the side sheet; declining to keep the text drops it.
  QTest::keyClick(editor->editorView()->codeLoom()->field(), Qt::Key_Escape);
  EXPECT_EQ(question(), "Cache the changes?");
  answer("Cancel");
  ASSERT_TRUE(processEventsUntil([&] { return !editor || !editor->isVisible(); }, 3s));
  EXPECT_EQ(view->pendingFile(), std::nullopt);
  ASSERT_TRUE(view && view->isVisible()) << "the edit page stays";

  // Keeping it has the core check it first.
  core->answer(CoreMethod::configValidate, "null");
  editor = openEditor();
  ASSERT_TRUE(editor);
  type(editor, "#");
  brisel::Navigator::of(editor)->maybePop();
  EXPECT_EQ(question(), "Cache the changes?");
  answer("Confirm");
  ASSERT_TRUE(processEventsUntil([&] { return view->pendingFile().has_value(); }, 3s));
  const QByteArray edited = "#" + fileProfileDocument().toUtf8();
  EXPECT_EQ(view->pendingFile(), edited);
  EXPECT_EQ(view->fileInfo()->size, edited.size());
  ASSERT_TRUE(processEventsUntil([&] { return !editor || !editor->isVisible(); }, 3s));
  EXPECT_EQ(QString::fromUtf8(readBytes(documentPath(profile.id))), fileProfileDocument()) << "not stored before a save";
  // The next edit starts from the kept text.
  editor = openEditor();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->controller()->text(), QString::fromUtf8(edited));
}

TEST_F(EditProfilePageTest, OnTheCompactLayoutLeavingWithAnUploadCanSaveIt) {
  new brisel::ViewScope(&root, brisel::ViewFacts{.size = {420, 720}, .isMobile = true});
  Profile profile = Profile::create(std::string("Local"));
  store(profile);
  writeDocument(profile.id, fileProfileDocument().toUtf8());
  const int depth = root.navigator().depth();
  QPointer<EditProfileView> view = open(profile);
  ASSERT_TRUE(view && processEventsUntil([&] { return view->fileItem() != nullptr; }, 3s));
  EXPECT_EQ(root.navigator().depth(), depth + 1) << "a full page";
  upload(view, "rules: [MATCH,DIRECT]\n");
  root.navigator().maybePop();
  EXPECT_EQ(question(), "The file has been modified. Save the changes?");
  answer("Confirm");
  ASSERT_TRUE(closes(view));
  EXPECT_EQ(readBytes(documentPath(profile.id)), QByteArray("rules: [MATCH,DIRECT]\n"));
  EXPECT_TRUE(processEventsUntil([&] { return stored(profile.id)->lastUpdateDate.has_value(); }, 3s));
}

// ---- on the stand-in core ----

class EditProfileStandInTest : public EditProfileFixture {
 protected:
  void SetUp() override {
    EditProfileFixture::SetUp();
    startOnStandIn(standIn);
  }
  void TearDown() override {
    standIn.close();
    EditProfileFixture::TearDown();
  }

  // A subscription with automatic updates and its document, and the page open over it.
  QPointer<EditProfileView> openSubscription() {
    profile = Profile::create(std::string("Sub"), "https://sub.example.com/s");
    profile.autoUpdate = true;
    store(profile);
    writeDocument(profile.id, kOldDocument);
    QPointer<EditProfileView> view = open(profile);
    processEventsUntil([&] { return view && view->fileItem(); }, 3s);
    return view;
  }

  static constexpr const char* kOldDocument = "rules:\n  - MATCH,DIRECT\n";
  core::testing::StandInCore standIn;
  Profile profile;
};

TEST_F(EditProfileStandInTest, AnUploadReplacesTheDocumentOnceTheCoreAcceptsIt) {
  QPointer<EditProfileView> view = openSubscription();
  ASSERT_TRUE(view);
  // With a group the core lists at once: an apply's group read waits and asks again while the
  // list is empty, and a test that ended meanwhile would leave it waiting.
  const QByteArray document =
      fileProfileDocument().toUtf8() + "proxy-groups:\n  - {name: G, type: select, proxies: [a]}\nrules:\n  - MATCH,G\n";
  upload(view, document);
  EXPECT_EQ(readBytes(documentPath(profile.id)), QByteArray(kOldDocument)) << "not before the save";
  save(view);
  EXPECT_EQ(question(), "The profile has been modified. Turn off auto update?");
  answer("Cancel");
  ASSERT_TRUE(closes(view)) << (notices.empty() ? "" : notices.front().message);
  EXPECT_EQ(readBytes(documentPath(profile.id)), document);
  ASSERT_TRUE(processEventsUntil([&] { return stored(profile.id)->lastUpdateDate.has_value(); }, 3s));
  EXPECT_TRUE(stored(profile.id)->autoUpdate) << "a no keeps automatic updates";
  EXPECT_TRUE(processEventsUntil([&] { return !container().read(providers::groupsProvider).empty(); }, 5s))
      << "the applied document's group";
}

TEST_F(EditProfileStandInTest, ADocumentTheCoreRefusesIsNotStored) {
  QPointer<EditProfileView> view = openSubscription();
  ASSERT_TRUE(view);
  upload(view, "proxy-groups: [{name: G, type: select, proxies: [nobody]}]\n");
  save(view);
  EXPECT_EQ(question(), "The profile has been modified. Turn off auto update?");
  answer("Confirm");
  ASSERT_TRUE(processEventsUntil([&] { return !notices.empty(); }, 5s));
  EXPECT_EQ(notices.front().message, "proxy group G names an unknown proxy: nobody");
  EXPECT_TRUE(notices.front().silence) << "a banner";
  processEventsUntil([] { return false; }, 100ms);
  ASSERT_TRUE(view) << "the page stays";
  EXPECT_TRUE(view->pendingFile().has_value()) << "for another try";
  EXPECT_EQ(readBytes(documentPath(profile.id)), QByteArray(kOldDocument));
  EXPECT_EQ(stored(profile.id)->lastUpdateDate, profile.lastUpdateDate);
}

}  // namespace
}  // namespace korvel::screens::editprofile_testing
