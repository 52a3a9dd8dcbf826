// The backup and restore page driven as a user drives it: binding WebDAV through the form
// (its checks, the password going to secure storage only, the file name it keeps), deleting
// the binding, local backups and restores through the save and open panels, the restore
// question, the restore strategy, and remote backups and restores against a loopback WebDAV
// server whose answers show on the indicator.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLineEdit>
#include <QScrollArea>
#include <QTcpServer>
#include <QTest>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brisel_ui/controls/button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/overlays/alert_dialog.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/path.h"
#include "korvel_app/common/preferences.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/dav_password.h"
#include "korvel_app/providers/actions/backup.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/config_item.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/picker.h"
#include "korvel_app/screens/components/tests/file_dialog_support.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/backup/backup_and_restore_view.h"
#include "korvel_app/screens/settings/backup/webdav_form.h"
#include "korvel_app/common/tests/dav_test_server.h"
#include "platform/securestore/memory_secure_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::screens {
namespace backup_test {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;

void settle(std::chrono::milliseconds time = 40ms) { processEventsUntil([] { return false; }, time); }

const std::string kPasswordKey(models::kDavPasswordSecretKey);

using DavServer = korvel::testing::DavFakeServer;

std::string davUri(const DavServer& server) { return server.url(QStringLiteral("/dav")).toStdString(); }

int countOf(const DavServer& server, const QByteArray& method) {
  int n = 0;
  for (const DavServer::Request& request : server.requests()) n += request.method == method;
  return n;
}

QByteArray basicOf(const QByteArray& credentials) { return "Basic " + credentials.toBase64(); }

class BackupAndRestoreTest : public KitRootTest {
 protected:
  explicit BackupAndRestoreTest(bool reducedMotion = true) : KitRootTest(reducedMotion) {}
  void SetUp() override {
    KitRootTest::SetUp();
    fixture.state().setErrorPresenter([this](const providers::ErrorNotice& notice) { notices.push_back(notice); });
    picker = std::make_unique<Picker>([this](QPointer<QWidget>, QString) -> QCoro::Task<std::optional<QString>> {
      ++picks;
      // A copy: the answer must not take the test's value with it.
      const std::optional<QString> answer = pickedPath;
      co_return answer;
    });
  }
  void TearDown() override {
    fixture.state().setErrorPresenter({});
    KitRootTest::TearDown();
  }

  void openPage() {
    page = new BackupAndRestore(
        fixture.container(), picker.get(),
        [this](QPointer<QWidget>, QString suggested, QString) -> QCoro::Task<std::optional<QString>> {
          suggestedNames.push_back(suggested);
          const std::optional<QString> answer = savePath;
          co_return answer;
        });
    root.setHome(page);
    settle();
  }
  // Bound to a loopback port nothing listens on.
  void bindToClosedPort() {
    int closedPort = 0;
    {
      QTcpServer probe;
      probe.listen(QHostAddress::LocalHost);
      closedPort = probe.serverPort();
    }
    fixture.container().read(providers::davSettingProvider.notifier())
        ->setValue(models::DAVProps{.uri = "http://127.0.0.1:" + std::to_string(closedPort), .user = "alice"});
  }
  std::optional<models::DAVProps> dav() { return fixture.container().read(providers::davSettingProvider); }
  void bind(models::DAVProps props, const std::string& password) {
    const Result<void> written = runUntilComplete(fixture.secrets().write(kPasswordKey, password));
    ASSERT_TRUE(written.ok());
    fixture.container().read(providers::davSettingProvider.notifier())->setValue(std::move(props));
    settle();
  }

