#include "korvel_app/xboard/services/profile_file_write.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/utf8.h"
#include "platform/records/enums.h"

namespace korvel::xboard {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPending = "owner.pending";
constexpr const char* kMarker = "owner.json";
constexpr const char* kCandidate = "candidate.yaml";
constexpr const char* kPrevious = "previous.yaml";

[[noreturn]] void fail(const std::string& message, const fs::path& path, std::error_code code = {}) {
  throw fs::filesystem_error(message, path, code);
}

std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

// The last non-empty segment; empty for a root.
std::string lastSegment(const fs::path& path) {
  std::string name;
  for (const auto& part : path)
    if (!part.empty() && part != "/") name = part.string();
  return name;
}

std::vector<fs::path> childrenOf(const fs::path& directory) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(directory)) out.push_back(entry.path());
  return out;
}

// The whole file as written, flushed to the disk.
void writeFlushed(const fs::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) fail("Cannot write recovery entry", path, lastError());
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const auto code = lastError();
      ::close(fd);
      fail("Cannot write recovery entry", path, code);
    }
    done += std::size_t(n);
  }
  if (::fsync(fd) != 0) {
    const auto code = lastError();
    ::close(fd);
    fail("Cannot write recovery entry", path, code);
  }
  ::close(fd);
}

std::string readAll(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) fail("Cannot read profile entry", path, lastError());
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const auto code = lastError();
      ::close(fd);
      fail("Cannot read profile entry", path, code);
    }
    out.append(buffer, std::size_t(n));
  }
  ::close(fd);
  return out;
}

bool bytesEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a == b; }

}  // namespace

void ProfileRecoveryDiagnostics::warn(ProfileRecoveryWarning warning) {
  if (!reported.insert(warning).second) return;
  try {
    if (onWarning) onWarning(warning);
  } catch (...) {
  }
}

EntryType entityTypeOf(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (status.type() != fs::file_type::not_found) {
    if (ec) fail("Cannot determine profile entry type", path, ec);
    switch (status.type()) {
      case fs::file_type::symlink:
        return EntryType::link;
      case fs::file_type::directory:
        return EntryType::directory;
      default:
        // Sockets, pipes and devices count as files: none of them is ours to replace.
        return EntryType::file;
    }
  }
  // "Nothing there" is checked against the parent's listing.
  const std::string name = lastSegment(path);
  if (name.empty()) fail("Cannot determine filesystem root type", path);
  const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  std::error_code listing;
  fs::directory_iterator it(parent, listing);
  if (listing) {
    if (listing == std::errc::no_such_file_or_directory && !lastSegment(parent).empty() &&
        entityTypeOf(parent) == EntryType::notFound) {
      return EntryType::notFound;
    }
    throw fs::filesystem_error("Cannot list profile directory", parent, listing);
  }
  for (; it != fs::directory_iterator(); it.increment(listing)) {
    if (it->path().filename() != name) continue;
    const fs::file_type type = it->symlink_status().type();
    if (type == fs::file_type::symlink) return EntryType::link;
    if (type == fs::file_type::directory) return EntryType::directory;
    if (type == fs::file_type::regular) return EntryType::file;
    fail("Cannot determine profile entry type", path);
  }
  return EntryType::notFound;
}

bool isNotFound(const fs::path& path, std::error_code code) {
  return code == std::errc::no_such_file_or_directory && entityTypeOf(path) == EntryType::notFound;
}

void deleteIfPresent(const fs::path& path) {
  if (::remove(path.c_str()) == 0) return;
  const auto code = lastError();
  if (isNotFound(path, code)) return;
  fail("Cannot delete profile entry", path, code);
}

// ---- the write ----

template <class F>
auto XbProfileFileWrite::_retry(F action) {
  _ensureCurrent();
  return action();
}

