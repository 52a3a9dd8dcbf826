// The add profile menu end to end: the pickers' file dialog worked as the user works it, the
// subscriptions served on loopback, each document checked (and decrypted) by the stand-in core,
// the profiles stored in a database on a temporary file.

#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QPointer>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>
#include <string>

#include "brisel_ui/core/children_of_type.h"
#include "korvel_app/common/tests/scripted_http_server.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/database/database.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/form/named_url_form.h"
#include "korvel_app/screens/components/interface_seams.h"
#include "korvel_app/screens/components/qr/qr_matrix.h"
#include "korvel_app/screens/profiles/profiles_view.h"
#include "korvel_app/screens/profiles/tests/add_menu_support.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/tests/file_dialog_support.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "tarn_api/tests/tarn_test_support.h"
#include "brisel_ui/text/text_field.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

const QString kAddData = QStringLiteral(KORVEL_SOURCE_DIR "/korvel_app/screens/profiles/tests/data/");

// data/identity.txt and data/other_identity.txt were made by age-keygen (Debian's age 1.1.1);
// data/subscription.age by `age -a -r <identity.txt's public key>` over this text.
constexpr char kAddedSubscription[] =
    "proxies:\n  - {name: tokyo, type: ss, server: 1.2.3.4, port: 443, cipher: aes-128-gcm, password: pw}\n"
    "proxy-groups:\n  - {name: Proxy, type: select, proxies: [tokyo]}\nrules:\n  - MATCH,Proxy\n";