  static QStringList textsOf(QWidget* widget) {
    QStringList texts;
    for (QWidget* child : widget->findChildren<QWidget*>()) {
      if (!child->isVisibleTo(widget)) continue;
      if (auto* text = dynamic_cast<EmojiText*>(child)) texts << text->text();
      if (auto* label = dynamic_cast<brisel::TooltipLabel*>(child)) texts << label->text();
    }
    return texts;
  }
  // The rows of a section, top to bottom, each as its texts.
  std::vector<ListItem*> rowsOf(QWidget* section) const {
    std::vector<ListItem*> rows = brisel::childrenOfType<ListItem>(section);
    std::stable_sort(rows.begin(), rows.end(), [section](QWidget* a, QWidget* b) {
      return a->mapTo(section, QPoint()).y() < b->mapTo(section, QPoint()).y();
    });
    return rows;
  }
  QWidget* section(int index) const { return page->column()->columnChildren().at(std::size_t(index)); }
  ListItem* rowTitled(QWidget* in, const QString& title) const {
    for (ListItem* row : rowsOf(in))
      if (textsOf(row).value(0) == title) return row;
    return nullptr;
  }
  void tap(QWidget* in, const QString& title) {
    ListItem* row = rowTitled(in, title);
    ASSERT_NE(row, nullptr) << title.toStdString();
    if (auto* area = brisel::childOfType<QScrollArea>(page)) area->ensureWidgetVisible(row, 0, 40);
    settle();
    const std::vector<EmojiText*> texts = brisel::childrenOfType<EmojiText>(row);
    clickWhereUserWould(row, texts.front()->mapTo(row, texts.front()->rect().center()));
    settle();
  }
  brisel::TonalButton* remoteButton() const { return brisel::childOfType<brisel::TonalButton>(page->remoteSection()); }
  WebDAVForm* openForm() {
    clickCentre(remoteButton());
    WebDAVForm* form = nullptr;
    processEventsUntil([&] { return (form = brisel::childOfType<WebDAVForm>(&root)) && form->isVisible(); }, 5s);
    settle();
    return form;
  }
  static void typeInto(QLineEdit* editor, const QString& text) {
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Backspace);
    if (!text.isEmpty()) QTest::keyClicks(editor, text);
  }
  static void fill(WebDAVForm* form, const QString& uri, const QString& user, const QString& password) {
    typeInto(form->uriField()->editor(), uri);
    typeInto(form->userField()->editor(), user);
    typeInto(form->passwordField()->editor(), password);
  }
  void submit(WebDAVForm* form) {
    clickCentre(form->page()->submitButton());
    settle();
  }
  bool formGone() {
    return processEventsUntil([&] { return !brisel::childOfType<WebDAVForm>(&root); }, 5s);
  }
  // The alert standing now: its title and message.
  std::optional<std::pair<QString, QString>> shownAlert() {
    brisel::AlertRoute* alert = standingAlert();
    if (!alert) return std::nullopt;
    auto* dialog = brisel::childOfType<brisel::AlertDialog>(alert);
    const std::optional<QString> message = question();
    return std::pair(dialog ? dialog->accessibleName() : QString(), message.value_or(QString()));
  }
  void answerRestoreOptions(const QString& choice) {
    brisel::AlertRoute* alert = standingAlert();
    ASSERT_NE(alert, nullptr);
    auto* dialog = brisel::childOfType<RestoreOptionsDialog>(alert);
    ASSERT_NE(dialog, nullptr);
    ListItem* row = choice == QStringLiteral("Restore all data") ? dialog->allDataRow() : dialog->onlyProfilesRow();
    clickCentre(row);
    settle();
  }
  detail::DavConnectionIndicator* indicator() const {
    return brisel::childOfType<detail::DavConnectionIndicator>(page->remoteSection());
  }

  entry::ScreensFixture fixture;
  std::unique_ptr<Picker> picker;
  std::optional<QString> pickedPath;
  int picks = 0;
  std::optional<QString> savePath;
  std::vector<QString> suggestedNames;
  std::vector<providers::ErrorNotice> notices;
  BackupAndRestore* page = nullptr;
  korvel::testing::TempDir files;
};

TEST_F(BackupAndRestoreTest, UnboundTheRemoteSectionHoldsOnlyTheBindRowAndTheStrategyIsChosenFromItsMenu) {
  openPage();
  ASSERT_EQ(page->column()->columnChildren().size(), 3u);
  const std::vector<ListItem*> remote = rowsOf(section(0));
  ASSERT_EQ(remote.size(), 1u);
  EXPECT_EQ(textsOf(remote[0]), (QStringList{"No info", "Please bind WebDAV"}));
  ASSERT_NE(remoteButton(), nullptr);
  EXPECT_EQ(remoteButton()->text(), QStringLiteral("Bind"));
  EXPECT_EQ(indicator(), nullptr);
  const std::vector<ListItem*> local = rowsOf(section(1));
  ASSERT_EQ(local.size(), 2u);
  EXPECT_EQ(textsOf(local[0]).value(0), QStringLiteral("Backup"));
  EXPECT_EQ(textsOf(local[1]).value(0), QStringLiteral("Restore"));

  // The strategy: Compatible, then Override picked from the row's menu.
  auto* strategy = brisel::childOfType<detail::ConfigRowHost>(section(2));
  ASSERT_NE(strategy, nullptr);
  EXPECT_EQ(textsOf(strategy->row()).value(0), QStringLiteral("Restore strategy"));
  tap(section(2), QStringLiteral("Restore strategy"));
  brisel::AnchoredPopup* popup = nullptr;
  ASSERT_TRUE(processEventsUntil([&] { return (popup = strategy->row()->optionsAnchor()->popup()) != nullptr; }, 5s));
  auto* menu = static_cast<brisel::PopupMenu*>(popup->content());
  settle();
  QStringList labels;
  for (const brisel::PopupMenuItem& entry : menu->state().entries()) labels << entry.label;
  EXPECT_EQ(labels, (QStringList{"Compatible", "Override"}));
  const std::optional<QRectF> overrideRow = menu->rowRect(0, 1);
  ASSERT_TRUE(overrideRow);
  QTest::mouseClick(menu, Qt::LeftButton, {}, overrideRow->center().toPoint());
  ASSERT_TRUE(processEventsUntil(
      [&] {
        return fixture.container().read(providers::appSettingProvider).restoreStrategy ==
               models::RestoreStrategy::override;
      },
      5s));
}