XbProfileFileWrite XbProfileFileWrite::prepare(const std::string& content, EnsureCurrent ensureCurrent,
                                               const ProfileRecoveryOwner& owner, const fs::path& target) {
  ensureCurrent();
  fs::create_directories(target.parent_path());
  ensureCurrent();
  std::string pattern = (target.parent_path() / (std::string(kRecoveryPrefix) + "XXXXXX")).string();
  // mkdtemp makes the directory user-only.
  if (!::mkdtemp(pattern.data())) fail("Cannot create recovery directory", target.parent_path(), lastError());
  XbProfileFileWrite write;
  write._target = target;
  write._directory = pattern;
  write._candidate = write._directory / kCandidate;
  write._previous = write._directory / kPrevious;
  write._ensureCurrent = std::move(ensureCurrent);
  try {
    const nlohmann::ordered_json marker = {
        {"schema", 1}, {"flavor", owner.flavor}, {"owner", owner.owner}, {"profile", target.filename().string()}};
    writeFlushed(write._directory / kPending, marker.dump());
    fs::rename(write._directory / kPending, write._directory / kMarker);
    write._ensureCurrent();
    writeFlushed(write._candidate, content);
    write._ensureCurrent();
  } catch (...) {
    if (write.cleanup()) throw XbProfilePreparationFailure();
    throw;
  }
  return write;
}

std::optional<std::string> XbProfileFileWrite::_readTarget() const {
  const EntryType type = entityTypeOf(_target);
  if (type == EntryType::notFound) return std::nullopt;
  if (type != EntryType::file) fail("Profile destination is not a regular file", _target);
  return readAll(_target);
}

void XbProfileFileWrite::commit() {
  _backup = _retry([this] { return _readTarget(); });
  _ensureCurrent();
  if (_backup) writeFlushed(_previous, *_backup);
  _written = readAll(_candidate);
  _retry([this] {
    if (!bytesEqual(_readTarget(), _backup)) fail("Profile changed during write", _target);
    _ensureCurrent();
    fs::rename(_candidate, _target);
    _replaced = true;
  });
}

void XbProfileFileWrite::rollback() {
  if (!_replaced || _settled) return;
  _restoring = true;
  if (!bytesEqual(_readTarget(), _written)) fail("Profile changed before recovery; backup retained", _previous);
  if (_backup) fs::rename(_previous, _target);
  else deleteIfPresent(_target);
  _replaced = false;
  _restoring = false;
}

bool XbProfileFileWrite::markSettled() {
  _settled = true;
  return true;
}

std::exception_ptr XbProfileFileWrite::cleanup() {
  if (_restoring) return nullptr;
  try {
    removeRecoveryDirectory(_directory);
    return nullptr;
  } catch (...) {
    return std::current_exception();
  }
}

// ---- removing and sweeping recovery directories ----

namespace {

void validateEntries(const std::vector<fs::path>& entries, bool plaintextAllowed) {
  for (const fs::path& entry : entries) {
    const std::string name = entry.filename().string();
    const bool allowed = name == kPending || name == kMarker ||
                         (plaintextAllowed && (name == kCandidate || name == kPrevious));
    const EntryType type = entityTypeOf(entry);
    if (type == EntryType::notFound) continue;
    if (!allowed || type != EntryType::file) fail("Unexpected recovery entry; marker retained", entry);
  }
}

std::optional<std::vector<fs::path>> listOrNone(const fs::path& directory) {
  try {
    return childrenOf(directory);
  } catch (const fs::filesystem_error& e) {
    if (isNotFound(directory, e.code())) return std::nullopt;
    throw;
  }
}

void removeEntry(const fs::path& path, const EnsureCurrent& ensureCurrent) {
  if (ensureCurrent) ensureCurrent();
  const EntryType type = entityTypeOf(path);
  if (type == EntryType::notFound) return;
  if (type != EntryType::file) fail("Recovery entry changed; retained", path);
  deleteIfPresent(path);
}

}  // namespace

