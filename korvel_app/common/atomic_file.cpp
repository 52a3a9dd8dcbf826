#include "korvel_app/common/atomic_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "platform/async/background.h"
#include "platform/async/delay.h"
#include "platform/base/user_only_dir.h"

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

// Runs in a background worker. User-only, also a file that an older version left readable.
void writeAndFlush(const PendingBytes& pending) {
  const QString path = QString::fromStdString(pending.path);
  if (!ensureUserOnlyDirectory(QFileInfo(path).absolutePath())) {
    throw std::runtime_error("Could not create the folder of " + pending.path);
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, kUserOnlyFile) || !file.setPermissions(kUserOnlyFile)) {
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

std::string temporaryFileName() {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
  std::string name = "temp" + std::to_string(micros.count());
  for (int i = 0; i < 8; ++i) name += static_cast<char>('a' + QRandomGenerator::global()->bounded(26));
  return name;
}

bool isTemporaryFileName(std::string_view fileName) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  if (fileName.ends_with(".tmp")) {
    std::string_view rest = fileName.substr(0, fileName.size() - 4);
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view pid = rest.substr(dot + 1);
    return !pid.empty() && std::all_of(pid.begin(), pid.end(), digit);
  }
  constexpr std::size_t kLetters = 8;
  if (!fileName.starts_with("temp") || fileName.size() < 4 + 1 + kLetters) return false;
  const std::string_view micros = fileName.substr(4, fileName.size() - 4 - kLetters);
  const std::string_view letters = fileName.substr(fileName.size() - kLetters);
  return std::all_of(micros.begin(), micros.end(), digit) && std::all_of(letters.begin(), letters.end(), lower);
}

}  // namespace korvel::common
