// Published modules of the four dialects, read as they stand, against what their lines give
// when each is followed by hand; and mutated modules, which the parser must read without
// failing or growing past its input.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "korvel_app/common/mitm_module_parser.h"

namespace korvel::common {
namespace {

namespace fs = std::filesystem;
using models::MitmModuleContent;
using models::MitmModuleSkipReason;
using R = MitmModuleSkipReason;

const fs::path kModules = fs::path(KORVEL_FIXTURES_DIR) / "rewrite-modules";

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::map<R, int> skipCounts(const MitmModuleContent& content) {
  std::map<R, int> counts;
  for (const auto& skip : content.skips) ++counts[skip.reason];
  return counts;
}

// Every remote file the module names, as stored.
StringMap storedResources(const MitmModuleContent& content) {
  std::vector<std::pair<std::string, std::string>> stored;
  for (const auto& url : content.remoteUrls) stored.emplace_back(url, "R" + std::to_string(stored.size()));
  return stored;
}

struct Expected {
  const char* file;
  std::string name;
  std::optional<std::string> system;
  std::size_t hostnames, urlRewrites, bodyRewrites, mapLocals, scriptLines, rules, remoteUrls;
  std::map<R, int> skips;
  // With every remote file stored: the converted scripts and map-local lines, and the skips left.
  std::size_t storedScripts, storedMapLocals;
  std::map<R, int> storedSkips;
};

TEST(MitmModuleFixtures, PublishedModulesGiveTheirLines) {
  if (!fs::exists(kModules)) GTEST_SKIP() << "no shared fixtures at " << kModules;
  const Expected cases[] = {
      {"app2smile-tieba.sgmodule",
       "贴吧去广告(>=iOS15)",
       std::nullopt,
       1,
       0,
       0,
       0,
       2,
       0,
       2,
       {{R::rule, 1}, {R::notDownloaded, 2}},
       2,
       0,
       {{R::rule, 1}}},
      {"app2smile-tieba.stoverride",
       "贴吧去广告(>=iOS15)",
       std::nullopt,
       1,
       0,
       0,
       0,
       2,
       0,
       2,
       {{R::notDownloaded, 2}},
       2,
       0,
       {}},
      {"fmz200-weibo.module",
       "微博去广告&净化",
       "ios",
       3,
       4,
       0,
       14,
       17,
       30,
       5,
       {{R::jq, 2}, {R::notDownloaded, 17}},
       17,
       14,
       {{R::jq, 2}}},
      {"fmz200-weibo.plugin",
       "微博去广告&净化",
       "iOS, iPadOS",
       3,
       18,
       0,
       0,
       17,
       30,
       5,
       {{R::jsonBody, 2}, {R::notDownloaded, 17}},
       17,
       0,
       {{R::jsonBody, 2}}},
      {"fmz200-weibo.snippet",
       "微博&国际版去广告",
       "iOS, iPadOS",
       3,
       1,
       0,
       0,
       0,
       28,
       0,
       {{R::conditional, 34}},
       0,
       0,
       {{R::conditional, 34}}},
      {"ddgksf2013-Adblock.sgmodule",
       "墨鱼去广告模块",
       std::nullopt,
       482,
       574,
       0,
       0,
       185,
       9,
       47,
       {{R::jq, 21}, {R::notDownloaded, 186}},
       185,
       1,
       {{R::jq, 21}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string text = fileText(kModules / c.file);
    const MitmModuleContent content = parseMitmModule(text, {});
    EXPECT_EQ(content.name, c.name);
    EXPECT_EQ(content.system, c.system);
    EXPECT_TRUE(content.insertedHostnames.empty());
    EXPECT_EQ(content.hostnames.size(), c.hostnames);
    EXPECT_EQ(content.urlRewrites.size(), c.urlRewrites);
    EXPECT_TRUE(content.headerRewrites.empty());
    EXPECT_EQ(content.bodyRewrites.size(), c.bodyRewrites);
    EXPECT_EQ(content.mapLocals.size(), c.mapLocals);
    EXPECT_TRUE(content.scripts.empty());
    EXPECT_EQ(content.scriptLines.size(), c.scriptLines);
    EXPECT_EQ(content.rules.size(), c.rules);
    EXPECT_EQ(content.remoteUrls.size(), c.remoteUrls);
    EXPECT_EQ(skipCounts(content), c.skips);

    const MitmModuleContent stored = parseMitmModule(text, {}, storedResources(content));
    EXPECT_EQ(stored.scripts.size(), c.storedScripts);
    EXPECT_EQ(stored.mapLocals.size(), c.storedMapLocals);
    EXPECT_EQ(stored.remoteUrls, content.remoteUrls);
    EXPECT_EQ(skipCounts(stored), c.storedSkips);
  }
}

TEST(MitmModuleFixtures, SampleLinesOfTheSameRulesInThreeDialects) {
  if (!fs::exists(kModules)) GTEST_SKIP() << "no shared fixtures at " << kModules;
  const MitmModuleContent surge = parseMitmModule(fileText(kModules / "fmz200-weibo.module"), {});
  EXPECT_EQ(surge.description, "去除常见的广告和部分多余的模块");
  EXPECT_EQ(surge.hostnames.toVector(), (std::vector<std::string>{"*.weibo.cn", "*.weibo.com", "weibo.com"}));
  EXPECT_EQ(surge.urlRewrites[0],
            R"(^https?:\/\/api\.weibo\.cn\/2\/(push\/active|client\/addlog_batch|ad\/preload) reject)");
  EXPECT_EQ(surge.mapLocals[0],
            R"(^https?:\/\/api\.weibo\.c(n|om)\/\d\/(cardlist\?v_f=\d|ad\/weibointl\?) )"
            R"(data-type="text" data="{}" status-code="200" header="Content-Type:application/json")");

  const std::string plugin = fileText(kModules / "fmz200-weibo.plugin");
  const MitmModuleContent loon = parseMitmModule(plugin, {});
  ASSERT_EQ(loon.arguments.size(), 1u);
  EXPECT_EQ(loon.arguments[0], (models::MitmModuleArgument{.name = "MainTabFilter",
                                                           .defaultValue = "true",
                                                           .type = models::MitmModuleArgumentType::toggle,
                                                           .title = "顶部 Tab 过滤",
                                                           .description = "顶部 Tab 过滤"}));
  EXPECT_EQ(loon.rules, surge.rules);
  // The argument turns one script off through its "enable" setting.
  const MitmModuleContent off = parseMitmModule(
      plugin, std::vector<std::pair<std::string, std::string>>{{"MainTabFilter", "false"}}, storedResources(loon));
  EXPECT_EQ(off.scripts.size(), 16u);
  EXPECT_EQ(skipCounts(off), (std::map<R, int>{{R::disabled, 1}, {R::jsonBody, 2}}));

  const MitmModuleContent qx = parseMitmModule(fileText(kModules / "fmz200-weibo.snippet"), {});
  EXPECT_EQ(qx.rules[0], "DOMAIN-SUFFIX,fastimage.uve.weibo.com,REJECT");
  EXPECT_EQ(qx.urlRewrites[0], R"(^https:\/\/weibointl\.api\.weibo\.cn\/portal\.php\?a=treehole&auth= reject-dict)");
  EXPECT_EQ(qx.skips[0].section, "rewrite_local");

  const std::string tieba = fileText(kModules / "app2smile-tieba.sgmodule");
  const MitmModuleContent first = parseMitmModule(tieba, {});
  const MitmModuleContent surgeTieba = parseMitmModule(tieba, {}, storedResources(first));
  EXPECT_EQ(surgeTieba.argumentsDescription, "per_filter_video:设置为1则推荐页不展示视频贴");
  EXPECT_EQ(surgeTieba.scripts[1].substr(surgeTieba.scripts[1].rfind(",argument=")),
            ",argument=\"per_filter_video_thread=0\"");
  const MitmModuleContent stash =
      parseMitmModule(fileText(kModules / "app2smile-tieba.stoverride"), {}, storedResources(first));
  EXPECT_EQ(stash.remoteUrls, first.remoteUrls);
  EXPECT_EQ(stash.scripts[1].substr(stash.scripts[1].rfind(",script-path=")),
            ",script-path=R1,requires-body=true,binary-body-mode=true,timeout=10");
}

// Small modules of every dialect, so that the mutations reach each converter even without the
// shared fixtures.
const char* const kSeeds[] = {
    "#!name=S\n#!arguments=a:1,b:true\n[Rule]\nAND,((DOMAIN,a),(PROTOCOL,QUIC)),REJECT\nIP-CIDR,10.0.0.1,DIRECT\n"
    "[URL Rewrite]\n^a - reject\n[Map Local]\n^b data-type=text data=\"{}\"\n[Body Rewrite]\nhttp-response ^c x y\n"
    "[Script]\nx = type=http-request,pattern=^d,script-path=https://s.example/x.js,argument={{{a}}}\n"
    "[MITM]\nhostname = %INSERT% a.example, b.example\n",
    "[Argument]\nf = switch,true,false,tag=F\n[Rewrite]\n^a 302 https://b.example/\n^a mock-response-body "
    "data-type=json "
    "data=\"{}\"\n^a response-header-del X\n[Script]\nhttp-response ^a script-path=https://s.example/x.js, "
    "argument=[{f}], tag=T\ncron \"0 8 * * *\" script-path=https://s.example/c.js\nnetwork-changed script-path=n.js\n",
    "hostname = a.example\nhost-suffix, example.com, reject\n^a url script-response-body https://s.example/x.js\n"
    "^a url echo-response text/html echo-response page.html\n^a url request-body x request-body y\n"
    "0 8 * * * https://s.example/t.js, tag=T\nevent-network https://s.example/n.js, tag=N\n",
    "name: Y\narguments:\n  h: {default: a.example}\n  n: {value-type: integer, default: 5}\nscript-providers:\n"
    "  s: {url: 'https://s.example/x.js'}\nbase: &b {match: '^m', text: 'x'}\nhttp:\n  mitm: ['*.a.example:*']\n"
    "  url-rewrite: ['^a b 302']\n  header-rewrite: ['^a request-add X ${args.h}']\n  mock: [{<<: *b, status-code: "
    "200}]\n"
    "  script: [{name: s, type: response, match: '^a', argument: '${args.n|json}'}]\ncron:\n  script: [{name: s, cron: "
    "'0 8 * * *'}]\nrules: ['DOMAIN,${args.h},REJECT', 'GEOIP,CN,DIRECT']\n",
};

std::string mutated(const std::string& text, std::mt19937& random) {
  static const std::string kMarks = "[]{}()\"'=,\\\n\r \t#;:%$!*-/|^&.";
  std::string out = text;
  const int edits = 1 + static_cast<int>(random() % 6);
  for (int e = 0; e < edits && !out.empty(); ++e) {
    const std::size_t at = random() % out.size();
    switch (random() % 6) {
      case 0:
        out.erase(at, 1 + random() % 8);
        break;
      case 1:
        out.insert(at, 1, kMarks[random() % kMarks.size()]);
        break;
      case 2:
        out[at] = kMarks[random() % kMarks.size()];
        break;
      case 3: {  // repeat a piece
        const std::size_t length = std::min<std::size_t>(1 + random() % 64, out.size() - at);
        out.insert(at, out.substr(at, length));
        break;
      }
      case 4:
        out.resize(at);
        break;
      default: {  // nest a piece in brackets
        const std::size_t length = std::min<std::size_t>(random() % 32, out.size() - at);
        const char* pair = random() % 2 ? "()" : "[]";
        out.insert(at + length, 1, pair[1]);
        out.insert(at, 1, pair[0]);
        break;
      }
    }
  }
  return out;
}

std::size_t entriesOf(const MitmModuleContent& c) {
  return c.arguments.size() + c.insertedHostnames.size() + c.hostnames.size() + c.urlRewrites.size() +
         c.headerRewrites.size() + c.bodyRewrites.size() + c.mapLocals.size() + c.scripts.size() +
         c.scriptLines.size() + c.rules.size() + c.remoteUrls.size() + c.skips.size();
}

TEST(MitmModuleFixtures, MutatedModulesNeverFailNorOutgrowTheirText) {
  std::vector<std::string> seeds(std::begin(kSeeds), std::end(kSeeds));
  if (fs::exists(kModules)) {
    for (const auto& entry : fs::directory_iterator(kModules)) {
      if (entry.path().extension() == ".md") continue;
      std::string text = fileText(entry.path());
      // The first lines are enough to reach every kind of line the module holds.
      if (text.size() > 12000) text.resize(text.rfind('\n', 12000));
      seeds.push_back(std::move(text));
    }
  }
  std::mt19937 random(20261228);
  const StringMap values = std::vector<std::pair<std::string, std::string>>{{"a", "{b}"}, {"f", "false"}};
  const StringMap resources = std::vector<std::pair<std::string, std::string>>{
      {"https://s.example/x.js", "X.js"}, {"n.js", "N.js"}, {"page.html", "P.html"}};
  for (int i = 0; i < 3000; ++i) {
    const std::string& seed = seeds[static_cast<std::size_t>(i) % seeds.size()];
    const std::string text = mutated(seed, random);
    MitmModuleContent content;
    ASSERT_NO_THROW(content = parseMitmModule(text, values, resources)) << text;
    // Every entry comes from at least one character of the text (or of an argument value).
    EXPECT_LE(entriesOf(content), text.size() + 8) << text;
  }
}

}  // namespace
}  // namespace korvel::common