// What a submit of the new-binding form shows for the typed texts: the message, and the row
// it highlights; none for a form that is stored. Only http and https addresses pass, the ones
// the client serves; a refused form stores neither the binding nor the password.
TEST_F(BackupAndRestoreTest, TheFormChecksAddressAccountAndPasswordInTurn) {
  struct Case {
    QString uri, user, password;
    std::optional<QString> message;
    std::optional<detail::DavField> highlighted;
  };
  DavServer server;
  const QString davAddress = QString::fromStdString(davUri(server));
  const std::vector<Case> cases{
      {"files.example.com/dav", "bob", "pw", "Please enter a valid WebDAV address", detail::DavField::uri},
      {"gopher://files.example.com", "bob", "pw", "Please enter a valid WebDAV address", detail::DavField::uri},
      {"https://", "bob", "pw", "Please enter a valid WebDAV address", detail::DavField::uri},
      {"https://files.example.com", "", "pw", "Account cannot be empty", detail::DavField::user},
      {"https://files.example.com", "bob", "", "Password cannot be empty", detail::DavField::password},
      {"ftp://files.example.com", "bob", "pw", "Please enter a valid WebDAV address", detail::DavField::uri},
      {"FTP://files.example.com/dav", "bob", "pw", "Please enter a valid WebDAV address", detail::DavField::uri},
      {"file:///home/bob/dav", "bob", "pw", "Please enter a valid WebDAV address", detail::DavField::uri},
      {"file://files.example.com/dav", "bob", "pw", "Please enter a valid WebDAV address", detail::DavField::uri},
      // Stored: the page's probe of each goes to the loopback server, not out to the network.
      {davAddress, "bob", "pw", std::nullopt, std::nullopt},
      {QString(davAddress).replace("http:", "https:") + "/", "bob", "pw", std::nullopt, std::nullopt},
      {QString(davAddress).replace("http:", "HTTP:"), "bob", "pw", std::nullopt, std::nullopt},
  };
  openPage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri.toStdString() + " / " + c.user.toStdString() + " / " + c.password.toStdString());
    fixture.container().read(providers::davSettingProvider.notifier())->setValue(std::nullopt);
    (void)runUntilComplete(fixture.secrets().remove(kPasswordKey));
    settle();
    WebDAVForm* form = openForm();
    ASSERT_NE(form, nullptr);
    // Nothing is shown before the first submit.
    typeInto(form->uriField()->editor(), c.uri);
    EXPECT_FALSE(form->page()->errorBanner()->message());
    typeInto(form->userField()->editor(), c.user);
    typeInto(form->passwordField()->editor(), c.password);
    const QPointer<WebDAVForm> held(form);
    submit(form);
    if (!c.message) {
      EXPECT_TRUE(formGone());
      ASSERT_TRUE(dav());
      EXPECT_EQ(dav()->uri, c.uri.toStdString());
      EXPECT_EQ(fixture.secrets().contents().at(kPasswordKey), c.password.toStdString());
      continue;
    }
    settle();
    ASSERT_TRUE(held) << "the form was stored and closed";
    EXPECT_EQ(form->page()->errorBanner()->message(), c.message);
    for (const detail::DavField field : {detail::DavField::uri, detail::DavField::user, detail::DavField::password})
      EXPECT_EQ(form->row(field)->hasError(), c.highlighted == field);
    EXPECT_FALSE(dav());
    EXPECT_FALSE(fixture.secrets().contents().contains(kPasswordKey));
    form::closeSheetAround(form);
    ASSERT_TRUE(formGone());
  }
}

TEST_F(BackupAndRestoreTest, OnceShownTheMessageFollowsTheTyping) {
  openPage();
  WebDAVForm* form = openForm();
  ASSERT_NE(form, nullptr);
  typeInto(form->uriField()->editor(), QStringLiteral("https://files.example.com"));
  submit(form);
  EXPECT_EQ(form->page()->errorBanner()->message(), QStringLiteral("Account cannot be empty"));
  EXPECT_TRUE(form->row(detail::DavField::user)->hasError());
  QTest::keyClicks(form->userField()->editor(), QStringLiteral("b"));
  EXPECT_EQ(form->page()->errorBanner()->message(), QStringLiteral("Password cannot be empty"));
  EXPECT_TRUE(form->row(detail::DavField::password)->hasError());
  EXPECT_FALSE(form->row(detail::DavField::user)->hasError());
  QTest::keyClicks(form->passwordField()->editor(), QStringLiteral("x"));
  EXPECT_FALSE(form->page()->errorBanner()->message());
  QTest::keyClick(form->uriField()->editor(), Qt::Key_Home);
  QTest::keyClick(form->uriField()->editor(), Qt::Key_Delete);
  EXPECT_EQ(form->page()->errorBanner()->message(), QStringLiteral("Please enter a valid WebDAV address"));
}