void removeRecoveryDirectory(const fs::path& directory, EnsureCurrent ensureCurrent) {
  if (ensureCurrent) ensureCurrent();
  const EntryType type = entityTypeOf(directory);
  if (type == EntryType::notFound) return;
  if (type != EntryType::directory) fail("Recovery directory changed; retained", directory);
  auto entries = listOrNone(directory);
  if (!entries) return;
  validateEntries(*entries, true);
  removeEntry(directory / kCandidate, ensureCurrent);
  removeEntry(directory / kPrevious, ensureCurrent);
  entries = listOrNone(directory);
  if (!entries) return;
  validateEntries(*entries, false);
  removeEntry(directory / kPending, ensureCurrent);
  removeEntry(directory / kMarker, ensureCurrent);
  if (ensureCurrent) ensureCurrent();
  deleteIfPresent(directory);
}

void sweepRecoveryDirectories(ProfileRecoveryDiagnostics& diagnostics, const ProfileRecoveryOwner& owner,
                              const fs::path& profilePath, EnsureCurrent ensureCurrent,
                              std::optional<fs::path> excludeDirectory) {
  if (ensureCurrent) ensureCurrent();
  const fs::path directory = profilePath.parent_path();
  const auto entries = listOrNone(directory);
  if (!entries) return;
  const std::string profileName = profilePath.filename().string();
  for (const fs::path& entry : *entries) {
    if (ensureCurrent) ensureCurrent();
    std::string name = entry.string();
    std::replace(name.begin(), name.end(), '\\', '/');
    name = name.substr(name.find_last_of('/') + 1);
    if (!name.starts_with(kRecoveryPrefix)) continue;
    if (excludeDirectory && entry == *excludeDirectory) continue;
    if (entityTypeOf(entry) != EntryType::directory) continue;
    const fs::path markerPath = entry / kMarker;
    if (entityTypeOf(markerPath) != EntryType::file) continue;
    nlohmann::json marker;
    try {
      const std::string bytes = readAll(markerPath);
      marker = isValidUtf8(bytes) ? nlohmann::json::parse(bytes, nullptr, false)
                                  : nlohmann::json(nlohmann::json::value_t::discarded);
      if (marker.is_discarded()) {
        diagnostics.warn(ProfileRecoveryWarning::malformedMetadata);
        continue;
      }
    } catch (const nlohmann::json::exception&) {
      diagnostics.warn(ProfileRecoveryWarning::malformedMetadata);
      continue;
    } catch (const fs::filesystem_error& e) {
      if (isNotFound(markerPath, e.code())) continue;
      throw;
    }
    if (!marker.is_object() || marker.value("schema", nlohmann::json()) != 1) {
      diagnostics.warn(ProfileRecoveryWarning::unsupportedSchema);
      continue;
    }
    const auto text = [&](const char* key) -> std::optional<std::string> {
      auto it = marker.find(key);
      if (it == marker.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
      return it->get<std::string>();
    };
    const auto flavor = text("flavor");
    const auto markerOwner = text("owner");
    const auto profile = text("profile");
    if (!flavor || !markerOwner || !profile) {
      diagnostics.warn(ProfileRecoveryWarning::invalidIdentity);
      continue;
    }
    if (*flavor == owner.flavor && *markerOwner == owner.owner && *profile == profileName) {
      removeRecoveryDirectory(entry, ensureCurrent);
    }
  }
}

int removeUnstagedRecoveryDirectories(const fs::path& profilesDir) {
  int removed = 0;
  try {
    const auto entries = listOrNone(profilesDir);
    if (!entries) return 0;
    for (const fs::path& entry : *entries) {
      if (!entry.filename().string().starts_with(kRecoveryPrefix) || entityTypeOf(entry) != EntryType::directory)
        continue;
      try {
        const auto inside = listOrNone(entry);
        if (!inside) continue;
        const bool unstaged = std::all_of(inside->begin(), inside->end(), [](const fs::path& item) {
          return item.filename() == kPending && entityTypeOf(item) == EntryType::file;
        });
        if (!unstaged) continue;
        removeRecoveryDirectory(entry);
        ++removed;
      } catch (const fs::filesystem_error&) {
        // Changed meanwhile or not ours to remove: it stays.
      }
    }
  } catch (const fs::filesystem_error&) {
  }
  return removed;
}

}  // namespace korvel::xboard