void writeTo(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray bytesAt(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The secret key line of an identity file.
QString secretKeyIn(const QString& name) {
  for (const QByteArray& line : bytesAt(kAddData + name).split('\n'))
    if (line.startsWith("AGE-SECRET-KEY-1")) return QString::fromLatin1(line);
  return {};
}

// The page on a shown kit root, over the stand-in core and a database on a temporary file,
// with the application's pickers and dialogs.
class AddProfileStandInTest : public KitRootTest {
 protected:
  static void SetUpTestSuite() { tarn::testing::initTarnLib(); }

  void SetUp() override {
    KitRootTest::SetUp();
    standIn.open();
    standIn.start();
    if (HasFatalFailure()) return;
    standIn.init();
    home = standIn.home.path();
    const std::string file = databaseDir.filePath(QStringLiteral("database.sqlite")).toStdString();
    db = std::make_unique<database::Database>(database::databaseExecutor([file] { return file; }));
    auto environment = std::make_shared<providers::ActionEnvironment>(*providers::processActionEnvironment());
    environment->state = &state;
    environment->dataDir = [dir = home] { return dir; };
    wireInterfaceSeams(*environment, [this]() -> QWidget* { return &root; });
    state.setErrorPresenter([this](const providers::ErrorNotice& notice) { notices.push_back(notice.message); });
    auto core = std::shared_ptr<core::CoreHandlerInterface>(&standIn.handler, [](core::CoreHandlerInterface*) {});
    database::Database* database = db.get();
    state.setContainer(providers::createAppContainer(
        providers::makeInitialAppState(14, providers::Brightness::light), models::defaultConfig(),
        {providers::databaseBindingProvider.overrideWithBuild(
             [database](container::Ref) { return providers::DatabaseBinding{.db = database}; }),
         providers::coreHandlerProvider.overrideWithBuild(
             [core](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return core; }),
         providers::actionEnvironmentProvider.overrideWithBuild(
             [environment](container::Ref) -> std::shared_ptr<const providers::ActionEnvironment> {
               return environment;
             })}));
    _keep = container().listen(providers::profilesProvider, [](const List<models::Profile>&) {});
    auto* layout = new QVBoxLayout(root.home());
    layout->setContentsMargins(0, 0, 0, 0);
    view = new ProfilesView(container());
    layout->addWidget(view);
    processEventsUntil([] { return false; }, 50ms);
  }
  void TearDown() override {
    _keep.cancel();
    delete view;
    standIn.close();
    KitRootTest::TearDown();
  }

  container::ProviderContainer& container() { return state.container(); }
  List<models::Profile> profiles() { return container().read(providers::profilesProvider); }
  // The menu shown now: the empty state's, else the header's.
  AddProfileMenu* menu() { return view->emptyAddMenu() ? view->emptyAddMenu() : view->headerAddMenu(); }
  QByteArray storedFile(std::int64_t id) {
    return bytesAt(QString::fromStdString(models::profileFilePath(home.toStdString(), id)));
  }
  std::string lastNotice() const { return notices.empty() ? std::string() : notices.back(); }

  // Picks `path` in the file dialog that the entry opened, as the user would.
  void chooseInFileDialog(const QString& path) {
    QFileDialog* dialog = korvel::testing::shownFileDialog(root);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(korvel::testing::chooseInFileDialog(dialog, path)) << "the dialog took the file";
  }

  // Picks the menu's "Link" entry; the form it opens, once shown, or null.
  form::NamedUrlForm* openLinkForm() {
    if (!pickAddProfileEntry(menu(), 2)) return nullptr;
    form::NamedUrlForm* form = nullptr;
    processEventsUntil(
        [&] {
          form = nullptr;
          for (QWidget* widget : root.findChildren<QWidget*>())
            if (auto* found = dynamic_cast<form::NamedUrlForm*>(widget); found && found->isVisible()) form = found;
          return form != nullptr;
        },
        3s);
    return form;
  }

  bool waitForProfiles(std::size_t count) {
    return processEventsUntil([&] { return profiles().size() == count; }, 20s);
  }

  core::testing::StandInCore standIn;
  korvel::testing::TempDir databaseDir;
  korvel::testing::TempDir files;
  korvel::testing::ScriptedHttpServer server;
  QString home;
  std::unique_ptr<database::Database> db;
  std::vector<std::string> notices;
  // Owns the container, which goes before the database.
  providers::GlobalState state;
  ProfilesView* view = nullptr;

 private:
  Subscription _keep;
};

// A QR code drawn from our own encoder: 8 pixels a module, 4 modules of quiet zone.
QImage addMenuQrImage(const QString& text) {
  const std::optional<QrMatrix> matrix = QrMatrix::encode(text);
  EXPECT_TRUE(matrix);
  if (!matrix) return {};
  constexpr int kModule = 8;
  constexpr int kQuiet = 4;
  const int side = (matrix->size() + 2 * kQuiet) * kModule;
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  for (int row = 0; row < matrix->size(); ++row)
    for (int column = 0; column < matrix->size(); ++column)
      if (matrix->isDark(row, column))
        painter.fillRect((column + kQuiet) * kModule, (row + kQuiet) * kModule, kModule, kModule, Qt::black);
  return image;
}

TEST_F(AddProfileStandInTest, AQrCodeImageAddsTheSubscriptionItsCodeHolds) {
  server.serve("/sub", {.body = kAddedSubscription});
  const QString path = files.filePath(QStringLiteral("code.png"));
  // Spaces around the address, as some generators leave them.
  ASSERT_TRUE(addMenuQrImage(QStringLiteral("  ") + QString::fromStdString(server.url("/sub")) + QStringLiteral(" "))
                  .save(path));
  ASSERT_TRUE(pickAddProfileEntry(menu(), 0));
  chooseInFileDialog(path);
  ASSERT_TRUE(waitForProfiles(1)) << lastNotice();
  const models::Profile added = profiles()[0];
  EXPECT_EQ(added.type, models::ProfileType::url);
  EXPECT_EQ(added.url, server.url("/sub"));
  EXPECT_EQ(storedFile(added.id), QByteArray(kAddedSubscription));
  EXPECT_EQ(container().read(providers::currentProfileIdProvider), added.id);

  // An image without a code: the banner says so and nothing is added.
  const QString blank = files.filePath(QStringLiteral("blank.png"));
  QImage white(200, 200, QImage::Format_RGB32);
  white.fill(Qt::white);
  ASSERT_TRUE(white.save(blank));
  ASSERT_TRUE(processEventsUntil([&] { return view->headerAddMenu() != nullptr; }, 2s));
  ASSERT_TRUE(pickAddProfileEntry(menu(), 0));
  chooseInFileDialog(blank);
  ASSERT_TRUE(processEventsUntil([&] { return !notices.empty(); }, 5s));
  EXPECT_EQ(lastNotice(), "Please upload a valid QR code");
  EXPECT_EQ(profiles().size(), 1u);
}

TEST_F(AddProfileStandInTest, AFileIsCheckedByTheCoreBeforeItIsStored) {
  const QString bad = files.filePath(QStringLiteral("broken.yaml"));
  writeTo(bad, "proxies: 5\nproxy-groups: {a: 1}\n");
  ASSERT_TRUE(pickAddProfileEntry(menu(), 1));
  chooseInFileDialog(bad);
  ASSERT_TRUE(processEventsUntil([&] { return !notices.empty(); }, 10s));
  EXPECT_TRUE(profiles().empty());

  const QString good = files.filePath(QStringLiteral("office.yaml"));
  writeTo(good, kAddedSubscription);
  ASSERT_TRUE(pickAddProfileEntry(menu(), 1));
  chooseInFileDialog(good);
  ASSERT_TRUE(waitForProfiles(1)) << lastNotice();
  const models::Profile added = profiles()[0];
  EXPECT_EQ(added.type, models::ProfileType::file);
  EXPECT_EQ(added.label, "office.yaml");
  EXPECT_EQ(storedFile(added.id), QByteArray(kAddedSubscription));
}

// A link that gives a web page, a text or an empty document instead of a profile keeps the
// form open with the link and says what the link gave; nothing is stored, and no failure
// dialog opens. The link mended in the same form is added, and a new link is named by its file.
TEST_F(AddProfileStandInTest, ALinkToAWebPageOrTextKeepsTheFormWithTheLink) {
  server.serve("/login", {.body = "<!DOCTYPE html>\n<html><head><title>Sign in</title></head><body>Sign in</body></html>\n"});
  server.serve("/readme.txt", {.body = "Thank you for using our service.\n"});
  server.serve("/emptied", {.body = "# nothing left\n"});
  server.serve("/office.yaml", {.body = kAddedSubscription});
  form::NamedUrlForm* form = openLinkForm();
  ASSERT_NE(form, nullptr);
  QPointer<form::NamedUrlForm> shown(form);
  QWidget* url = form->urlField()->input();
  QWidget* submit = form->page()->submitButton();
  const struct {
    const char* path;
    const char* words;
  } cases[] = {{"/login", "The link returned a web page, not a profile"},
               {"/readme.txt", "The link returned text, not a profile"},
               {"/emptied", "The link returned an empty document"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const QString link = QString::fromStdString(server.url(QString::fromLatin1(c.path)));
    clickWhereUserWould(url);
    form->urlField()->editor()->selectAll();
    QTest::keyClicks(url, link);
    clickWhereUserWould(submit);
    ASSERT_TRUE(processEventsUntil([&] { return shown && form->page()->errorBanner()->message().has_value(); }, 20s));
    EXPECT_EQ(form->page()->errorBanner()->message(), QString::fromUtf8(c.words));
    EXPECT_TRUE(form->urlRow()->hasError());
    EXPECT_EQ(form->urlField()->text(), link);
    EXPECT_FALSE(form->isAccepting());
    EXPECT_TRUE(profiles().empty());
    EXPECT_TRUE(notices.empty()) << lastNotice();
  }

  // Mended, the link is added once, though sent again while it loads, and the form closes.
  clickWhereUserWould(url);
  form->urlField()->editor()->selectAll();
  QTest::keyClicks(url, QString::fromStdString(server.url(QStringLiteral("/office.yaml"))));
  EXPECT_EQ(form->page()->errorBanner()->message(), std::nullopt);
  server.hold();
  clickWhereUserWould(submit);
  ASSERT_TRUE(processEventsUntil([&] { return server.inFlight() == 1; }, 20s));
  EXPECT_TRUE(form->isAccepting());
  QWidget* key = form->keyField()->input();
  clickWhereUserWould(key);
  QTest::keyClick(key, Qt::Key_Return);
  server.release();
  ASSERT_TRUE(waitForProfiles(1)) << profiles().size() << " stored; " << lastNotice();
  EXPECT_TRUE(processEventsUntil([&] { return !shown; }, 5s)) << "the form closed";
  ASSERT_TRUE(processEventsUntil([&] { return server.inFlight() == 0; }, 20s));
  EXPECT_EQ(std::count(server.requested().begin(), server.requested().end(), QStringLiteral("/office.yaml")), 1);
  EXPECT_EQ(profiles()[0].label, "127.0.0.1") << "a link without a name is named by its host";
  EXPECT_EQ(storedFile(profiles()[0].id), QByteArray(kAddedSubscription));
}

// A key that does not open the subscription keeps the form with the link and says so in it,
// without the key; the key mended in the same form stores the profile with it.
TEST_F(AddProfileStandInTest, AnAgeEncryptedSubscriptionIsStoredOnlyWithItsKey) {
  server.serve("/secret", {.body = bytesAt(kAddData + QStringLiteral("subscription.age"))});
  form::NamedUrlForm* form = openLinkForm();
  ASSERT_NE(form, nullptr);
  QPointer<form::NamedUrlForm> shown(form);
  QWidget* url = form->urlField()->input();
  url->setFocus(Qt::MouseFocusReason);
  QTest::keyClicks(url, QString::fromStdString(server.url("/secret")));
  QTest::keyClick(url, Qt::Key_Return);
  QWidget* keyInput = form->keyField()->input();
  QTest::keyClicks(keyInput, secretKeyIn(QStringLiteral("other_identity.txt")));
  QTest::keyClick(keyInput, Qt::Key_Return);
  ASSERT_TRUE(processEventsUntil([&] { return shown && form->page()->errorBanner()->message().has_value(); }, 20s));
  const std::string said = form->page()->errorBanner()->message()->toStdString();
  EXPECT_NE(said.find("does not match"), std::string::npos) << said;
  EXPECT_EQ(said.find("AGE-SECRET-KEY"), std::string::npos) << "no key in the message";
  EXPECT_EQ(form->urlField()->text(), QString::fromStdString(server.url("/secret")));
  EXPECT_TRUE(notices.empty()) << lastNotice();
  EXPECT_TRUE(profiles().empty());
  EXPECT_TRUE(QDir(home + "/profiles").entryList(QDir::Files).isEmpty());

  const QString key = secretKeyIn(QStringLiteral("identity.txt"));
  clickWhereUserWould(keyInput);
  form->keyField()->editor()->selectAll();
  QTest::keyClicks(keyInput, key);
  QTest::keyClick(keyInput, Qt::Key_Return);
  ASSERT_TRUE(waitForProfiles(1)) << lastNotice();
  const models::Profile added = profiles()[0];
  EXPECT_EQ(storedFile(added.id), QByteArray(kAddedSubscription));
  ASSERT_TRUE(added.ageSecretKey);
  EXPECT_EQ(added.ageSecretKey->reveal(), key.toStdString());
}

// A link whose document the core refuses (a group naming a proxy it lacks) keeps the form with
// the link and says why in it, without a failure dialog; mended, it is added.
TEST_F(AddProfileStandInTest, ALinkTheCoreRefusesKeepsTheFormWithTheLink) {
  server.serve("/broken.yaml", {.body = "proxies:\n  - {name: one, type: socks5, server: 127.0.0.1, port: 1080}\n"
                                        "proxy-groups:\n  - {name: Pick, type: select, proxies: [one, missing]}\n"
                                        "rules:\n  - MATCH,Pick\n"});
  server.serve("/office.yaml", {.body = kAddedSubscription});
  const auto typeLink = [&](form::NamedUrlForm* form, const QString& link) {
    QWidget* url = form->urlField()->input();
    clickWhereUserWould(url);
    form->urlField()->editor()->selectAll();
    QTest::keyClicks(url, link);
    clickWhereUserWould(form->page()->submitButton());
  };
  form::NamedUrlForm* form = openLinkForm();
  ASSERT_NE(form, nullptr);
  QPointer<form::NamedUrlForm> shown(form);
  const QString broken = QString::fromStdString(server.url("/broken.yaml"));
  typeLink(form, broken);
  ASSERT_TRUE(processEventsUntil(
      [&] { return !shown || (form->page()->errorBanner()->message().has_value() && !form->isAccepting()); }, 20s));
  ASSERT_TRUE(shown) << "the form stays; " << lastNotice();
  const std::string said = form->page()->errorBanner()->message()->toStdString();
  EXPECT_NE(said.find("missing"), std::string::npos) << said;
  EXPECT_EQ(form->urlField()->text(), broken) << "the link is kept";
  EXPECT_TRUE(form->urlRow()->hasError());
  EXPECT_TRUE(notices.empty()) << lastNotice();
  EXPECT_TRUE(profiles().empty());

  typeLink(form, QString::fromStdString(server.url("/office.yaml")));
  ASSERT_TRUE(waitForProfiles(1)) << lastNotice();
  EXPECT_TRUE(processEventsUntil([&] { return !shown; }, 5s)) << "the form closed";
}

}  // namespace
}  // namespace korvel::screens