TEST_F(BackupAndRestoreTest, ANewBindingStoresThePasswordOnlyInSecureStorageAndEditingKeepsTheFileName) {
  DavServer server;
  openPage();
  WebDAVForm* form = openForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->deleteRow(), nullptr);
  typeInto(form->uriField()->editor(), QString::fromStdString(davUri(server)));
  typeInto(form->userField()->editor(), QStringLiteral("alice"));
  typeInto(form->passwordField()->editor(), QStringLiteral("s3cret"));
  QTest::keyClick(form->passwordField()->editor(), Qt::Key_Return);
  ASSERT_TRUE(formGone());
  ASSERT_TRUE(dav());
  EXPECT_EQ(dav()->user, "alice");
  EXPECT_EQ(dav()->fileName, "backup.zip");
  EXPECT_TRUE(dav()->password.empty());
  EXPECT_EQ(fixture.secrets().contents().at(kPasswordKey), "s3cret");

  // The bound rows: the account, the file, and the two remote actions.
  const std::vector<ListItem*> remote = rowsOf(section(0));
  ASSERT_EQ(remote.size(), 4u);
  EXPECT_EQ(textsOf(remote[0]), (QStringList{"alice", "Connectivity: "}));
  EXPECT_EQ(textsOf(remote[1]), (QStringList{"File", "backup.zip"}));
  EXPECT_EQ(remoteButton()->text(), QStringLiteral("Edit"));

  // Edited: the stored password fills its field, and the file name stays.
  fixture.container().read(providers::davSettingProvider.notifier())->updateState([](std::optional<models::DAVProps> props) {
    props->fileName = "laptop.zip";
    return props;
  });
  settle();
  form = openForm();
  ASSERT_NE(form, nullptr);
  ASSERT_NE(form->deleteRow(), nullptr);
  ASSERT_TRUE(processEventsUntil([&] { return form->passwordField()->text() == QStringLiteral("s3cret"); }, 5s));
  EXPECT_EQ(form->uriField()->text(), QString::fromStdString(davUri(server)));
  typeInto(form->userField()->editor(), QStringLiteral("alice2"));
  submit(form);
  ASSERT_TRUE(formGone());
  EXPECT_EQ(dav()->user, "alice2");
  EXPECT_EQ(dav()->fileName, "laptop.zip");
}

TEST_F(BackupAndRestoreTest, AStoreThatRefusesThePasswordKeepsTheFormOpenAndStoresNothing) {
  DavServer server;
  openPage();
  WebDAVForm* form = openForm();
  ASSERT_NE(form, nullptr);
  fill(form, QString::fromStdString(davUri(server)), QStringLiteral("alice"), QStringLiteral("s3cret"));
  fixture.secrets().failWith(
      Error{.code = securestore::SecureStoreError::writeFailed, .message = "The keyring is locked", .context = {}});
  submit(form);
  ASSERT_TRUE(processEventsUntil([&] { return form->page()->errorBanner()->message().has_value(); }, 5s));
  EXPECT_EQ(form->page()->errorBanner()->message(), QStringLiteral("The keyring is locked"));
  EXPECT_TRUE(brisel::childOfType<WebDAVForm>(&root));
  EXPECT_FALSE(dav());
  // Once the store takes it, the same form goes through.
  fixture.secrets().failWith(std::nullopt);
  submit(form);
  ASSERT_TRUE(formGone());
  EXPECT_TRUE(dav());
}

// The password and the binding are stored both or neither: when the binding cannot be saved,
// the form stays with the store's message and the password that stood before comes back.
TEST_F(BackupAndRestoreTest, ABindingThatCannotBeSavedLeavesThePasswordAsItWas) {
  struct Case {
    const char* label;
    std::optional<std::string> before;  // the password of a binding being edited
  };
  const Case cases[] = {{"a new binding", std::nullopt}, {"an edited binding", "old-pass"}};
  DavServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fixture.setPreferences(nullptr);
    fixture.container().read(providers::davSettingProvider.notifier())->setValue(std::nullopt);
    (void)runUntilComplete(fixture.secrets().remove(kPasswordKey));
    if (c.before) bind({.uri = davUri(server), .user = "alice", .fileName = "backup.zip"}, *c.before);
    // The preferences file turns into a folder once open: every save fails.
    const QString path = QDir(files.path()).filePath(QString::fromUtf8(c.label));
    common::Preferences preferences(common::Preferences::openerAt(path));
    ASSERT_TRUE(preferences.saveConfig(Json::object()).ok());
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path));
    fixture.setPreferences(&preferences);

    if (!page) openPage();
    WebDAVForm* form = openForm();
    ASSERT_NE(form, nullptr);
    if (c.before) {
      ASSERT_TRUE(processEventsUntil([&] { return !form->passwordField()->text().isEmpty(); }, 5s));
    }
    fill(form, QString::fromStdString(davUri(server)), QStringLiteral("bob"), QStringLiteral("new-pass"));
    const QPointer<WebDAVForm> held(form);
    submit(form);
    ASSERT_TRUE(processEventsUntil([&] { return held && held->page()->errorBanner()->message().has_value(); }, 5s))
        << "the form stays and says why";
    if (c.before) {
      EXPECT_EQ(fixture.secrets().contents().at(kPasswordKey), *c.before);
      ASSERT_TRUE(dav());
      EXPECT_EQ(dav()->user, "alice");
    } else {
      EXPECT_FALSE(fixture.secrets().contents().contains(kPasswordKey));
      EXPECT_FALSE(dav());
    }
    form::closeSheetAround(form);
    ASSERT_TRUE(formGone());
    fixture.setPreferences(nullptr);
  }
}

// A long address shows from its scheme, cut with "…" while another field has the focus, and
// whole while it is edited.
TEST_F(BackupAndRestoreTest, ALongAddressIsCutWithAnEllipsisUntilItIsEdited) {
  const QString uri = QStringLiteral("https://dav.example.com/remote.php/dav/files/alice/backups/laptop");
  bind({.uri = uri.toStdString(), .user = "alice", .fileName = "backup.zip"}, "s3cret");
  openPage();
  WebDAVForm* form = openForm();
  ASSERT_NE(form, nullptr);
  clickCentre(form->userField()->editor());
  settle();
  const QString shown = form->uriField()->shownText();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("https://dav."))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_LT(shown.size(), uri.size());

  clickCentre(form->uriField()->editor());
  settle();
  EXPECT_EQ(form->uriField()->shownText(), uri) << "edited, the address shows whole";
  QTest::keyClick(form->uriField()->editor(), Qt::Key_Tab);
  settle();
  EXPECT_TRUE(form->uriField()->shownText().endsWith(QChar(0x2026)));
  EXPECT_EQ(form->uriField()->text(), uri) << "the text itself stays whole";
}

