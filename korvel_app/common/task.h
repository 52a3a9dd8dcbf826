#pragma once

// The background tasks of the profile pipeline: building a profile's core configuration
// document, decoding a configuration summary, writing YAML and reading a text file. Each
// takes and returns plain data and runs in its own worker; a failure inside the worker
// reaches the awaiter. Also the global script evaluator.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/records/record.h"

namespace QCoro {
template <typename T>
class Task;
}  // namespace QCoro

namespace korvel::models {
struct ClashConfig;
struct MakeRealProfileState;
}  // namespace korvel::models

namespace korvel::common {

// The lengths of the lists under "proxy-groups", "proxies" and "rules"; a key that is missing
// or holds no list counts 0.
struct ConfigCounts {
  std::int64_t groups = 0;
  std::int64_t proxies = 0;
  std::int64_t rules = 0;
  KORVEL_RECORD(ConfigCounts, groups, proxies, rules)
};

// A built configuration document: its counts, the MD5 of its UTF-8 bytes (32 lower-case
// hexadecimal digits) and the YAML text.
struct RealProfile {
  ConfigCounts counts;
  std::string md5;
  std::string yaml;
  KORVEL_RECORD(RealProfile, counts, md5, yaml)
};

// Builds the core configuration of one profile in a background worker: the base
// configuration with the user's patch written over it, the providers confined to the
// profile's own directories, and the rules and groups assembled. Fails with
// models::FormatError when the base has a shape the build cannot take. Its only effect
// besides the result is a provider file moved from its older name.
QCoro::Task<RealProfile> makeRealProfileTask(models::MakeRealProfileState state);

// The configuration summary of a document map (ClashConfig::fromJson), decoded in a
// background worker.
QCoro::Task<models::ClashConfig> buildClashConfigInBackground(AnyValue config);

// The YAML text of a plain value (encodeYaml), written in a background worker.
QCoro::Task<std::string> encodeYamlInBackground(Json value);

// The text of the file at `path`, read in a background worker; nothing when no file exists
// there. Fails when the file cannot be read or is not UTF-8 text.
QCoro::Task<std::optional<std::string>> readTextFileInBackground(std::string path);

inline constexpr std::int64_t kMaxCountedConfigBytes = 8LL << 20;

// The counts of the configuration file at `path`, read in a background worker: none for a
// file over 8 MiB; a document that is not a map counts as empty. Fails when the file's length
// cannot be read (a missing file), or it cannot be read or is not YAML.
QCoro::Task<std::optional<ConfigCounts>> countConfigFileInBackground(std::string path);

// Runs a script (which defines main(config)) over a configuration given as JSON text and
// answers main's result as JSON text.
using ScriptEvaluator = std::function<QCoro::Task<std::string>(std::string script, std::string config)>;

// The global script evaluator: the native library's time-limited evaluation unless replaced.
const ScriptEvaluator& scriptEvaluator();
// Replaces it (tests); returns the one replaced. Call on the event loop.
ScriptEvaluator setScriptEvaluator(ScriptEvaluator evaluator);

namespace detail {

// The finished working map of a configuration build (every step but the serialisation).
Json buildRealConfig(const models::MakeRealProfileState& state);

// The whole build, synchronously: the working map serialised, its MD5 and counts.
RealProfile makeRealProfile(const models::MakeRealProfileState& state);

ConfigCounts configCounts(const Json& config);

models::ClashConfig buildClashConfig(const Json& config);

std::optional<std::string> readTextFile(const std::string& path);

std::optional<ConfigCounts> countConfigFile(const std::string& path);

}  // namespace detail

}  // namespace korvel::common
