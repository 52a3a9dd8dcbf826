#pragma once

// The search for a canary secret in what a program left: its bytes as they stand and as base64,
// in files read whole as bytes and in texts such as a program's output.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace vornix::testing {

// `secret` as it stands and as base64 at each of the three alignments a longer encoded text may
// hold it at (only the characters that come from the secret alone).
inline std::vector<QByteArray> canaryForms(const QByteArray& secret) {
  std::vector<QByteArray> found{secret};
  for (int shift = 0; shift < 3; ++shift) {
    const QByteArray encoded = (QByteArray(shift, 'x') + secret).toBase64(QByteArray::OmitTrailingEquals);
    const qsizetype from = shift == 0 ? 0 : 4;
    const qsizetype cut = (shift + secret.size()) % 3 == 0 ? 0 : 4;
    if (encoded.size() - from - cut >= 8) found.push_back(encoded.mid(from, encoded.size() - from - cut));
  }
  return found;
}

struct Haystack {
  std::string where;
  QByteArray bytes;
};

// Every regular file under `root` as bytes, named `label` and its path below `root`, but those
// that `skip` names (by that path).
inline void addFiles(const QString& root, const QString& label, std::vector<Haystack>& into,
                     const std::function<bool(const QString&)>& skip = {}) {
  QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    const QString below = QDir(root).relativeFilePath(file.fileName());
    if (skip && skip(below)) continue;
    if (file.open(QIODevice::ReadOnly)) into.push_back({(label + below).toStdString(), file.readAll()});
  }
}

// Where a form of `secret` was found, each place once, with the secret's name.
inline std::vector<std::string> canaryLeaks(const std::vector<Haystack>& haystacks, const std::string& name,
                                            const QByteArray& secret) {
  std::vector<std::string> found;
  for (const Haystack& haystack : haystacks)
    for (const QByteArray& form : canaryForms(secret))
      if (haystack.bytes.contains(form)) {
        found.push_back(name + " in " + haystack.where);
        break;
      }
  return found;
}

}  // namespace vornix::testing