TEST_F(BackupAndRestoreTest, DeletingTheBindingRemovesThePasswordAndReturnsToNoInfo) {
  DavServer server;
  bind({.uri = davUri(server), .user = "alice", .fileName = "backup.zip"}, "s3cret");
  openPage();
  WebDAVForm* form = openForm();
  ASSERT_NE(form, nullptr);
  ASSERT_NE(form->deleteRow(), nullptr);
  clickCentre(form->deleteRow());
  ASSERT_TRUE(formGone());
  EXPECT_FALSE(dav());
  ASSERT_TRUE(processEventsUntil([&] { return !fixture.secrets().contents().contains(kPasswordKey); }, 5s));
  ASSERT_TRUE(processEventsUntil([&] { return rowsOf(section(0)).size() == 1; }, 5s));
  EXPECT_EQ(textsOf(rowsOf(section(0))[0]).value(0), QStringLiteral("No info"));
}

TEST_F(BackupAndRestoreTest, ALocalBackupSavesAZipWithTheConfigurationAndReportsOnlyWhenSaved) {
  openPage();
  // Cancelled: nothing is reported.
  tap(section(1), QStringLiteral("Backup"));
  ASSERT_TRUE(processEventsUntil([&] { return !suggestedNames.empty(); }, 10s));
  settle(200ms);
  EXPECT_EQ(suggestedNames.front(), localBackupFileName());
  EXPECT_TRUE(suggestedNames.front().startsWith(QStringLiteral("Vornix_backup_")));
  EXPECT_FALSE(brisel::childOfType<brisel::AlertRoute>(&root));
  EXPECT_TRUE(notices.empty());

  savePath = files.path() + QStringLiteral("/saved.zip");
  tap(section(1), QStringLiteral("Backup"));
  const std::optional<std::pair<QString, QString>> shown = shownAlert();
  ASSERT_TRUE(shown);
  EXPECT_EQ(*shown, std::pair(QStringLiteral("Backup"), QStringLiteral("Backup successful")));
  ASSERT_TRUE(QFileInfo::exists(*savePath));
  const QString unpacked = files.path() + QStringLiteral("/unpacked");
  database::extractBackupArchive(*savePath, unpacked);
  EXPECT_TRUE(QFileInfo::exists(unpacked + QStringLiteral("/config.json")));
  EXPECT_TRUE(QFileInfo::exists(unpacked + QStringLiteral("/database.sqlite")));
  EXPECT_TRUE(notices.empty());
}

TEST_F(BackupAndRestoreTest, ADismissedRestoreQuestionStartsNothingAndAnInvalidFileIsReportedUnderRestore) {
  openPage();
  tap(section(1), QStringLiteral("Restore"));
  brisel::AlertRoute* alert = standingAlert();
  ASSERT_NE(alert, nullptr);
  auto* dialog = brisel::childOfType<RestoreOptionsDialog>(alert);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(textsOf(dialog->onlyProfilesRow()).value(0), QStringLiteral("Restore profiles only"));
  EXPECT_EQ(textsOf(dialog->allDataRow()).value(0), QStringLiteral("Restore all data"));
  // A tap outside the card.
  QTest::mouseClick(alert, Qt::LeftButton, {}, QPoint(4, 4));
  ASSERT_TRUE(processEventsUntil([&] { return !brisel::childOfType<RestoreOptionsDialog>(&root); }, 5s));
  settle(100ms);
  EXPECT_EQ(picks, 0);
  EXPECT_FALSE(fixture.container().read(providers::loadingProvider(models::LoadingTag::backup_restore)));

  const QString garbage = files.path() + QStringLiteral("/not_a_backup.zip");
  QFile file(garbage);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("this is no zip archive");
  file.close();
  pickedPath = garbage;
  tap(section(1), QStringLiteral("Restore"));
  answerRestoreOptions(QStringLiteral("Restore all data"));
  ASSERT_TRUE(processEventsUntil([&] { return !notices.empty(); }, 10s));
  EXPECT_EQ(picks, 1);
  EXPECT_EQ(notices.front().title, std::optional<std::string>("Restore"));
  EXPECT_EQ(notices.front().message, "Invalid backup file");
  EXPECT_FALSE(notices.front().silence);
  settle(100ms);
  EXPECT_FALSE(brisel::childOfType<brisel::AlertRoute>(&root)) << "no success message after a failure";
}

