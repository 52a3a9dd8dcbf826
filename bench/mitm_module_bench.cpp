// Parsing a 1 MB traffic-inspection module (parseMitmModule, both passes and every converter)
// against one pass of its lines through the section header pattern alone: split, trimmed and
// matched with QRegularExpression. After the runs the ratio of the medians is printed.

#include <benchmark/benchmark.h>

#include <QRegularExpression>
#include <QString>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/common/mitm_module_parser.h"
#include "korvel_app/models/text_util.h"

namespace mitm_module_bench {

constexpr std::size_t kModuleBytes = 1'000'000;

// A module shaped like the large published ones: mostly URL rewrites, then scripts, rules,
// map-local lines and a long hostname list, with comments between the groups.
std::string largeModule(std::size_t& groups) {
  std::string rules = "[Rule]\n";
  std::string rewrites = "[URL Rewrite]\n";
  std::string locals = "[Map Local]\n";
  std::string scripts = "[Script]\n";
  std::string hosts = "[MITM]\nhostname = %APPEND% ";
  std::size_t size = 0;
  groups = 0;
  for (std::size_t i = 0; size < kModuleBytes; i = ++groups) {
    const std::string n = std::to_string(i);
    std::string block = "# group " + n + "\n";
    for (int k = 0; k < 6; ++k)
      block += "^https?:\\/\\/api" + n + "\\.example\\.com\\/v\\d\\/(ad|banner|splash)" + std::to_string(k) +
               "\\? - reject\n";
    rewrites += block;
    const std::string script = "ads" + n + ".js = type=http-response, pattern=^https?:\\/\\/api" + n +
                               "\\.example\\.com\\/(feed|timeline)\\?, script-path=https://s.example/ads" + n +
                               ".js, requires-body=true, max-size=-1, timeout=60\n";
    scripts += script;
    const std::string rule = "DOMAIN-SUFFIX,ads" + n + ".example.com,REJECT\nIP-CIDR,10." + std::to_string(i % 250) +
                             ".0.0/16,REJECT,no-resolve\n";
    rules += rule;
    std::string local;
    if (i % 4 == 0)
      local = "^https?:\\/\\/cfg" + n + "\\.example\\.com\\/api data-type=text data=\"{}\" status-code=200\n";
    locals += local;
    hosts += "api" + n + ".example.com,";
    size += block.size() + script.size() + rule.size() + local.size() + n.size() + 17;
  }
  return "#!name=Large\n#!desc=A large module\n\n" + rules + "\n" + rewrites + "\n" + locals + "\n" + scripts + "\n" +
         hosts + "\n";
}

std::size_t groupCount = 0;

const std::string& module() {
  static const std::string text = largeModule(groupCount);
  return text;
}

// Every script stored, so that each declaration is written out in full.
const korvel::common::StringMap& resources() {
  static const korvel::common::StringMap map = [] {
    std::vector<std::pair<std::string, std::string>> stored;
    module();
    for (std::size_t i = 0; i < groupCount; ++i)
      stored.emplace_back("https://s.example/ads" + std::to_string(i) + ".js", "stored" + std::to_string(i) + ".js");
    return korvel::common::StringMap(std::move(stored));
  }();
  return map;
}

void BM_ParseMitmModule(benchmark::State& state) {
  for (auto _ : state) {
    auto content = korvel::common::parseMitmModule(module(), {}, resources());
    benchmark::DoNotOptimize(content);
  }
}

int sectionPatternPass(const QRegularExpression& pattern) {
  int sections = 0;
  for (const std::string_view line : korvel::common::detail::moduleLinesOf(module())) {
    const std::string_view text = korvel::models::detail::trimmed(line);
    const QString q = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (pattern.match(q).hasMatch()) ++sections;
  }
  return sections;
}

const QRegularExpression& sectionPattern() {
  static const QRegularExpression pattern(QStringLiteral("^\\[([^\\]]+)\\]$"));
  return pattern;
}

void BM_SectionPatternPass(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(sectionPatternPass(sectionPattern()));
}

// Both sides in turn, so that a busy machine slows both alike.
void BM_ParseAgainstSectionPattern(benchmark::State& state) {
  const auto parse = [] {
    auto content = korvel::common::parseMitmModule(module(), {}, resources());
    benchmark::DoNotOptimize(content);
  };
  const auto pass = [] { benchmark::DoNotOptimize(sectionPatternPass(sectionPattern())); };
  const auto [parseSeconds, passSeconds] = korvel::bench::timeInTurn(state, parse, pass);
  const double n = static_cast<double>(state.iterations());
  state.counters["parse ms"] = parseSeconds * 1000 / n;
  state.counters["pattern ms"] = passSeconds * 1000 / n;
  state.counters[korvel::bench::kRatioCounter] = parseSeconds / passSeconds;
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_ParseMitmModule)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_SectionPatternPass)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_ParseAgainstSectionPattern)->Unit(benchmark::kMillisecond);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"parseMitmModule vs the section pattern over its lines", "BM_ParseMitmModule", "BM_SectionPatternPass"},
       {"the same, both timed in turn (goal <= 2)", "BM_ParseAgainstSectionPattern"}},
      [] {
        const auto content = korvel::common::parseMitmModule(module(), {}, resources());
        std::printf(
            "module: %zu bytes, %zu lines; %zu URL rewrites, %zu rules, %zu map-local, %zu scripts "
            "declared, %zu hostnames, %zu skips\n",
            module().size(), korvel::common::detail::moduleLinesOf(module()).size(), content.urlRewrites.size(),
            content.rules.size(), content.mapLocals.size(), content.scriptLines.size(), content.hostnames.size(),
            content.skips.size());
      });
}

KORVEL_BENCH_ENTRY(mitm_module_bench, run);

}  // namespace mitm_module_bench
