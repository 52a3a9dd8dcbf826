#include "korvel_app/common/task.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "korvel_app/common/yaml_writer.h"
#include "korvel_app/models/digest.h"
#include "korvel_app/models/format_error.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/state.h"
#include "korvel_app/models/yaml_read.h"
#include "platform/async/background.h"
#include "platform/base/utf8.h"
#include "platform/records/json.h"
#include "tarn_api/functions.h"

namespace korvel::common {

KORVEL_RECORD_IMPL(ConfigCounts)
KORVEL_RECORD_IMPL(RealProfile)

namespace detail {

ConfigCounts configCounts(const Json& config) {
  auto lengthOf = [&](const char* key) -> std::int64_t {
    auto it = config.find(key);
    return it != config.end() && it->is_array() ? static_cast<std::int64_t>(it->size()) : 0;
  };
  return ConfigCounts{.groups = lengthOf("proxy-groups"), .proxies = lengthOf("proxies"), .rules = lengthOf("rules")};
}

RealProfile makeRealProfile(const models::MakeRealProfileState& state) {
  const Json config = buildRealConfig(state);
  std::string yaml = encodeYaml(config);
  std::string md5 = models::md5Hex(yaml);
  return RealProfile{.counts = configCounts(config), .md5 = std::move(md5), .yaml = std::move(yaml)};
}

models::ClashConfig buildClashConfig(const Json& config) { return models::ClashConfig::fromJson(config); }

std::optional<std::string> readTextFile(const std::string& path) {
  // As a file lookup sees it: a directory at the path is no file.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read the file " + path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("Cannot read the file " + path);
  if (!isValidUtf8(text)) throw models::FormatError("The file " + path + " is not UTF-8 text");
  return text;
}

std::optional<ConfigCounts> countConfigFile(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) throw std::runtime_error("Cannot retrieve length of file");
  if (size > static_cast<std::uintmax_t>(kMaxCountedConfigBytes)) return std::nullopt;
  const std::optional<std::string> text = readTextFile(path);
  if (!text) return std::nullopt;
  const Json config = models::readYaml(*text);
  return config.is_object() ? configCounts(config) : ConfigCounts{};
}

}  // namespace detail

QCoro::Task<std::optional<ConfigCounts>> countConfigFileInBackground(std::string path) {
  return async::runInBackground([](std::string in) { return detail::countConfigFile(in); }, std::move(path));
}

QCoro::Task<RealProfile> makeRealProfileTask(models::MakeRealProfileState state) {
  return async::runInBackground([](models::MakeRealProfileState in) { return detail::makeRealProfile(in); },
                                std::move(state));
}

QCoro::Task<models::ClashConfig> buildClashConfigInBackground(AnyValue config) {
  return async::runInBackground([](AnyValue in) { return detail::buildClashConfig(in.json()); }, std::move(config));
}

QCoro::Task<std::string> encodeYamlInBackground(Json value) {
  return async::runInBackground([](Json in) { return encodeYaml(in); }, std::move(value));
}

QCoro::Task<std::optional<std::string>> readTextFileInBackground(std::string path) {
  return async::runInBackground([](std::string in) { return detail::readTextFile(in); }, std::move(path));
}

namespace {

ScriptEvaluator& currentScriptEvaluator() {
  static ScriptEvaluator evaluator = [](std::string script, std::string config) {
    return tarn::evaluateScript(std::move(script), std::move(config));
  };
  return evaluator;
}

}  // namespace

const ScriptEvaluator& scriptEvaluator() { return currentScriptEvaluator(); }

ScriptEvaluator setScriptEvaluator(ScriptEvaluator evaluator) {
  return std::exchange(currentScriptEvaluator(), std::move(evaluator));
}

}  // namespace korvel::common
