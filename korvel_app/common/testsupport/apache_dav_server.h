#pragma once

// Apache's httpd with mod_dav on a loopback port, started from a configuration of its own in a
// temporary folder: the folder "digest" behind Digest and "basic" behind Basic, both for the
// user kDavUser with kDavPassword. For the WebDAV client's tests against a real server and for
// its upload benchmark. Debian's apache2-bin provides it (scripts/setup).

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <chrono>
#include <string>
#include <unistd.h>

namespace korvel::testing {

class ApacheDavServer {
 public:
  static constexpr const char* kBinary = "/usr/sbin/apache2";
  static constexpr const char* kModules = "/usr/lib/apache2/modules/";
  static constexpr const char* kRealm = "Vault";
  static constexpr const char* kDavUser = "me";
  static constexpr const char* kDavPassword = "secret";

  ApacheDavServer() = default;
  ~ApacheDavServer() { stop(); }
  ApacheDavServer(const ApacheDavServer&) = delete;
  ApacheDavServer& operator=(const ApacheDavServer&) = delete;

  static bool installed() { return QFile::exists(kBinary); }

  // Writes the configuration and starts the server; answers the empty text once it accepts
  // connections, else why it does not.
  std::string start() {
    if (!_dir.isValid()) return "no temporary folder";
    _root = _dir.filePath("root");
    for (const QString& path : {_dir.path(), _root, _root + "/digest", _root + "/basic"}) {
      if (!QDir().mkpath(path)) return "could not create " + path.toStdString();
      // The server's workers may run as another user: they write the folders.
      QFile::setPermissions(path, QFileDevice::Permissions(0x7777));
    }
    const QByteArray user = kDavUser, password = kDavPassword;
    const QByteArray ha1 =
        QCryptographicHash::hash(user + ":" + kRealm + ":" + password, QCryptographicHash::Md5).toHex();
    if (!write(_dir.filePath("digest.users"), user + ":" + kRealm + ":" + ha1 + "\n") ||
        !write(_dir.filePath("basic.users"),
               user + ":{SHA}" + QCryptographicHash::hash(password, QCryptographicHash::Sha1).toBase64() + "\n")) {
      return "could not write the user files";
    }
    _port = freePort();
    QByteArray conf = "ServerRoot \"" + _dir.path().toUtf8() + "\"\nListen 127.0.0.1:" + QByteArray::number(_port) +
                      "\nServerName 127.0.0.1\n";
    for (const char* module : {"mpm_event", "authn_core", "authn_file", "authz_core", "authz_user", "auth_basic",
                               "auth_digest", "dav", "dav_fs"}) {
      conf += QByteArray("LoadModule ") + module + "_module " + kModules + "mod_" + module + ".so\n";
    }
    if (geteuid() == 0) conf += "User nobody\nGroup nogroup\n";
    conf += "PidFile " + _dir.filePath("httpd.pid").toUtf8() + "\nErrorLog " + _dir.filePath("error.log").toUtf8() +
            "\nDavLockDB " + _dir.filePath("DavLock").toUtf8() + "\nDocumentRoot " + _root.toUtf8() + "\n";
    for (const char* kind : {"digest", "basic"}) {
      const QByteArray type = QByteArray(kind) == "digest" ? "Digest" : "Basic";
      conf += "<Directory " + _root.toUtf8() + "/" + kind + ">\n  Dav On\n  AuthType " + type + "\n  AuthName \"" +
              kRealm + "\"\n  AuthUserFile " + _dir.filePath(QString(kind) + ".users").toUtf8() +
              "\n  Require valid-user\n</Directory>\n";
    }
    if (!write(_dir.filePath("httpd.conf"), conf)) return "could not write the configuration";

    _server.start(kBinary, {"-f", _dir.filePath("httpd.conf"), "-DFOREGROUND"});
    if (!_server.waitForStarted()) return _server.errorString().toStdString();
    // A safety limit for a server that never answers, not a measure of its start.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (_server.waitForFinished(20)) return "the server ended: " + errorLog();
      QTcpSocket socket;
      socket.connectToHost(QHostAddress::LocalHost, _port);
      if (socket.waitForConnected(200)) return {};
    }
    return "the server does not answer: " + errorLog();
  }

  void stop() {
    // A process that has ended has the id 0, and signalling it would reach this process's group.
    if (_server.state() == QProcess::NotRunning) return;
    _server.terminate();
    if (!_server.waitForFinished(10'000)) _server.kill();
    _server.waitForFinished();
  }

  quint16 port() const { return _port; }
  // The document root, holding the folders "digest" and "basic".
  QString root() const { return _root; }
  // A path in the server's temporary folder, outside the document root.
  QString filePath(const QString& name) const { return _dir.filePath(name); }
  // "http://127.0.0.1:<port>/" + `path`.
  QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(_port).arg(path); }

  std::string errorLog() const {
    QFile file(_dir.filePath("error.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("(no error log)");
  }

  static bool write(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
  }

 private:
  static quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
  }

  QTemporaryDir _dir;
  QString _root;
  quint16 _port = 0;
  QProcess _server;
};

}  // namespace korvel::testing
