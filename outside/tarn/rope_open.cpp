#include "outside/tarn/rope_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace tarn {

namespace {

// "\r\n" made "\n"; the text itself when it has none.
std::string_view normaliseLineBreaks(std::string_view text, std::string& storage) {
  if (text.find("\r\n") == std::string_view::npos) return text;
  storage.resize(text.size());
  std::size_t out = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    storage[out++] = text[i];
  }
  storage.resize(out);
  return storage;
}

struct FileCloser {
  int fd;
  ~FileCloser() { ::close(fd); }
};

}  // namespace

Rope ropeFromFileBytes(std::string_view bytes) {
  if (bytes.size() > kMaxDocumentBytes) {
    throw OpenFailure(OpenFailureKind::unreadable, "the text is larger than " + std::to_string(kMaxDocumentBytes >> 20) +
                                                       " MiB (" + std::to_string(bytes.size()) + " bytes)");
  }
  const std::size_t bad = firstInvalidUtf8(bytes);
  if (bad != bytes.size()) {
    throw OpenFailure(OpenFailureKind::notUtf8, "the text is not UTF-8: byte " + std::to_string(bad) + " is malformed");
  }
  std::string normalised;
  return Rope(normaliseLineBreaks(bytes, normalised));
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
  // Left uninitialised, as read() fills it; one byte more than the file, so that reaching its
  // end needs no larger buffer.
  std::size_t capacity = static_cast<std::size_t>(status.st_size) + 1;
  std::unique_ptr<char[]> bytes(new char[capacity]);
  std::size_t filled = 0;
  for (;;) {
    if (filled == capacity) {
      // The file may have grown since fstat.
      if (capacity > kMaxDocumentBytes) break;
      const std::size_t larger = std::min<std::size_t>(kMaxDocumentBytes + 1, capacity + 65536);
      std::unique_ptr<char[]> grown(new char[larger]);
      std::memcpy(grown.get(), bytes.get(), filled);
      bytes = std::move(grown);
      capacity = larger;
    }
    const ssize_t n = ::read(fd, bytes.get() + filled, capacity - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw OpenFailure(OpenFailureKind::unreadable, "cannot read " + path + ": " + std::strerror(errno));
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  return ropeFromFileBytes(std::string_view(bytes.get(), filled));
}

}  // namespace tarn
