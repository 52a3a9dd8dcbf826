#include "korvel_app/common/atomic_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "platform/async/background.h"
#include "platform/async/delay.h"

namespace korvel::common {

namespace {

std::error_code fileSystemRename(const std::string& from, const std::string& to) {
  std::error_code error;
  std::filesystem::rename(from, to, error);
  return error;
}

struct PendingBytes {
  std::string path;
  QByteArray bytes;
};

// Runs in a background worker.
void writeAndFlush(const PendingBytes& pending) {
  const QString path = QString::fromStdString(pending.path);
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    throw std::runtime_error("Could not create the folder of " + pending.path);
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw std::runtime_error("Could not open " + pending.path + ": " + file.errorString().toStdString());
  }
  if (file.write(pending.bytes) != pending.bytes.size() || !file.flush()) {
    throw std::runtime_error("Could not write " + pending.path + ": " + file.errorString().toStdString());
  }
}

}  // namespace

QCoro::Task<> renameWithRetry(std::string from, std::string to, AtomicWriteOptions options) {
  auto rename = options.rename ? options.rename : fileSystemRename;
  async::Clock& clock = options.clock ? *options.clock : async::Clock::system();
  for (int attempt = 1;; ++attempt) {
    const std::error_code error = rename(from, to);
    if (!error) co_return;
    if (attempt >= kRenameAttempts) throw std::filesystem::filesystem_error("rename failed", from, to, error);
    auto waiting = async::delay(kRenameRetryDelay, clock);
    co_await std::move(waiting);
  }
}

QCoro::Task<> writeFileAtomically(std::string path, std::string text, AtomicWriteOptions options) {
  const std::string temporary = path + "." + std::to_string(QCoreApplication::applicationPid()) + ".tmp";
  std::exception_ptr failure;
  try {
    auto writing = async::runInBackground(&writeAndFlush, PendingBytes{temporary, QByteArray::fromStdString(text)});
    co_await std::move(writing);
    auto renaming = renameWithRetry(temporary, path, std::move(options));
    co_await std::move(renaming);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  std::rethrow_exception(failure);
}

QCoro::Task<> safeWriteFile(std::string path, QByteArray bytes) {
  auto writing = async::runInBackground(&writeAndFlush, PendingBytes{std::move(path), std::move(bytes)});
  co_await std::move(writing);
}

QCoro::Task<> safeWriteFile(std::string path, std::string text) {
  return safeWriteFile(std::move(path), QByteArray::fromStdString(text));
}

}  // namespace korvel::common
