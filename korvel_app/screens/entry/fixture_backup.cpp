// The backup and restore pages. Unbound, the remote section holds only the bind row; bound, its
// server is a loopback listener that answers every request with 200, so that the indicator
// shows the green dot. The WebDAV form of a new binding is submitted with an address without
// a scheme; the form of a binding being edited shows its stored password (hidden) and the
// Delete row. The restore options dialog stands over a bare page.

#include <QApplication>
#include <QHostAddress>
#include <QLineEdit>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <chrono>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/overlays/sheets.h"
#include "korvel_app/models/dav_password.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/backup/backup_and_restore_view.h"
#include "korvel_app/screens/settings/backup/webdav_form.h"
#include "platform/async/detach.h"
#include "platform/securestore/memory_secure_store.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::entry {

namespace {

using namespace std::chrono_literals;

// Answers every request on the loopback interface with an empty 200, for as long as the
// process runs.
QTcpServer& backupEntryServer() {
  static QTcpServer* server = [] {
    auto* made = new QTcpServer;
    QObject::connect(made, &QTcpServer::newConnection, made, [made] {
      while (QTcpSocket* socket = made->nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
          if (!socket->readAll().contains("\r\n\r\n")) return;
          socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
          socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
    made->listen(QHostAddress::LocalHost);
    return made;
  }();
  return *server;
}

// A bare page that opens the WebDAV form over itself when asked, over the fixture's state.
class BackupEntryHost final : public QWidget {
 public:
  BackupEntryHost(container::ProviderContainer& container, EntryPage page) : _container(container), _page(page) {}

  void open() {
    if (_page == EntryPage::restoreOptions) {
      async::detach(RestoreOptionsDialog::ask(this));
      return;
    }
    std::optional<models::DAVProps> props;
    if (_page == EntryPage::webdavFormEdit) props = _container.read(providers::davSettingProvider);
    brisel::showSheet(this, new WebDAVForm(_container, props));
  }

 private:
  container::ProviderContainer& _container;
  EntryPage _page;
};

}  // namespace

bool isBackupPage(EntryPage page) {
  return page == EntryPage::backupUnbound || page == EntryPage::backupBound || page == EntryPage::webdavForm ||
         page == EntryPage::webdavFormEdit || page == EntryPage::restoreOptions;
}

void seedBackup(ScreensFixture& fixture, EntryPage page) {
  if (page != EntryPage::backupBound && page != EntryPage::webdavFormEdit) return;
  QTcpServer& server = backupEntryServer();
  const std::string uri = page == EntryPage::backupBound
                              ? "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/dav/"
                              : "https://dav.example.com/remote.php/dav/files/alice";
  fixture.container().read(providers::davSettingProvider.notifier())
      ->setValue(models::DAVProps{.uri = uri, .user = "alice@example.com", .fileName = "laptop.zip"});
  const Result<void> stored = korvel::testing::runUntilComplete(
      fixture.secrets().write(std::string(models::kDavPasswordSecretKey), "s3cret-pass"));
  (void)stored;
}

QWidget* makeBackupEntryPage(container::ProviderContainer& container, EntryPage page) {
  if (page == EntryPage::backupUnbound || page == EntryPage::backupBound) return new BackupAndRestore(container);
  return new BackupEntryHost(container, page);
}

void openBackupOverlay(EntryPage page, brisel::BriselApp& root) {
  if (page == EntryPage::backupBound) {
    // The picture waits for the server's answer.
    korvel::testing::processEventsUntil(
        [&root] {
          auto* indicator = brisel::childOfType<detail::DavConnectionIndicator>(&root);
          return indicator && indicator->shown() == true;
        },
        10s);
    return;
  }
  auto* host = brisel::childOfType<BackupEntryHost>(&root);
  if (!host) return;
  host->open();
  QApplication::processEvents();
  auto* form = brisel::childOfType<WebDAVForm>(&root);
  if (page == EntryPage::webdavForm && form) {
    // An address without its scheme, then the submit refuses it.
    QTest::keyClicks(form->uriField()->editor(), QStringLiteral("dav.example.com/files"));
    form->page()->submit();
  }
  if (page == EntryPage::webdavFormEdit && form)
    korvel::testing::processEventsUntil([form] { return !form->passwordField()->text().isEmpty(); }, 5s);
}

}  // namespace korvel::screens::entry