TEST_F(BackupAndRestoreTest, TheIndicatorShowsTheServersAnswerAndAFileNameChangeKeepsIt) {
  // Held back, the server's answer leaves the check running.
  DavServer server;
  server.hold();
  server.script({{.status = 200}});
  bind({.uri = davUri(server), .user = "alice", .fileName = "backup.zip"}, "s3cret");
  openPage();
  ASSERT_NE(indicator(), nullptr);
  ASSERT_TRUE(processEventsUntil([&] { return !server.requests().empty(); }, 10s));
  settle();
  EXPECT_EQ(indicator()->shown(), std::nullopt);
  EXPECT_EQ(indicator()->currentView()->objectName(), QStringLiteral("checking"));
  server.release();
  ASSERT_TRUE(processEventsUntil([&] { return indicator() && indicator()->shown() == true; }, 10s));
  EXPECT_EQ(indicator()->currentView()->objectName(), QStringLiteral("reachable"));
  ASSERT_EQ(countOf(server, "OPTIONS"), 1);
  // Signed in with the stored password.
  EXPECT_EQ(server.requests().front().header("authorization"), basicOf("alice:s3cret"));

  // The file name, changed in its dialog: no new check, the dot stays.
  tap(section(0), QStringLiteral("File"));
  brisel::InputDialog* input = nullptr;
  ASSERT_TRUE(processEventsUntil([&] { return (input = brisel::childOfType<brisel::InputDialog>(&root)) != nullptr; }, 5s));
  settle();
  // A name that leaves the backup folder is refused in the dialog.
  submitInputDialog(input, QStringLiteral("../other.zip"));
  settle();
  EXPECT_EQ(input->field()->errorText(), QStringLiteral("Enter a file name, without \"/\" or \"\\\""));
  EXPECT_EQ(dav()->fileName, "backup.zip");
  submitInputDialog(input, QStringLiteral("other.zip"));
  ASSERT_TRUE(processEventsUntil([&] { return dav() && dav()->fileName == "other.zip"; }, 5s));
  settle(100ms);
  ASSERT_NE(indicator(), nullptr);
  EXPECT_EQ(indicator()->shown(), std::optional<bool>(true));
  EXPECT_EQ(server.requests().size(), 1u);

  // Only the password changed, which the settings do not hold: checked again, signed in anew.
  server.script({{.status = 204, .reason = "No Content"}});
  WebDAVForm* form = openForm();
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(processEventsUntil([&] { return form->passwordField()->text() == QStringLiteral("s3cret"); }, 5s));
  typeInto(form->passwordField()->editor(), QStringLiteral("n3w"));
  submit(form);
  ASSERT_TRUE(formGone());
  ASSERT_TRUE(processEventsUntil([&] { return countOf(server, "OPTIONS") == 2 && indicator() && indicator()->shown() == true; }, 10s));
  EXPECT_EQ(server.requests().back().header("authorization"), basicOf("alice:n3w"));

  // A server that does not answer: the error dot.
  bindToClosedPort();
  ASSERT_TRUE(processEventsUntil([&] { return indicator() && indicator()->shown() == false; }, 15s));
  EXPECT_EQ(indicator()->currentView()->objectName(), QStringLiteral("unreachable"));
}

// A wrong password binds (the form cannot know), but the card says in words that the server
// refused the account, beside the red dot, as soon as the check ends; a server that does not
// answer gives the dot alone, and a right password takes the words away.
TEST_F(BackupAndRestoreTest, AWrongPasswordSaysAuthenticationFailedOnTheCard) {
  DavServer server;
  const DavServer::Reply refused{.status = 401,
                                 .reason = "Unauthorized",
                                 .headers = {{"WWW-Authenticate", "Basic realm=\"dav\""}}};
  server.script({refused});
  openPage();
  WebDAVForm* form = openForm();
  ASSERT_NE(form, nullptr);
  fill(form, QString::fromStdString(davUri(server)), QStringLiteral("alice"), QStringLiteral("wrong"));
  submit(form);
  ASSERT_TRUE(formGone());
  ASSERT_TRUE(processEventsUntil([&] { return indicator() && indicator()->shown() == false; }, 10s));
  settle(100ms);
  EXPECT_EQ(indicator()->currentView()->objectName(), QStringLiteral("unreachable"));
  ListItem* account = rowsOf(section(0)).at(0);
  EXPECT_EQ(textsOf(account), (QStringList{"alice", "Connectivity: ", "Authentication failed"}));
  auto* words = account->findChild<EmojiText*>(QStringLiteral("davAuthenticationFailed"));
  ASSERT_NE(words, nullptr);
  // Whole, after the dot, inside the row, in the error colour at the subtitle's size.
  EXPECT_FALSE(words->isCut());
  EXPECT_GE(words->mapTo(account, QPoint()).x(), indicator()->mapTo(account, QPoint(indicator()->width(), 0)).x());
  EXPECT_TRUE(account->rect().contains(QRect(words->mapTo(account, QPoint()), words->size())));
  {
    brisel::ScopeWatcher watcher(words, [] {});
    EXPECT_EQ(words->effectiveStyle().color, brisel::Theme::colorSchemeOf(watcher).error);
  }
  for (EmojiText* text : brisel::childrenOfType<EmojiText>(account))
    if (text->text() == QStringLiteral("Connectivity: ")) {
      EXPECT_EQ(words->effectiveStyle().fontSize, text->effectiveStyle().fontSize);
    }
  ASSERT_EQ(countOf(server, "OPTIONS"), 1);
  EXPECT_EQ(server.requests().front().header("authorization"), basicOf("alice:wrong"));

  // The right password: the words go with the red dot.
  server.script({{.status = 200}});
  form = openForm();
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(processEventsUntil([&] { return form->passwordField()->text() == QStringLiteral("wrong"); }, 5s));
  typeInto(form->passwordField()->editor(), QStringLiteral("s3cret"));
  submit(form);
  ASSERT_TRUE(formGone());
  ASSERT_TRUE(processEventsUntil([&] { return indicator() && indicator()->shown() == true; }, 10s));
  EXPECT_EQ(textsOf(rowsOf(section(0)).at(0)), (QStringList{"alice", "Connectivity: "}));

  // A server that does not answer at all: the red dot, no words about the account.
  bindToClosedPort();
  ASSERT_TRUE(processEventsUntil([&] { return indicator() && indicator()->shown() == false; }, 15s));
  settle(100ms);
  EXPECT_EQ(textsOf(rowsOf(section(0)).at(0)), (QStringList{"alice", "Connectivity: "}));
}

