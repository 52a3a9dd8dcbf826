#include "korvel_app/common/leftovers.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "korvel_app/common/atomic_file.h"
#include "korvel_app/common/path.h"
#include "korvel_app/common/print.h"

namespace korvel::common {

namespace fs = std::filesystem;

namespace {

constexpr int kNameLetters = 8;

// The folder itself, not a link to one: nothing outside our folders is listed.
bool isRealFolder(const QString& folder) {
  if (folder.isEmpty()) return false;
  std::error_code ec;
  return fs::symlink_status(QFile::encodeName(folder).toStdString(), ec).type() == fs::file_type::directory;
}

template <typename Visit>
void forEachEntry(const QString& folder, Visit visit) {
  if (!isRealFolder(folder)) return;
  std::error_code ec;
  fs::directory_iterator it(QFile::encodeName(folder).toStdString(), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code own;
    const fs::file_status status = it->symlink_status(own);
    if (own) continue;  // gone since it was listed
    visit(it->path(), status.type());
  }
}

bool removeFile(const fs::path& path) {
  std::error_code ec;
  return fs::remove(path, ec) && !ec;
}

// A socket of ours that nobody listens on: a connection is refused at once.
bool isDeadSocket(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid()) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = path.string();
  if (name.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool refused = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 &&
                       errno == ECONNREFUSED;
  ::close(fd);
  return refused;
}

}  // namespace

QString backupWorkDirName() {
  QString name = QStringLiteral("backup%1").arg(QDateTime::currentMSecsSinceEpoch() * 1000);
  for (int i = 0; i < kNameLetters; ++i) {
    name += QLatin1Char(static_cast<char>('a' + QRandomGenerator::global()->bounded(26)));
  }
  return name;
}

bool isBackupWorkDirName(const QString& name) {
  static const QRegularExpression kName(QStringLiteral("^backup[0-9]+[a-z]{%1}$").arg(kNameLetters));
  return kName.match(name).hasMatch();
}

bool isSaveFileTemporaryOf(const QString& name, const QString& savedName) {
  static const QRegularExpression kSuffix(QStringLiteral("^\\.[A-Za-z0-9]{6}$"));
  return name.size() == savedName.size() + 7 && name.startsWith(savedName) &&
         kSuffix.match(name.mid(savedName.size())).hasMatch();
}

LeftoverFolders appLeftoverFolders(const QString& dataDir, const QString& tempDir, const QString& socketDir) {
  LeftoverFolders folders{.tempFolder = tempDir, .socketFolder = socketDir};
  if (dataDir.isEmpty()) return folders;
  const QDir data(dataDir);
  folders.writeFolders = {dataDir, data.filePath(QStringLiteral("profiles")), data.filePath(QStringLiteral("scripts")),
                          data.filePath(QStringLiteral("mitm/modules")), data.filePath(QStringLiteral("mitm/resources"))};
  folders.savedFiles = {data.filePath(QStringLiteral("preferences.json"))};
  return folders;
}

SweptLeftovers sweepLeftovers(const LeftoverFolders& folders) {
  SweptLeftovers swept;
  const auto sweepTemporaries = [&swept](const fs::path& path, fs::file_type type) {
    if (type == fs::file_type::regular && isTemporaryFileName(path.filename().string()) && removeFile(path)) {
      ++swept.files;
    }
  };
  for (const QString& folder : folders.writeFolders) forEachEntry(folder, sweepTemporaries);
  for (const QString& saved : folders.savedFiles) {
    const QFileInfo target(saved);
    forEachEntry(target.absolutePath(), [&](const fs::path& path, fs::file_type type) {
      if (type != fs::file_type::regular) return;
      if (isSaveFileTemporaryOf(QFile::decodeName(path.filename().c_str()), target.fileName()) && removeFile(path)) {
        ++swept.files;
      }
    });
  }

  forEachEntry(folders.tempFolder, [&](const fs::path& path, fs::file_type type) {
    if (type == fs::file_type::directory && isBackupWorkDirName(QFile::decodeName(path.filename().c_str()))) {
      // remove_all removes links inside without following them.
      std::error_code ec;
      if (fs::remove_all(path, ec) > 0 && !ec) ++swept.folders;
      return;
    }
    sweepTemporaries(path, type);
  });

  static const QRegularExpression kSocketName(QStringLiteral("^KorvelSocket_[0-9]{1,4}\\.sock$"));
  forEachEntry(folders.socketFolder, [&swept](const fs::path& path, fs::file_type type) {
    if (type != fs::file_type::socket) return;
    if (!kSocketName.match(QFile::decodeName(path.filename().c_str())).hasMatch()) return;
    if (isDeadSocket(path) && removeFile(path)) ++swept.sockets;
  });
  return swept;
}

void sweepAppLeftovers() {
  AppPath& paths = appPath();
  const Result<QString>& data = paths.dataDirPath();
  const Result<QString>& temp = paths.tempDirPath();
  const Result<QString>& socket = unixSocketPath();
  const SweptLeftovers swept = sweepLeftovers(appLeftoverFolders(data ? *data : QString(), temp ? *temp : QString(),
                                                                 socket ? QFileInfo(*socket).absolutePath() : QString()));
  if (swept == SweptLeftovers{}) return;
  commonPrint().log("removed what an interrupted run left: " + std::to_string(swept.files) + " temporary files, " +
                        std::to_string(swept.folders) + " backup work folders, " + std::to_string(swept.sockets) +
                        " dead sockets",
                    LogLevel::info);
}

}  // namespace korvel::common
