#include "korvel_app/common/task.h"
#include "korvel_app/models/digest.h"
#include "korvel_app/providers/actions/setup_build.h"

#include <filesystem>
#include <unordered_set>
#include <utility>
#include <vector>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/common/print.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/database/database.h"
#include "korvel_app/models/resources.h"
#include "korvel_app/models/state.h"
#include "korvel_app/providers/actions/clash_providers.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/custom_state.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/view_state.h"
#include "platform/base/strings.h"
#include "platform/records/json.h"
#include "tarn_api/functions.h"

namespace korvel::providers {

KORVEL_RECORD_IMPL(InjectedProviders)

namespace {

namespace fs = std::filesystem;
using models::ClashProvider;

using Document = Map<std::string, AnyValue>;

core::CoreHandlerInterface& coreOf(const SetupBuildEnvironment& env) {
  if (!env.core) throw std::logic_error("The configuration build has no core handler");
  return *env.core;
}

Document withoutKey(const Document& document, const std::string& key) {
  std::vector<std::pair<std::string, AnyValue>> entries = document.toVector();
  std::erase_if(entries, [&](const auto& entry) { return entry.first == key; });
  return Document(std::move(entries));
}

// The core names the rule list "rule"; the generator reads "rules".
Document withRulesMoved(const Document& document) {
  const AnyValue* rules = document.find("rule");
  AnyValue value = rules ? *rules : AnyValue();
  std::vector<std::pair<std::string, AnyValue>> entries = withoutKey(document, "rule").toVector();
  entries.emplace_back("rules", std::move(value));  // an existing "rules" keeps its place
  return Document(std::move(entries));
}

bool blank(const std::optional<std::string>& text) { return !text || trimmed(*text).empty(); }

}  // namespace

ScriptEvaluator nativeScriptEvaluator() {
  return [](std::string script, std::string config) {
    return tarn::evaluateScript(std::move(script), std::move(config));
  };
}

SetupBuildEnvironment setupBuildEnvironment(container::ProviderContainer& container, const PackageInfo& packageInfo,
                                            std::string dataDir) {
  database::Database* db = container.read(databaseBindingProvider).db;
  SetupBuildEnvironment env;
  env.core = container.read(coreHandlerProvider);
  env.dataDir = std::move(dataDir);
  env.networkSettings = container.read(networkSettingProvider);
  env.defaultUA = appUserAgent(packageInfo);
  env.safeMode = container.read(safeModeProvider);
  env.storeRuleProvider = [db](ClashProvider provider) -> QCoro::Task<void> {
    if (!db) throw std::logic_error("No database to store the rule provider in");
    auto storing = db->clashProvidersDao().upsertAll({database::toCompanion(provider)});
    co_await std::move(storing);
  };
  return env;
}

QCoro::Task<SetupBuild> buildRealProfile(SetupBuildEnvironment env, models::PatchClashConfig patch,
                                         models::SetupState state) {
  if (!state.profileId) co_return SetupBuild{};
  if (!env.makeRealProfileTask) throw std::logic_error("The configuration generator is not available");
  const std::int64_t profileId = *state.profileId;
  const bool custom = state.profileType == models::ProfileType::custom;

  std::optional<BaseFromCore> base;
  Document rawConfig;
  if (custom) {
    const auto proxies = breakDialerLoops(state.appProxies, state.proxyDialers, state.proxyGroups);
    rawConfig = Document{{"proxies", AnyValue(records::encodeValue(proxies))}};
  } else {
    std::optional<std::string> scriptText;
    if (state.extendType == models::ExtendType::script && state.script) {
      auto reading = readScriptText(env.dataDir, *state.script);
      scriptText = co_await std::move(reading);
    }
    if (scriptText && !scriptText->empty()) {
      auto reading = readRawConfig(env, profileId);
      Document document = co_await std::move(reading);
      auto running = runOverrideScript(env.evaluateScript, std::move(*scriptText), std::move(document));
      rawConfig = co_await std::move(running);
    } else {
      auto asking = getBaseFromCore(env, profileId);
      base = co_await std::move(asking);
      rawConfig = base->base.config;
    }
  }

  const List<models::ProxyGroup> groups = custom ? state.proxyGroups : List<models::ProxyGroup>();
  const List<models::Rule> rules = custom ? state.rules : List<models::Rule>();
  auto preparing = prepareProviders(env, state, groups, rules);
  InjectedProviders injected = co_await std::move(preparing);

  std::optional<std::string> matchTarget = state.matchTarget;
  if (base && blank(matchTarget)) matchTarget = models::matchTargetOf(base->base.matchRules.toVector());

  std::vector<Secret<std::string>> authentication;
  for (const auto& entry : env.networkSettings.authentication.credentials()) authentication.emplace_back(entry);

  models::MakeRealProfileState input{
      .profilesPath = models::pathBelow(env.dataDir, "profiles"),
      .profileId = profileId,
      .rawConfig = std::move(rawConfig),
      .realPatchConfig = std::move(patch),
      .overrides = state.overrides,
      .bypassPrivateRoute = env.networkSettings.bypassPrivateRoute,
      .keepEmptyDnsOverrides = !custom,
      .appendSystemDns = env.networkSettings.appendSystemDns,
      .proxyGroups = groups,
      .rules = rules,
      .addedRules = state.addedRules,
      .defaultUA = env.defaultUA,
      .authentication = List<Secret<std::string>>(std::move(authentication)),
      .injectedProxyProviders = std::move(injected.proxies),
      .injectedRuleProviders = std::move(injected.rules),
      .matchTarget = std::move(matchTarget),
      .safeMode = env.safeMode,
      .mitmModules = state.mitmModules.get(),
  };
  auto generating = env.makeRealProfileTask(std::move(input));
  SetupBuild generated = co_await std::move(generating);
  generated.base.reset();
  if (!base) co_return generated;

  const models::ProfileBase& core = base->base;
  // A list that the core's reading of the file carried went into the overlay, whose list the
  // core puts in place of the file's: it counts once. The file's rules stay with the core,
  // after the overlay's.
  const auto counted = [&core](const char* key, std::int64_t overlay, std::int64_t file) {
    return core.config.find(key) ? overlay : overlay + file;
  };
  co_return SetupBuild{
      .base = models::SetupBase{.path = base->path, .overlay = generated.yaml},
      .counts = AppliedConfigCounts{.groups = counted("proxy-groups", generated.counts.groups, core.proxyGroups),
                                    .proxies = counted("proxies", generated.counts.proxies, core.proxies),
                                    .rules = generated.counts.rules + core.rules},
      .md5 = models::md5Hex(generated.md5 + core.digest),
      .yaml = std::move(generated.yaml),
  };
}

QCoro::Task<InjectedProviders> prepareProviders(SetupBuildEnvironment env, models::SetupState state,
                                                List<models::ProxyGroup> groups, List<models::Rule> rules) {
  std::unordered_set<std::string> usedProxyProviders;
  for (const auto& group : groups)
    if (group.use) usedProxyProviders.insert(group.use->begin(), group.use->end());
  std::unordered_set<std::string> usedRuleSets;
  for (const auto& rule : rules)
    for (const auto& name : rule.ruleSetReferences()) usedRuleSets.insert(name);
  if (state.profileType == models::ProfileType::custom)
    for (const auto& name : state.overrides.ruleSetReferences()) usedRuleSets.insert(name);
  if (usedProxyProviders.empty() && usedRuleSets.empty()) co_return InjectedProviders{};

  std::vector<std::pair<std::string, AnyValue>> proxies;
  for (const auto& [name, profileId] : state.profileProviders) {
    if (!usedProxyProviders.contains(name)) continue;
    Json entry{{"type", "file"}, {"path", models::profileFilePath(env.dataDir, profileId)}};
    if (const auto* options = state.overrides.proxyProviders.find(name)) {
      const Json extra = options->toConfigMap();
      for (const auto& [key, value] : extra.items()) entry[key] = value;
    }
    proxies.emplace_back(name, AnyValue(std::move(entry)));
  }

  std::vector<std::pair<std::string, AnyValue>> ruleProviders;
  for (const auto& stored : state.clashProviders) {
    if (!usedRuleSets.contains(stored.label)) continue;
    auto readying = ensureRuleSetReady(env, stored);
    const ClashProvider provider = co_await std::move(readying);
    ruleProviders.emplace_back(provider.label, AnyValue(provider.toRuleProviderMap(provider.corePath(env.dataDir))));
  }
  co_return InjectedProviders{.proxies = Document(std::move(proxies)), .rules = Document(std::move(ruleProviders))};
}

QCoro::Task<ClashProvider> ensureRuleSetReady(SetupBuildEnvironment env, ClashProvider provider) {
  try {
    if (fs::exists(provider.corePath(env.dataDir))) co_return provider;
    const bool useUrl = !provider.url.empty() && !fs::exists(provider.filePath(env.dataDir));
    auto compiling = ClashProvidersAction::compileProvider(env.core, env.dataDir, provider, useUrl);
    ClashProvider compiled = co_await std::move(compiling);
    if (compiled != provider && env.storeRuleProvider) {
      auto storing = env.storeRuleProvider(compiled);
      co_await std::move(storing);
    }
    co_return compiled;
  } catch (...) {
    common::commonPrint().log("prepare rule set " + provider.label + ": " + describeError(std::current_exception()),
                              common::LogLevel::warning);
  }
  co_return provider;
}

QCoro::Task<BaseFromCore> getBaseFromCore(SetupBuildEnvironment env, std::int64_t profileId) {
  std::string path = models::profileFilePath(env.dataDir, profileId);
  auto asking = coreOf(env).getProfileBase(path);
  models::ProfileBase base = co_await std::move(asking);
  base.config = withoutKey(base.config, "rule");
  co_return BaseFromCore{.base = std::move(base), .path = std::move(path)};
}

QCoro::Task<Document> readRawConfig(SetupBuildEnvironment env, std::int64_t profileId) {
  auto reading = coreOf(env).readConfig(models::profileFilePath(env.dataDir, profileId));
  const AnyValue config = co_await std::move(reading);
  co_return withRulesMoved(records::decodeValue<Document>(config.json()));
}

QCoro::Task<Document> runOverrideScript(ScriptEvaluator evaluate, std::string script, Document config) {
  if (!evaluate) throw std::logic_error("No script evaluator");
  Json document = records::encodeValue(config);
  if (!document.contains("proxy-providers")) document["proxy-providers"] = Json::object();
  std::string answer;
  std::exception_ptr failure;
  try {
    auto evaluating = evaluate(std::move(script), document.dump());
    answer = co_await std::move(evaluating);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) throw common::MessageException(describeError(failure));
  const Json result = records::parseJson<Json>(answer, false);
  if (!result.is_object()) throw common::MessageException("script did not return a configuration object");
  co_return records::decodeValue<Document>(result);
}

QCoro::Task<std::optional<std::string>> readScriptText(std::string dataDir, models::Script script) {
  std::optional<std::string> text;
  try {
    auto reading = common::readTextFileInBackground(script.filePath(dataDir));
    text = co_await std::move(reading);
  } catch (...) {
    // Unreadable counts as no script text.
  }
  co_return text;
}

}  // namespace korvel::providers