TEST_F(BackupAndRestoreTest, ARemoteBackupUploadsTheArchiveAndARemoteRestoreBringsItBack) {
  DavServer server;
  // The check, then the folder and a file the server has no room for.
  server.script({{.status = 200}, {.status = 201, .reason = "Created"}, {.status = 507, .reason = "Insufficient Storage"}});
  bind({.uri = davUri(server), .user = "alice", .fileName = "backup.zip"}, "s3cret");
  openPage();
  ASSERT_TRUE(processEventsUntil([&] { return indicator() && indicator()->shown() == true; }, 10s));

  tap(section(0), QStringLiteral("Backup"));
  ASSERT_TRUE(processEventsUntil([&] { return !notices.empty(); }, 10s));
  EXPECT_EQ(notices.front().title, std::optional<std::string>("Backup"));
  EXPECT_NE(notices.front().message.find("507"), std::string::npos) << notices.front().message;
  settle(100ms);
  EXPECT_FALSE(brisel::childOfType<brisel::AlertRoute>(&root)) << "no success message after a failure";
  notices.clear();

  // The folder is there now (405); the file goes up.
  server.script({{.status = 405, .reason = "Method Not Allowed"}, {.status = 201, .reason = "Created"}});
  tap(section(0), QStringLiteral("Backup"));
  std::optional<std::pair<QString, QString>> shown = shownAlert();
  ASSERT_TRUE(shown) << (notices.empty() ? std::string() : notices.front().message);
  EXPECT_EQ(*shown, std::pair(QStringLiteral("Backup"), QStringLiteral("Backup successful")));
  ASSERT_EQ(server.requests().size(), 5u);
  EXPECT_EQ(server.requests()[3].method, "MKCOL");
  const DavServer::Request& put = server.requests().back();
  EXPECT_EQ(put.method, "PUT");
  EXPECT_EQ(put.path, "/dav/Vornix/backup.zip");
  EXPECT_EQ(put.header("authorization"), basicOf("alice:s3cret"));
  EXPECT_TRUE(put.body.startsWith("PK"));
  const QByteArray archive = put.body;
  answer(QStringLiteral("Confirm"));
  ASSERT_TRUE(processEventsUntil([&] { return !brisel::childOfType<brisel::AlertRoute>(&root); }, 5s));

  server.script({{.status = 200, .body = archive}});
  tap(section(0), QStringLiteral("Restore"));
  answerRestoreOptions(QStringLiteral("Restore profiles only"));
  shown = shownAlert();
  ASSERT_TRUE(shown) << (notices.empty() ? std::string() : notices.front().message);
  EXPECT_EQ(*shown, std::pair(QStringLiteral("Restore"), QStringLiteral("Restore successful")));
  EXPECT_EQ(server.requests().back().method, "GET");
  EXPECT_EQ(server.requests().back().path, "/dav/Vornix/backup.zip");
  EXPECT_TRUE(notices.empty());
  // The settings stayed: only the records were restored.
  ASSERT_TRUE(dav());
  EXPECT_EQ(dav()->user, "alice");
}

// The toolkit's file dialogs of a local backup and restore, in the application's language and
// starting in the downloads folder, or the home folder while that is missing (never in the
// working folder, where Qt opens a folder that does not exist).
TEST_F(BackupAndRestoreTest, TheFileDialogsOpenInTheHomeFolderInTheApplicationsLanguage) {
  struct Case {
    std::string locale;
    QString save, open, cancel;
  };
  const std::vector<Case> cases{
      {"fr", "&Enregistrer", "&Ouvrir", "Annuler"},
      {"zh_CN", "保存(&S)", "打开(&O)", "取消"},
      {"ru", "&Сохранить", "&Открыть", "Отмена"},
  };
  struct English {
    ~English() { l10n::AppLocalizations::load("en"); }
  } english;
  const std::optional<QString>& downloads = common::appPath().downloadDirPath();
  const QString start = downloads && QFileInfo(*downloads).isDir() ? *downloads : QDir::homePath();
  ASSERT_NE(QDir(start).canonicalPath(), QDir::current().canonicalPath()) << "run the test from another folder";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    l10n::AppLocalizations::load(c.locale);
    const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
    // The panels the page shows when nothing stands in for them.
    page = new BackupAndRestore(fixture.container());
    root.setHome(page);
    settle();

    tap(section(1), t.backup());
    QFileDialog* dialog = korvel::testing::shownFileDialog(root);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(QDir(dialog->directory().absolutePath()).canonicalPath(), QDir(start).canonicalPath());
    auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->button(QDialogButtonBox::Save), nullptr);
    EXPECT_EQ(box->button(QDialogButtonBox::Save)->text(), c.save);
    ASSERT_NE(box->button(QDialogButtonBox::Cancel), nullptr);
    EXPECT_EQ(box->button(QDialogButtonBox::Cancel)->text(), c.cancel);
    QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !root.findChild<QFileDialog*>(); }, 5s));
    // The archive made for it went unsaved: nothing to report.
    settle(100ms);

    tap(section(1), t.restore());
    auto* options = brisel::childOfType<RestoreOptionsDialog>(standingAlert());
    ASSERT_NE(options, nullptr);
    clickCentre(options->onlyProfilesRow());
    dialog = korvel::testing::shownFileDialog(root);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(QDir(dialog->directory().absolutePath()).canonicalPath(), QDir(start).canonicalPath());
    box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->button(QDialogButtonBox::Open), nullptr);
    EXPECT_EQ(box->button(QDialogButtonBox::Open)->text(), c.open);
    QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !root.findChild<QFileDialog*>(); }, 5s));
    settle(100ms);
  }
}

