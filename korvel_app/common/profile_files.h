#pragma once

// Housekeeping of the files kept for profiles, providers and scripts.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/records/record.h"

namespace korvel::common {

// What is still referred to: the ids of stored profiles and scripts, and the file names of
// the rule providers.
struct ShakingArgs {
  Set<std::int64_t> profileIds;
  Set<std::string> providerFileNames;
  Set<std::int64_t> scriptIds;
  KORVEL_RECORD(ShakingArgs, profileIds, providerFileNames, scriptIds)
};

// The directories to look through, resolved by the caller.
struct ShakingDirectories {
  std::string profilesPath;       // profile files
  std::string providersPath;      // provider files below the profiles directory, per profile
  std::string homeProvidersPath;  // the data directory's providers ("rules" below it)
  std::string scriptsPath;        // scripts
  KORVEL_RECORD(ShakingDirectories, profilesPath, providersPath, homeProvidersPath, scriptsPath)
};

struct ShakingProfileInput {
  ShakingArgs args;
  ShakingDirectories directories;
  KORVEL_RECORD(ShakingProfileInput, args, directories)
};

// The paths of the stored files (and per-profile provider directories) that nothing refers
// to any more, found in the background. Deletes nothing; fails when a directory cannot be
// listed.
QCoro::Task<List<std::string>> findUnreferencedFiles(ShakingProfileInput input);

namespace detail {
// The background task behind findUnreferencedFiles.
List<std::string> shakingProfileTask(const ShakingProfileInput& input);
}  // namespace detail

// The paths of the entries of `directory` whose names `keep` does not accept. Looks at
// regular files, and at directories when `includeDirectories` is set; never follows links
// and never descends. `keep` sees the entry's name without its extension. A missing
// directory yields nothing. Temporary files of writes in progress are never listed.
std::vector<std::string> scanDirectory(const std::string& directory, const std::function<bool(std::string_view)>& keep,
                                       bool includeDirectories = false);

// Moves a provider file from its older name to its current one, unless something already
// exists under the current name. Never fails: a move that cannot be done is left undone.
void relocateProviderFile(const std::string& legacyPath, const std::string& newPath);

}  // namespace korvel::common
