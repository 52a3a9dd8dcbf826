#include "outside/tarn/rope_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarn {

namespace {

std::string normaliseLineBreaks(std::string text) {
  if (text.find("\r\n") == std::string::npos) return text;
  std::size_t out = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    text[out++] = text[i];
  }
  text.resize(out);
  return text;
}

struct FileCloser {
  int fd;
  ~FileCloser() { ::close(fd); }
};

}  // namespace

Rope ropeFromFileBytes(std::string bytes) {
  if (bytes.size() > kMaxDocumentBytes) {
    throw OpenFailure(OpenFailureKind::unreadable, "the text is larger than " + std::to_string(kMaxDocumentBytes >> 20) +
                                                       " MiB (" + std::to_string(bytes.size()) + " bytes)");
  }
  const std::size_t bad = firstInvalidUtf8(bytes);
  if (bad != bytes.size()) {
    throw OpenFailure(OpenFailureKind::notUtf8, "the text is not UTF-8: byte " + std::to_string(bad) + " is malformed");
  }
  return Rope(normaliseLineBreaks(std::move(bytes)));
}

Rope ropeFromPath(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    throw OpenFailure(OpenFailureKind::notFound, "not a file path: \"" + path + "\"");
  }
  // Non-blocking, so that a named pipe cannot hold the open up; only regular files are read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    const OpenFailureKind kind =
        error == ENOENT || error == ENOTDIR ? OpenFailureKind::notFound : OpenFailureKind::unreadable;
    throw OpenFailure(kind, "cannot open " + path + ": " + std::strerror(error));
  }
  const FileCloser closer{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    throw OpenFailure(OpenFailureKind::unreadable, "cannot read " + path + ": " + std::strerror(errno));
  }
  if (!S_ISREG(status.st_mode)) throw OpenFailure(OpenFailureKind::unreadable, path + " is not a regular file");
  if (static_cast<std::uint64_t>(status.st_size) > kMaxDocumentBytes) {
    throw OpenFailure(OpenFailureKind::unreadable, path + " is larger than " + std::to_string(kMaxDocumentBytes >> 20) + " MiB");
  }
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(status.st_size));
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      // The file may have grown since fstat.
      if (bytes.size() > kMaxDocumentBytes) break;
      bytes.resize(std::min<std::size_t>(kMaxDocumentBytes + 1, bytes.size() + 65536));
    }
    const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw OpenFailure(OpenFailureKind::unreadable, "cannot read " + path + ": " + std::strerror(errno));
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  return ropeFromFileBytes(std::move(bytes));
}

}  // namespace tarn
