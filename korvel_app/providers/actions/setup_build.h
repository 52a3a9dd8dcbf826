#pragma once

// What one configuration build hands the setup step, and the gathering of its inputs: the
// profile's starting document (kept by the core, produced by its override script, or a custom
// profile's proxies), the providers its groups and rules use, and the generator run over them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/core.h"
#include "korvel_app/providers/global_state.h"

namespace korvel::models {
struct MakeRealProfileState;
struct Script;
struct SetupState;
}  // namespace korvel::models
namespace korvel::core {
class CoreHandlerInterface;
}
namespace korvel::container {
class ProviderContainer;
}

namespace korvel::providers {

struct SetupBuild {
  // Present when the profile's own document stays with the core; the overlay is `yaml`.
  std::optional<models::SetupBase> base;
  AppliedConfigCounts counts;
  std::string md5;   // lower-case hexadecimal; identifies the applied configuration
  std::string yaml;  // the whole configuration without a base, else the overlay
};

// Runs an override script over a configuration (JSON text); answers its result (JSON text).
using ScriptEvaluator = std::function<QCoro::Task<std::string>(std::string script, std::string config)>;
// The configuration generator: the counts, md5 and yaml of a state (it gives no base).
using MakeRealProfileTask = std::function<QCoro::Task<SetupBuild>(models::MakeRealProfileState state)>;

// The native library's evaluator, which stops a script that runs past its time limit.
ScriptEvaluator nativeScriptEvaluator();

// What a build reads besides the patch and the setup state.
struct SetupBuildEnvironment {
  std::shared_ptr<core::CoreHandlerInterface> core;
  std::string dataDir;
  models::NetworkProps networkSettings;
  std::string defaultUA;
  bool safeMode = false;
  // Replaces the stored row of a rule provider whose compiled form the core reported anew.
  std::function<QCoro::Task<void>(models::ClashProvider provider)> storeRuleProvider;
  ScriptEvaluator evaluateScript = nativeScriptEvaluator();
  MakeRealProfileTask makeRealProfileTask;  // a build fails without one
};

// The environment as the container holds it now: its core handler, database, network
// settings and safe mode, with the given data directory and the default user agent of
// `packageInfo`.
SetupBuildEnvironment setupBuildEnvironment(container::ProviderContainer& container, const PackageInfo& packageInfo,
                                            std::string dataDir);

// The providers a build adds to the document, by name: proxy providers (other profiles'
// files) and rule providers (rule-set files).
struct InjectedProviders {
  Map<std::string, AnyValue> proxies;
  Map<std::string, AnyValue> rules;
  KORVEL_RECORD(InjectedProviders, proxies, rules)
};

// A profile's document as the core holds it, and the file it was read from.
struct BaseFromCore {
  models::ProfileBase base;
  std::string path;
};

// The configuration of a profile for the core. No profile: an empty build. A custom profile:
// its used custom proxies as the starting document, no base. A profile extended by a script
// with text: the core's reading of its file run through the script, no base. Any other: the
// core keeps the document (the base) and the generated yaml is its overlay; the counts are
// those of the file with the overlay laid over it (the overlay's lists in place of the ones it
// copied, its rules before the file's) and the md5 is that of the generated md5 followed by the
// core's digest. Fails when a core call,
// the profile file or the script fails.
QCoro::Task<SetupBuild> buildRealProfile(SetupBuildEnvironment env, models::PatchClashConfig patch,
                                         models::SetupState state);

// The proxy and rule providers that the groups' `use` lists and the rules (for a custom
// profile also its overrides) name; rule sets are made ready first. Nothing when none is named.
QCoro::Task<InjectedProviders> prepareProviders(SetupBuildEnvironment env, models::SetupState state,
                                                List<models::ProxyGroup> groups, List<models::Rule> rules);

// The provider once its core file exists: compiled by the core when missing (fetched from its
// URL unless its plain file is there; ClashProvidersAction::compileProvider), with the row
// replaced when the core's answer differs.
// Never fails: a failure is logged and the provider comes back unchanged.
QCoro::Task<models::ClashProvider> ensureRuleSetReady(SetupBuildEnvironment env, models::ClashProvider provider);

// The core's reading of the profile's file, without the "rule" key of its configuration.
QCoro::Task<BaseFromCore> getBaseFromCore(SetupBuildEnvironment env, std::int64_t profileId);

// The profile's document as the core reads it, its rule list moved from "rule" to "rules"
// (present, null, when the document has none).
QCoro::Task<Map<std::string, AnyValue>> readRawConfig(SetupBuildEnvironment env, std::int64_t profileId);

// The document as the script leaves it ("proxy-providers" added empty when missing).
// common::MessageException with the evaluator's failure, or "script did not return a
// configuration object" for an answer that is no JSON object.
QCoro::Task<Map<std::string, AnyValue>> runOverrideScript(ScriptEvaluator evaluate, std::string script,
                                                          Map<std::string, AnyValue> config);

// The script's text, read in the background; nothing when it cannot be read.
QCoro::Task<std::optional<std::string>> readScriptText(std::string dataDir, models::Script script);

}  // namespace korvel::providers
