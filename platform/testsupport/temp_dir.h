#pragma once

#include <QString>
#include <QTemporaryDir>
#include <stdexcept>

namespace korvel::testing {

// A fresh directory for one test, removed with its contents when the helper goes away.
class TempDir {
 public:
  TempDir() {
    if (!_dir.isValid()) throw std::runtime_error("cannot create a temporary directory: " + _dir.errorString().toStdString());
  }

  QString path() const { return _dir.path(); }
  QString filePath(const QString& name) const { return _dir.filePath(name); }

 private:
  QTemporaryDir _dir;
};

}  // namespace korvel::testing
