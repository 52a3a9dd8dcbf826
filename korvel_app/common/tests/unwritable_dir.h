#pragma once

// A folder this process cannot write, also when the tests run as root: the immutable flag
// where the process may set it (root on ext4 and the like), else the write bits taken away.
// Undone when it goes, so that the temporary folder can be removed.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QString>

namespace korvel::common::testing {

class UnwritableDir {
 public:
  // `path` is an existing folder.
  explicit UnwritableDir(QString path) : _path(std::move(path)) {
    const QByteArray native = QFile::encodeName(_path);
    if (::geteuid() == 0) {
      _immutable = setImmutable(true);
    } else {
      ::chmod(native.constData(), 0500);
    }
  }
  ~UnwritableDir() {
    if (_immutable) {
      setImmutable(false);
    } else {
      ::chmod(QFile::encodeName(_path).constData(), 0700);
    }
  }
  UnwritableDir(const UnwritableDir&) = delete;
  UnwritableDir& operator=(const UnwritableDir&) = delete;

  // False when the file system offers neither way: the test skips.
  bool ok() const { return ::access(QFile::encodeName(_path).constData(), W_OK) != 0; }

 private:
  bool setImmutable(bool on) const {
    const int fd = ::open(QFile::encodeName(_path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }

  QString _path;
  bool _immutable = false;
};

}  // namespace korvel::common::testing
