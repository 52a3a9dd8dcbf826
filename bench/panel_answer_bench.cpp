// A 1 MiB panel answer as the panel client reads it, against decoding its JSON alone.
//
// Each benchmark builds one answer of about 1 MiB (a knowledge-base list of articles with HTML
// bodies, in one of the panel's shapes) and, in turn, times:
// - the client's path: the body decoded, the endpoint-failure test the service applies to a
//   success, and the envelope made the one normalised map callers receive;
// - the floor: the same text decoded as JSON, nothing else.
// Its counter "ratio" is the first over the second; the lines after the table are their medians.

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "panelkit/src/core/http/envelope.h"
#include "platform/records/json.h"

namespace panel_answer_bench {

using korvel::Json;

constexpr std::size_t kAnswerBytes = 1 << 20;

enum Shape { statusStyle, successStyle, pageStyle, bare };

// Pieces appended one by one: GCC 12 takes "literal" + std::string&& for an overflow.
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (const std::string_view piece : pieces) out += piece;
  return out;
}

Json article(int i) {
  const std::string n = std::to_string(i);
  std::string body = joined({"<h2>第 ", n, " 节：如何在 macOS 上导入订阅</h2><p>"});
  for (int line = 0; line < 6; ++line) {
    body += joined({"打开客户端，点击「配置」页面右上角的按钮，粘贴订阅地址后保存。Open the profiles page and paste the "
                    "subscription link, then save. 第 ",
                    std::to_string(line), " 步完成。"});
  }
  body += "</p>";
  return Json{{"id", i},
              {"category", i % 3 == 0 ? "macOS" : i % 3 == 1 ? "Windows" : "iOS"},
              {"title", joined({"使用教程 ", n})},
              {"body", std::move(body)},
              {"sort", i},
              {"show", 1},
              {"created_at", 1714557600 + i},
              {"updated_at", 1714557600 + 2 * i}};
}

// The text of an answer of about kAnswerBytes in `shape`.
std::string answer(Shape shape) {
  Json list = Json::array();
  std::size_t size = 0;
  for (int i = 0; size < kAnswerBytes; ++i) {
    list.push_back(article(i));
    size += list.back().dump().size() + 1;
  }
  const auto total = static_cast<int>(list.size());
  switch (shape) {
    case statusStyle:
      return Json{{"status", "success"}, {"message", "操作成功"}, {"data", std::move(list)}, {"total", total}}.dump();
    case successStyle: return Json{{"success", true}, {"message", "ok"}, {"data", std::move(list)}}.dump();
    case pageStyle:
      return Json{{"data", std::move(list)}, {"total", total}, {"current_page", 1}, {"per_page", total},
                  {"last_page", 1}}
          .dump();
    case bare: break;
  }
  return Json{{"data", std::move(list)}}.dump();
}

void PanelAnswer(benchmark::State& state) {
  const std::string text = answer(static_cast<Shape>(state.range(0)));
  const auto [clientSeconds, floorSeconds] = korvel::bench::timeInTurn(
      state,
      [&] {
        Json decoded = korvel::panelkit::decodeBody(text, 200);
        if (korvel::panelkit::isEndpointFailure(200, decoded)) state.SkipWithError("taken for a broken endpoint");
        const Json map = korvel::panelkit::normaliseEnvelope(decoded);
        if (!map.value("success", false) || !map.contains("data")) state.SkipWithError("not normalised");
        benchmark::DoNotOptimize(map);
      },
      [&] {
        Json decoded = korvel::records::parseJson(text);
        if (!decoded.contains("data")) state.SkipWithError("not read");
        benchmark::DoNotOptimize(decoded);
      });
  const double n = static_cast<double>(state.iterations());
  state.counters["client ms"] = clientSeconds * 1000 / n;
  state.counters["JSON ms"] = floorSeconds * 1000 / n;
  state.counters[korvel::bench::kRatioCounter] = clientSeconds / floorSeconds;
  state.SetLabel(std::to_string(text.size()) + " bytes");
}

int run(int argc, char** argv) {
  korvel::bench::repeated(KORVEL_BENCHMARK(PanelAnswer)
                              ->ArgName("shape")
                              ->Arg(statusStyle)
                              ->Arg(successStyle)
                              ->Arg(pageStyle)
                              ->Arg(bare)
                              ->Unit(benchmark::kMillisecond));
  const char* names[] = {"status", "success", "page", "bare data"};
  std::vector<korvel::bench::Ratio> ratios;
  for (int shape = statusStyle; shape <= bare; ++shape) {
    ratios.push_back(
        {joined({"a 1 MiB ", names[shape],
                 " answer decoded, checked and normalised vs decoding its JSON (goal <= 1.3)"}),
         joined({"PanelAnswer/shape:", std::to_string(shape)}), ""});
  }
  return korvel::bench::runWithRatios(argc, argv, std::move(ratios));
}

KORVEL_BENCH_ENTRY(panel_answer_bench, run);

}  // namespace panel_answer_bench
