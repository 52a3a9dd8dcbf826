#include "korvel_app/common/profile_files.h"

#include <charconv>
#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>
#include <system_error>

#include "korvel_app/common/atomic_file.h"
#include "platform/base/strings.h"
#include "platform/async/background.h"

namespace korvel::common {

KORVEL_RECORD_IMPL(ShakingArgs)
KORVEL_RECORD_IMPL(ShakingDirectories)
KORVEL_RECORD_IMPL(ShakingProfileInput)

namespace fs = std::filesystem;

namespace {


// A whole number as file names carry ids: surrounding white space ignored, an optional
// sign, decimal or "0x" hexadecimal digits.
std::optional<std::int64_t> parseInteger(std::string_view text) {
  text = trimmed(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    if (magnitude > kMax + 1) return std::nullopt;
    return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kMax) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

// The base name without its extension; a leading dot starts no extension.
std::string_view nameWithoutExtension(std::string_view baseName) {
  auto dot = baseName.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return baseName;
  return baseName.substr(0, dot);
}

std::function<bool(std::string_view)> isOneOf(const Set<std::int64_t>& ids) {
  return [&ids](std::string_view name) {
    auto id = parseInteger(name);
    return id && ids.contains(*id);
  };
}

void append(std::vector<std::string>& out, std::vector<std::string> found) {
  out.insert(out.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

}  // namespace

std::vector<std::string> scanDirectory(const std::string& directory, const std::function<bool(std::string_view)>& keep,
                                       bool includeDirectories) {
  std::vector<std::string> found;
  const fs::path dir(directory);
  std::error_code ec;
  // Not followed when the directory itself is a link: nothing outside our folders is listed.
  const fs::file_status status = fs::symlink_status(dir, ec);
  if (ec && status.type() != fs::file_type::not_found) throw fs::filesystem_error("cannot inspect", dir, ec);
  if (status.type() != fs::file_type::directory) return found;

  for (const auto& entry : fs::directory_iterator(dir)) {
    const fs::file_status own = entry.symlink_status(ec);
    if (ec) continue;  // gone since it was listed
    const bool considered = fs::is_regular_file(own) || (includeDirectories && fs::is_directory(own));
    if (!considered) continue;
    const std::string baseName = entry.path().filename().string();
    // A download or write in progress: its file is moved into place or removed when it ends.
    if (isTemporaryFileName(baseName)) continue;
    if (keep(nameWithoutExtension(baseName))) continue;
    found.push_back(entry.path().string());
  }
  return found;
}

namespace detail {

List<std::string> shakingProfileTask(const ShakingProfileInput& input) {
  const ShakingArgs& args = input.args;
  const ShakingDirectories& dirs = input.directories;
  std::vector<std::string> result;
  append(result, scanDirectory(dirs.profilesPath, isOneOf(args.profileIds)));
  append(result, scanDirectory(dirs.providersPath, isOneOf(args.profileIds), true));
  append(result, scanDirectory((fs::path(dirs.homeProvidersPath) / "rules").string(),
                               [&](std::string_view name) { return args.providerFileNames.contains(std::string(name)); }));
  append(result, scanDirectory(dirs.scriptsPath, isOneOf(args.scriptIds)));
  return List<std::string>(std::move(result));
}

}  // namespace detail

QCoro::Task<List<std::string>> findUnreferencedFiles(ShakingProfileInput input) {
  return async::runInBackground([](ShakingProfileInput in) { return detail::shakingProfileTask(in); },
                                std::move(input));
}

void relocateProviderFile(const std::string& legacyPath, const std::string& newPath) {
  if (legacyPath == newPath) return;
  const fs::path target(newPath);
  std::error_code ec;
  // Anything under the new name wins; the legacy file then stays where it is.
  if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) return;
  if (!fs::is_regular_file(fs::path(legacyPath), ec)) return;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  fs::rename(legacyPath, target, ec);
}

}  // namespace korvel::common