// A page under a theme of its own (the panel's pages are under its brand) gets its dialogs in
// it: the restore question and the result of a backup show over the root navigator, outside
// that theme, yet their default button is filled with the page's primary colour, as drawn.
TEST_F(BackupAndRestoreTest, TheResultDialogsTakeTheThemeOfThePage) {
  const brisel::Color brand(0xFFD92E1A);
  const auto scheme = std::make_shared<const brisel::ColorScheme>(
      brisel::ColorScheme::fromSeed(brisel::Brightness::light, brand));
  auto* themed = new QWidget;
  new brisel::Theme(themed, brisel::ThemeData::create({.colorScheme = scheme}));
  savePath = files.path() + QStringLiteral("/backup.zip");
  page = new BackupAndRestore(
      fixture.container(), picker.get(),
      [this](QPointer<QWidget>, QString, QString) -> QCoro::Task<std::optional<QString>> {
        const std::optional<QString> answer = savePath;
        co_return answer;
      },
      themed);
  auto* layout = new QVBoxLayout(themed);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);
  root.setHome(themed);
  settle();
  brisel::Color around(0);
  {
    brisel::ScopeWatcher at(&root, [] {});
    around = brisel::Theme::colorSchemeOf(at).primary;
  }
  ASSERT_NE(around, scheme->primary);
  // The fill at the button's leading edge, as the window shows it.
  const auto drawnFill = [&](QWidget* button) {
    const QImage shown = root.grab().toImage();
    return QColor(shown.pixel(button->mapTo(&root, QPoint(6, button->height() / 2))));
  };
  const auto near = [](const QColor& a, brisel::Color b) {
    const QColor c = b.toQColor();
    return std::abs(a.red() - c.red()) + std::abs(a.green() - c.green()) + std::abs(a.blue() - c.blue()) < 24;
  };

  tap(section(1), QStringLiteral("Backup"));
  brisel::AlertRoute* alert = standingAlert();
  ASSERT_NE(alert, nullptr);
  auto* dialog = brisel::childOfType<brisel::AlertDialog>(alert);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(question(), std::optional<QString>(QStringLiteral("Backup successful")));
  settle(100ms);
  const QColor confirm = drawnFill(dialog->action(0));
  EXPECT_TRUE(near(confirm, scheme->primary)) << confirm.name().toStdString();
  EXPECT_FALSE(near(confirm, around)) << confirm.name().toStdString();
  answer(QStringLiteral("Confirm"));
  ASSERT_TRUE(processEventsUntil([&] { return !brisel::childOfType<brisel::AlertRoute>(&root); }, 5s));

  // The restore question, asked by the page, in its theme too.
  tap(section(1), QStringLiteral("Restore"));
  auto* options = brisel::childOfType<RestoreOptionsDialog>(standingAlert());
  ASSERT_NE(options, nullptr);
  brisel::ScopeWatcher at(options->onlyProfilesRow(), [] {});
  EXPECT_EQ(brisel::Theme::colorSchemeOf(at).primary, scheme->primary);
}

// With motion on, the bound row's indicator fades in. Its first picture was once taken while
// the row was being built, which sent the row its resize before the row had its indicator.
class BackupAndRestoreMotionTest : public BackupAndRestoreTest {
 protected:
  BackupAndRestoreMotionTest() : BackupAndRestoreTest(false) {}
};

TEST_F(BackupAndRestoreMotionTest, BindThenConfirmShowsTheBoundRowsPastTheServersAnswer) {
  DavServer server;
  openPage();
  WebDAVForm* form = openForm();
  ASSERT_NE(form, nullptr);
  fill(form, QString::fromStdString(davUri(server)), QStringLiteral("alice"), QStringLiteral("s3cret"));
  submit(form);
  ASSERT_TRUE(formGone());
  settle(2500ms);
  ASSERT_EQ(rowsOf(section(0)).size(), 4u);
  EXPECT_EQ(textsOf(rowsOf(section(0))[0]), (QStringList{"alice", "Connectivity: "}));
  ASSERT_NE(indicator(), nullptr);
  EXPECT_TRUE(processEventsUntil([&] { return indicator()->shown().has_value(); }, 5s));
}

}  // namespace backup_test
}  // namespace korvel::screens
