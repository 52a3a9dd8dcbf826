#include "korvel_app/core/spill.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

#include "korvel_app/common/path.h"
#include "korvel_app/common/print.h"
#include "platform/async/background.h"
#include "platform/records/json.h"

namespace korvel::core {

namespace {

QString normalised(const QString& path) { return QDir::cleanPath(path); }

// The bytes of a regular file; a link or anything else is refused, so a spill path cannot
// lead the reader out of its directory.
QByteArray readRegularFile(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    throw std::runtime_error("Cannot read spill file " + path + ": " + std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) throw std::runtime_error("Spill file " + path + " is not a regular file");
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error("Cannot read spill file " + path + ": " + file.errorString().toStdString());
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    throw std::runtime_error("Cannot read spill file " + path + ": " + file.errorString().toStdString());
  }
  return bytes;
}

// Absolute, every component a plain name: no NUL byte (the file system would stop there while
// the check read on), no "." or ".." (the kernel resolves ".." after following a link, unlike
// the textual normalisation below), no empty component.
bool isPlainAbsolutePath(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) return false;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(start, end - start);
    if (name.empty() || name == "." || name == "..") return false;
    start = end + 1;
  }
  return true;
}

void removeQuietly(const std::string& path) { ::unlink(path.c_str()); }

CoreMethodResponse decodeSpilledResponse(const QByteArray& bytes, CoreMethod method) {
  Json object = records::parseJson(std::string_view(bytes.constData(), bytes.size()));
  if (!object.is_object()) throw std::runtime_error("Spilled response is not an object");
  const auto isSet = [&](const char* key) {
    auto it = object.find(key);
    return it != object.end() && !it->is_null();
  };
  const bool convert = method == CoreMethod::connectionList && !isSet("error") && !isSet("file");
  CoreMethodResponse response = CoreMethodResponse::fromJson(std::move(object));
  if (convert) response.result = CoreResult(models::trackerInfosOf(response.result.value().json()));
  return response;
}

std::string readTextAndDelete(const std::string& path) {
  std::string text;
  try {
    const QByteArray bytes = readRegularFile(path);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(utf8.decode(bytes));
    if (utf8.hasError()) throw std::runtime_error("Spill file " + path + " is not UTF-8 text");
    text = bytes.toStdString();
  } catch (...) {
    removeQuietly(path);
    throw;
  }
  removeQuietly(path);
  return text;
}

CoreMethodResponse spillFailure(const CoreMethodResponse& response, std::string message) {
  CoreMethodResponse failed;
  failed.id = response.id;
  failed.error = CoreMethodError{
      .code = std::string(coreErrorWireName(CoreErrorCode::spillError)), .message = std::move(message), .details = {}};
  return failed;
}

}  // namespace

std::optional<QString> spillDirectory() {
  const auto& data = common::appPath().dataDirPath();
  if (!data.ok()) return std::nullopt;
  return normalised(QDir(data.value()).filePath(QStringLiteral("responses")));
}

bool isInResponsesDir(const std::string& path, const std::optional<QString>& spillDir) {
  if (!spillDir || spillDir->isEmpty() || !isPlainAbsolutePath(path)) return false;
  const QString file = normalised(QString::fromStdString(path));
  const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
  if (slash < 0 || slash == file.size() - 1) return false;
  const QString parent = slash == 0 ? QStringLiteral("/") : file.left(slash);
  return parent == normalised(*spillDir);
}

CoreMethodResponse readSpilledResponse(const std::string& path, CoreMethod method) {
  CoreMethodResponse response;
  try {
    response = decodeSpilledResponse(readRegularFile(path), method);
  } catch (...) {
    removeQuietly(path);
    throw;
  }
  removeQuietly(path);
  return response;
}

QCoro::Task<CoreMethodResponse> resolveSpilledResponse(CoreMethodResponse response, CoreMethod method,
                                                       std::optional<QString> spillDir) {
  const std::string path = response.file.value_or(std::string());
  if (!isInResponsesDir(path, spillDir)) {
    co_return spillFailure(response, "Core answered with a file outside its spill directory: " + path);
  }
  try {
    auto reading = async::runInBackground(
        [method](std::string file) { return readSpilledResponse(file, method); }, path);
    auto resolved = co_await std::move(reading);
    co_return resolved;
  } catch (const std::exception& e) {
    co_return spillFailure(response, e.what());
  } catch (...) {
    co_return spillFailure(response, "unknown error");
  }
}

QCoro::Task<std::string> readSpilledText(std::string path) {
  return readSpilledText(std::move(path), spillDirectory());
}

QCoro::Task<std::string> readSpilledText(std::string path, std::optional<QString> spillDir) {
  if (!isInResponsesDir(path, spillDir)) {
    throw CoreMethodException(CoreErrorCode::spillError, "Core wrote a file outside its spill directory: " + path);
  }
  co_return co_await async::runInBackground(readTextAndDelete, path);
}

QCoro::Task<> discardSpilledFile(Json value) { return discardSpilledFile(std::move(value), spillDirectory()); }

QCoro::Task<> discardSpilledFile(Json value, std::optional<QString> spillDir) {
  if (!value.is_string()) co_return;
  std::string path = value.get<std::string>();
  if (!isInResponsesDir(path, spillDir)) co_return;
  co_await async::runInBackground(removeQuietly, std::move(path));
}

}  // namespace korvel::core
