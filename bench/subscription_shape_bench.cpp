// The shape check of a downloaded subscription (its top level read for "proxies" and
// "proxy-providers") of a 30 MiB configuration, against reading the same text fully with the
// same YAML reader (goal <= 0.5).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/entry.h"
#include "bench/generated_profile.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/models/yaml_read.h"
#include "korvel_app/xboard/services/encrypted_subscription_service.h"

namespace subscription_shape_bench {

// The generated profile grown to 30 MiB with more rules.
const std::string& configuration() {
  static const std::string text = [] {
    std::string t = korvel::bench::generatedProfile();
    const std::size_t target = std::size_t{30} << 20;
    for (int i = 0; t.size() < target; ++i)
      t += "  - DOMAIN-SUFFIX,host" + std::to_string(i) + ".example.org,Proxy\n";
    return t;
  }();
  return text;
}

void FullRead(benchmark::State& state) {
  const std::string& text = configuration();
  for (auto _ : state) benchmark::DoNotOptimize(korvel::models::readYaml(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void ShapeCheck(benchmark::State& state) {
  const std::string& text = configuration();
  for (auto _ : state) {
    const bool accepted = korvel::xboard::isProxyConfiguration(text);
    if (!accepted) {
      state.SkipWithError("the configuration was not accepted");
      return;
    }
    benchmark::DoNotOptimize(accepted);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

int run(int argc, char** argv) {
  for (auto* b : {KORVEL_BENCHMARK(FullRead), KORVEL_BENCHMARK(ShapeCheck)})
    b->Repetitions(5)->Unit(benchmark::kMillisecond);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"shape check of a 30 MiB configuration vs reading it fully (goal <= 0.5)", "ShapeCheck", "FullRead"}});
}

KORVEL_BENCH_ENTRY(subscription_shape_bench, run);

}  // namespace subscription_shape_bench
