#include "korvel_app/common/mitm_module_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel_app/models/yaml_read.h"
#include "platform/testsupport/alias_bombs.h"

namespace korvel::common {
namespace {

using models::MitmModuleArgument;
using models::MitmModuleArgumentType;
using models::MitmModuleContent;
using models::MitmModuleSkip;
using models::MitmModuleSkipReason;
using Lines = std::vector<std::string>;
using Field = List<std::string> MitmModuleContent::*;

// Stored files of the remote scripts and data the cases name.
const StringMap kResources = std::vector<std::pair<std::string, std::string>>{{"https://s.example/x.js", "X.js"},
                                                                              {"https://s.example/c.js", "C.js"},
                                                                              {"https://s.example/n.js", "N.js"},
                                                                              {"https://s.example/t.js", "T.js"},
                                                                              {"a.json", "AJ.json"},
                                                                              {"page.html", "P.html"}};

MitmModuleContent parsed(const std::string& text, const StringMap& values = {}) {
  return parseMitmModule(text, values, kResources);
}

std::vector<MitmModuleSkipReason> reasonsOf(const MitmModuleContent& content) {
  std::vector<MitmModuleSkipReason> reasons;
  for (const auto& skip : content.skips) reasons.push_back(skip.reason);
  return reasons;
}

// One line in a section (or outside any with an empty section) and what it gives: the lines of
// one list, or one skip.
struct LineCase {
  const char* label;
  std::string section;
  std::string line;
  Field field;
  Lines lines;
  std::optional<MitmModuleSkipReason> skip = std::nullopt;
};

void expectLines(const std::vector<LineCase>& cases) {
  for (const auto& c : cases) {
    const std::string text = c.section.empty() ? c.line + "\n" : "[" + c.section + "]\n" + c.line + "\n";
    const MitmModuleContent content = parsed(text);
    EXPECT_EQ((content.*c.field).toVector(), c.lines) << c.label;
    if (c.skip) {
      EXPECT_EQ(reasonsOf(content), std::vector{*c.skip}) << c.label;
    } else {
      EXPECT_TRUE(content.skips.empty()) << c.label << ": " << content.skips.front().entry;
    }
  }
}

TEST(MitmModuleText, Tokens) {
  const auto texts = [](std::string_view line) {
    std::vector<std::string> out;
    const auto tokens = detail::tokenize(line);
    for (const auto& token : *tokens) out.push_back(token.text);
    return out;
  };
  EXPECT_EQ(texts("a 'b c'"), Lines({"a", "b c"}));
  EXPECT_EQ(texts("x='y z'"), Lines({"x=y z"}));
  EXPECT_EQ(texts("it's  \t fine"), Lines({"it's", "fine"}));
  EXPECT_EQ(texts(R"(a="say \"hi\"" b)"), Lines({"a=say \"hi\"", "b"}));
  EXPECT_FALSE(detail::tokenize("a \"b"));
  EXPECT_EQ(detail::tokenize("ab 'c d' e")->at(1).end, 8u);

  const auto params = detail::parseParams(R"(a=1, b="x,y", c=[1,2], d=(e,f), A=2)");
  ASSERT_TRUE(params);
  EXPECT_EQ(*params, (detail::Params{{"a", "2"}, {"b", "x,y"}, {"c", "[1,2]"}, {"d", "(e,f)"}}));
  EXPECT_FALSE(detail::parseParams("a=\"open"));
  EXPECT_EQ(detail::splitTopLevel("a,", false), Lines({"a", ""}));
  EXPECT_EQ(detail::splitTopLevel("a,(b,c)),d,(e", true), Lines({"a", "(b,c)),d,(e"}));
  EXPECT_EQ(detail::splitArgumentList(" a, ,\"b,c\",,"), Lines({"a", "\"b,c\""}));
  EXPECT_EQ(detail::unquote("'x'"), "x");
  EXPECT_EQ(detail::unquote("\"x'"), "\"x'");
  EXPECT_EQ(detail::quoteIfNeeded(""), "\"\"");
  EXPECT_EQ(detail::quoteIfNeeded("a b\""), "\"a b\\\"\"");
  EXPECT_EQ(detail::quoteIfNeeded("^a\\.b"), "^a\\.b");
}

TEST(MitmModuleText, AddressesPortsAndCron) {
  const std::pair<const char*, std::optional<std::string>> ranges[] = {
      {"10.0.0.1", "10.0.0.1/32"},   {"10.0.0.0/8", "10.0.0.0/8"},       {"10.0.0.0/33", std::nullopt},
      {"10.0.0/8", std::nullopt},    {"2001:db8::/32", "2001:db8::/32"}, {"::1", "::1/128"},
      {"fe80::1%en0", std::nullopt}, {"1::2::3", std::nullopt},          {"::ffff:1.2.3.4/96", "::ffff:1.2.3.4/96"},
      {"10.0.0.1/", std::nullopt},   {"a.example", std::nullopt}};
  for (const auto& [text, expected] : ranges) EXPECT_EQ(detail::normalizeCidr(text), expected) << text;
  for (const char* ports : {"80", "80/443-445", "65535", "9-1"}) EXPECT_TRUE(detail::validPorts(ports)) << ports;
  for (const char* ports : {"65536", "", "80/", "1-2-3", "123456", "a"})
    EXPECT_FALSE(detail::validPorts(ports)) << ports;

  const auto cron = detail::parseCronPrefix("0 8 * * * https://s.example/t.js, tag=T");
  ASSERT_TRUE(cron);
  EXPECT_EQ(cron->expression, "0 8 * * *");
  EXPECT_EQ(cron->rest, "https://s.example/t.js, tag=T");
  EXPECT_EQ(detail::parseCronPrefix("0 0 8 * * * t.js")->expression, "0 0 8 * * *");
  EXPECT_FALSE(detail::parseCronPrefix("0 8 * * *"));  // no script after the fields
  EXPECT_FALSE(detail::parseCronPrefix("0 8 * * x! a.js"));
}

TEST(MitmModuleParser, HeadersArgumentsAndPlaceholders) {
  const std::string text =
      "#!name = First\r\n#!name=Second\r#!desc=a\\nb\n#!arguments=host:example.com,debug:false,:x\n"
      "#!select=mode,a,b,c\n#!select=lonely\n#!input=token\n"
      "[Argument]\nflag = switch, true, false, tag=Flag\nchoice = select\n; comment\n"
      "[MITM]\n#!system=ios\nhostname = {{{host}}}, {token}, {undeclared}\n";
  const MitmModuleContent content = parsed(text, std::vector<std::pair<std::string, std::string>>{{"token", "t"}});
  EXPECT_EQ(content.name, "First");
  EXPECT_EQ(content.description, "a\nb");
  EXPECT_EQ(content.system, "ios");
  EXPECT_EQ(content.hostnames.toVector(), Lines({"example.com", "t", "{undeclared}"}));
  const std::vector<MitmModuleArgument> expected = {
      {.name = "host", .defaultValue = "example.com"},
      {.name = "debug", .defaultValue = "false", .type = MitmModuleArgumentType::toggle},
      {.name = "mode", .defaultValue = "a", .type = MitmModuleArgumentType::select, .options = {"a", "b", "c"}},
      {.name = "token"},
      {.name = "flag", .defaultValue = "true", .type = MitmModuleArgumentType::toggle, .title = "Flag"},
      {.name = "choice", .type = MitmModuleArgumentType::select},
  };
  EXPECT_EQ(content.arguments.toVector(), expected);
}

TEST(MitmModuleParser, SectionsHostnamesAndLooseLines) {
  const std::string text =
      "hostname = top.example\nsomething unknown\n"
      "[General]\nloglevel = info\n[url REWRITE]\n^a reject\n[MITM]\nhostname = %INSERT% a.example, b.example\n"
      "hostname = %APPEND% , c.example,\nh2 = true\n";
  const MitmModuleContent content = parsed(text);
  EXPECT_EQ(content.hostnames.toVector(), Lines({"top.example", "c.example"}));
  EXPECT_EQ(content.insertedHostnames.toVector(), Lines({"a.example", "b.example"}));
  EXPECT_EQ(content.urlRewrites.toVector(), Lines({"^a reject"}));
  EXPECT_EQ(content.skips.toVector(),
            (std::vector<MitmModuleSkip>{{"General", "loglevel = info", MitmModuleSkipReason::section},
                                         {"MITM", "h2 = true", MitmModuleSkipReason::setting}}));
  // A text with a section line is read line by line even when it is YAML with an "http" key.
  const std::string yaml = "http:\n  mitm:\n    [a.example]\n";
  EXPECT_NO_THROW(loadPlainYaml(yaml));
  EXPECT_FALSE(detectStructuredModule(yaml));
  EXPECT_TRUE(parsed("name: x\ndesc: y\n").isEmpty());
}

TEST(MitmModuleParser, Rules) {
  const Field rules = &MitmModuleContent::rules;
  using R = MitmModuleSkipReason;
  expectLines({
      {"suffix", "Rule", "DOMAIN-SUFFIX,example.com,REJECT", rules, {"DOMAIN-SUFFIX,example.com,REJECT"}},
      {"lower case", "Rule", "domain-suffix,example.com,reject", rules, {"DOMAIN-SUFFIX,example.com,REJECT"}},
      {"proxy policy", "Rule", "DOMAIN-SUFFIX,example.com,PROXY", rules, {}, R::policy},
      {"no policy", "Rule", "DOMAIN-SUFFIX,example.com", rules, {}, R::policy},
      {"geoip", "Rule", "GEOIP,CN,DIRECT", rules, {}, R::rule},
      {"policy before type", "Rule", "GEOIP,CN,PROXY", rules, {}, R::policy},
      {"blank in a domain", "Rule", "DOMAIN,a b.example,DIRECT", rules, {}, R::rule},
      {"cidr",
       "Rule",
       "IP-CIDR,10.0.0.1,REJECT-DROP,no-resolve",
       rules,
       {"IP-CIDR,10.0.0.1/32,REJECT-DROP,no-resolve"}},
      {"prefix too long", "Rule", "IP-CIDR,10.0.0.0/33,REJECT", rules, {}, R::rule},
      {"source ip", "Rule", "SRC-IP,192.168.1.0/24,DIRECT,no-resolve", rules, {"SRC-IP-CIDR,192.168.1.0/24,DIRECT"}},
      {"ipv6", "Rule", "IP-CIDR6,2001:db8::/32,REJECT", rules, {"IP-CIDR6,2001:db8::/32,REJECT"}},
      {"tiny gif", "Rule", "DOMAIN,a.example,REJECT-TINYGIF", rules, {"DOMAIN,a.example,REJECT"}},
      {"ports", "Rule", "DST-PORT,80/443-445,REJECT", rules, {"DST-PORT,80/443-445,REJECT"}},
      {"port too high", "Rule", "DST-PORT,65536,REJECT", rules, {}, R::rule},
      {"process", "Rule", "PROCESS-NAME,Telegram,DIRECT", rules, {"PROCESS-NAME,Telegram,DIRECT"}},
      {"and with quic",
       "Rule",
       "AND,((DOMAIN,a.example),(PROTOCOL,QUIC)),REJECT",
       rules,
       {"AND,((DOMAIN,a.example),(NETWORK,UDP)),REJECT"}},
      {"protocol alone", "Rule", "PROTOCOL,UDP,REJECT", rules, {}, R::rule},
      {"not of two", "Rule", "NOT,((DOMAIN,a.example),(DOMAIN,b.example)),REJECT", rules, {}, R::rule},
      {"nested",
       "Rule",
       "OR,((AND,((DOMAIN,a),(DST-PORT,443))),(DOMAIN,b)),REJECT",
       rules,
       {"OR,((AND,((DOMAIN,a),(DST-PORT,443))),(DOMAIN,b)),REJECT"}},
      {"unbalanced: no third field", "Rule", "AND,((DOMAIN,a),REJECT", rules, {}, R::policy},
      {"url regex",
       "Rule",
       "URL-REGEX,^https://ad\\.example,REJECT-IMG",
       &MitmModuleContent::urlRewrites,
       {"^https://ad\\.example reject-img"}},
      {"url regex direct", "Rule", "URL-REGEX,^https://ad\\.example,DIRECT", rules, {}, R::policy},
      {"filter line", "", "host-suffix, example.com, reject", rules, {"DOMAIN-SUFFIX,example.com,REJECT"}},
      {"filter kind", "", "user-agent, x*, reject", rules, {}, R::rule},
      {"filter policy", "", "host, a.example, proxy", rules, {}, R::policy},
  });
  // A filter line's skip shows it as written.
  EXPECT_EQ(parsed("host, a.example, proxy").skips.front(),
            (MitmModuleSkip{"filter_local", "host, a.example, proxy", MitmModuleSkipReason::policy}));
  // Nesting past the limit is refused, not followed.
  std::string deep = "DOMAIN,a";
  for (int i = 0; i < 2000; ++i) deep = "AND,((" + deep + "))";
  EXPECT_EQ(reasonsOf(parsed("[Rule]\n" + deep + ",REJECT")), std::vector{MitmModuleSkipReason::rule});
}

TEST(MitmModuleParser, Rewrites) {
  const Field url = &MitmModuleContent::urlRewrites;
  const Field header = &MitmModuleContent::headerRewrites;
  const Field body = &MitmModuleContent::bodyRewrites;
  const Field local = &MitmModuleContent::mapLocals;
  using R = MitmModuleSkipReason;
  expectLines({
      {"dash reject", "Rewrite", "^https://a\\.example/x - reject", url, {"^https://a\\.example/x reject"}},
      {"tiny gif", "Rewrite", "^https://a\\.example/x _ reject-tinygif", url, {"^https://a\\.example/x reject-img"}},
      {"302 first",
       "Rewrite",
       "^https://a\\.example/(.*) 302 https://b.example/$1",
       url,
       {"^https://a\\.example/(.*) https://b.example/$1 302"}},
      {"307 last",
       "Rewrite",
       "^https://a\\.example/(.*) https://b.example/$1 307",
       url,
       {"^https://a\\.example/(.*) https://b.example/$1 307"}},
      {"url kept", "Rewrite", "^https://a\\.example/x url reject", url, {"^https://a\\.example/x url reject"}},
      {"two tokens", "Rewrite", "^a b", url, {"^a b"}},
      {"two tokens with a dash", "Rewrite", "^a response-x", url, {}, R::unreadable},
      {"one token", "Rewrite", "^a", url, {}, R::unreadable},
      {"unclosed quote", "Rewrite", "^a \"b", url, {}, R::unreadable},
      {"header del",
       "Rewrite",
       "^https://a\\.example/ response-header-del Set-Cookie",
       header,
       {"http-response ^https://a\\.example/ header-del Set-Cookie"}},
      {"header add",
       "Rewrite",
       "^https://a\\.example/ header-add X-A b",
       header,
       {"http-request ^https://a\\.example/ header-add X-A b"}},
      {"body regex", "Rewrite", "^a response-body-replace-regex x y", body, {"http-response ^a x y"}},
      {"json body", "Rewrite", "^a response-body-json-del a", body, {}, R::jsonBody},
      {"conditional", "Rewrite", "request if x ^a reject", url, {}, R::conditional},
      {"mock",
       "Rewrite",
       "^https://a\\.example/ mock-response-body data-type=json data=\"{}\" status-code=200",
       local,
       {"^https://a\\.example/ data-type=\"text\" data=\"{}\" status-code=\"200\" "
        "header=\"Content-Type:application/json\""}},
      {"mock gif",
       "Rewrite",
       "^a mock-response-body data-type=tiny-gif status-code=204",
       local,
       {"^a data-type=\"tiny-gif\" status-code=\"204\""}},
      {"mock file",
       "Rewrite",
       "^a mock-response-body data-path=a.json",
       local,
       {"^a data-type=\"file\" data=\"AJ.json\" header=\"Content-Type:text/plain; charset=utf-8\""}},
      {"map local",
       "Map Local",
       "^a data-type=text data='say \"hi\"' status-code=200",
       local,
       {"^a data-type=\"text\" data=\"say \\\"hi\\\"\" status-code=\"200\""}},
      {"map local setting without =", "Map Local", "^a data-type=text broken", local, {}, R::unreadable},
      {"map local attached",
       "Map Local",
       "^a data-type=file data=a.json",
       local,
       {"^a data-type=\"file\" data=\"AJ.json\""}},
      {"map local not attached", "Map Local", "^a data-type=file data=b.json", local, {}, R::relativeData},
      {"map local not downloaded", "Map Local", "^a data=https://d.example/x.json", local, {}, R::notDownloaded},
      {"jq body", "Body Rewrite", "http-response-jq ^a '.x'", body, {}, R::jq},
      {"body kept", "Body Rewrite", "http-response ^a x y", body, {"http-response ^a x y"}},
      {"qx body",
       "",
       "^https://a\\.example/ url request-body abc request-body xyz",
       body,
       {"http-request ^https://a\\.example/ abc xyz"}},
      {"qx raw header", "", "^a url response-header x", header, {}, R::rawHeader},
      {"qx jq", "", "^a url jsonjq-response-body x", body, {}, R::jq},
      {"qx 302",
       "",
       "^https://a\\.example/ url 302 https://b.example/",
       url,
       {"^https://a\\.example/ https://b.example/ 302"}},
      {"qx 302 with more", "", "^a url 302 https://b.example/ more", url, {}, R::unreadable},
      {"qx reject", "", "^a url reject-dict", url, {"^a reject-dict"}},
      {"qx echo",
       "",
       "^a url echo-response text/html\\r\\nX-A: 1\\r\\nbad echo-response page.html",
       local,
       {"^a data-type=\"file\" data=\"P.html\" header=\"Content-Type:text/html|X-A:1\""}},
      {"qx url and header", "", "^a url-and-header b c", url, {}, R::conditional},
      {"qx in its section", "rewrite_local", "^a url reject", url, {"^a reject"}},
      {"qx section unknown line", "rewrite_local", "garbage", url, {}, R::unreadable},
  });
  const MitmModuleContent remote = parsed("[Map Local]\n^a data=https://d.example/x.json\n");
  EXPECT_EQ(remote.remoteUrls.toVector(), Lines({"https://d.example/x.json"}));
}

TEST(MitmModuleParser, Scripts) {
  const Field scripts = &MitmModuleContent::scripts;
  using R = MitmModuleSkipReason;
  expectLines({
      {"surge",
       "Script",
       "Block ads = "
       "type=http-response,pattern=^https://a\\.example/,requires-body=1,script-path=https://s.example/x.js,tag=T",
       scripts,
       {"Block ads = type=http-response,pattern=^https://a\\.example/,script-path=X.js,requires-body=1"}},
      {"loon",
       "Script",
       "http-response ^https://a\\.example/ script-path=https://s.example/x.js, requires-body=true, tag=Y",
       scripts,
       {"Y = type=http-response,pattern=^https://a\\.example/,script-path=X.js,requires-body=true"}},
      {"not stored", "Script", "http-request ^a script-path=https://s.example/x.js?v=1", scripts, {}, R::notDownloaded},
      {"cron",
       "Script",
       "cron 0 8 * * * script-path=https://s.example/c.js",
       scripts,
       {"c.js = type=cron,cronexp=\"0 8 * * *\",script-path=C.js"}},
      {"quoted cron",
       "Script",
       "cron \"0 8 * * *\" script-path=https://s.example/c.js",
       scripts,
       {"c.js = type=cron,cronexp=\"0 8 * * *\",script-path=C.js"}},
      {"network changed",
       "Script",
       "network-changed script-path=https://s.example/n.js",
       scripts,
       {"n.js = type=event,event-name=network-changed,script-path=N.js"}},
      {"unsupported event", "Script", "event sleep script-path=https://s.example/n.js", scripts, {}, R::event},
      {"dns", "Script", "dns x script-path=https://s.example/n.js", scripts, {}, R::scriptType},
      {"turned off",
       "Script",
       "x = type=generic,script-path=https://s.example/x.js,enable=false",
       scripts,
       {},
       R::disabled},
      {"loon call",
       "Script",
       "x = type=generic,script-path=https://s.example/x.js then  script (",
       scripts,
       {},
       R::conditional},
      {"conditional", "Script", "request if x script-path=y", scripts, {}, R::conditional},
      {"unreadable", "Script", "what is this", scripts, {}, R::unreadable},
      {"task",
       "",
       "0 8 * * * https://s.example/t.js, tag=T, enabled=true",
       scripts,
       {"T = type=cron,cronexp=\"0 8 * * *\",script-path=T.js,timeout=120"}},
      {"six fields",
       "",
       "0 0 8 * * * https://s.example/t.js, tag=S",
       scripts,
       {"S = type=cron,cronexp=\"0 0 8 * * *\",script-path=T.js,timeout=120"}},
      {"network task",
       "",
       "event-network https://s.example/n.js, tag=N",
       scripts,
       {"N = type=event,event-name=network-changed,script-path=N.js,timeout=120"}},
      {"other event task", "", "event-interaction https://s.example/n.js, tag=I", scripts, {}, R::scriptType},
      {"task turned off", "", "0 8 * * * https://s.example/t.js, tag=T, enabled=false", scripts, {}, R::disabled},
      {"qx script",
       "",
       "^https://a\\.example/ url script-response-body https://s.example/x.js",
       scripts,
       {"x.js = type=http-response,pattern=^https://a\\.example/,requires-body=true,script-path=X.js"}},
  });
  // A script whose file is not stored yet keeps its declaration and its URL.
  const MitmModuleContent pending =
      parsed("[Script]\nx = type=http-request,pattern=^a,script-path=https://s.example/y.js\n");
  EXPECT_EQ(pending.scriptLines.size(), 1u);
  EXPECT_EQ(pending.remoteUrls.toVector(), Lines({"https://s.example/y.js"}));
  EXPECT_EQ(reasonsOf(pending), std::vector{MitmModuleSkipReason::notDownloaded});
}

TEST(MitmModuleParser, LoonArgumentLists) {
  const std::string head = "[Argument]\na = switch,true,false\nb = input,\"5\",type=number\nc = input,x\n[Script]\n";
  const MitmModuleContent json =
      parsed(head + "http-request ^a script-path=https://s.example/x.js, argument=[{a},{b},{c},{d}]\n");
  EXPECT_EQ(
      json.scripts.toVector(),
      Lines(
          {R"(x.js = type=http-request,pattern=^a,script-path=X.js,argument-json="{\"a\":true,\"b\":5,\"c\":\"x\",\"d\":null}")"}));
  EXPECT_EQ(json.scriptLines.size(), 1u);
  const MitmModuleContent plain =
      parsed(head + "http-request ^a script-path=https://s.example/x.js, argument=[{a}, x]\n",
             std::vector<std::pair<std::string, std::string>>{{"a", "false"}});
  EXPECT_EQ(plain.scripts.toVector(),
            Lines({R"(x.js = type=http-request,pattern=^a,script-path=X.js,argument="[false, x]")"}));
}

TEST(MitmModuleParser, StructuredOverrides) {
  const std::string text = R"(name: Over
arguments:
  host: {default: a.example}
  flag: {type: switch}
  word: {type: select, options: [abc, {value: def}, null]}
  count: {value-type: integer, default: 5}
  level: {type: select, options: [1, 2]}
script-providers:
  s: {url: "https://s.example/x.js"}
  bare: {}
http:
  mitm: ["*.example.com:*", "a.example, b.example", "${args.host}"]
  url-rewrite: ["^https://a\\.example/(.*) https://b.example/$1 transparent", "^a b c 302", "^a reject-200"]
  header-rewrite: ["^a request-add X y", "^a response-del X\n"]
  body-rewrite: ["^a response-replace-regex x y", "^a request-jq .x", "^a response-json-add a", "^a nope"]
  mock: [{match: "^m", text: "two\nlines", status-code: 201, headers: {X-A: "${args.flag|json}"}}, "bad"]
  script:
    - {name: s, type: response, match: "^a", require-body: true, argument: "${args.word|json}&${args.count|json}"}
    - {name: bare, type: request}
    - {name: s, type: dns}
  foo: [x]
cron:
  script:
    - {name: s, cron: "0 8 * * *"}
    - {name: s, cron: "0 9 * * *", timeout: 5}
  other: 1
rules:
  - DOMAIN-SUFFIX,${args.host},REJECT
  - GEOIP,${args.host},REJECT
  - DOMAIN,$${args.host},REJECT
  - DOMAIN,${args.none},REJECT
tiles: []
)";
  const MitmModuleContent content = parsed(text, std::vector<std::pair<std::string, std::string>>{{"flag", "true"}});
  EXPECT_EQ(content.name, "Over");
  EXPECT_EQ(content.hostnames.toVector(), Lines({"*.example.com", "a.example, b.example", "a.example"}));
  EXPECT_EQ(content.urlRewrites.toVector(),
            Lines({"^https://a\\.example/(.*) https://b.example/$1 header", "^a reject-200"}));
  EXPECT_EQ(content.headerRewrites.toVector(), Lines({"http-request ^a header-add X y"}));
  EXPECT_EQ(content.bodyRewrites.toVector(), Lines({"http-response ^a x y"}));
  EXPECT_EQ(content.mapLocals.toVector(),
            Lines({"^m data-type=\"base64\" data=\"dHdvCmxpbmVz\" status-code=\"201\" header=\"X-A:true\""}));
  EXPECT_EQ(content.scripts.toVector(),
            Lines({"s = type=http-response,pattern=^a,script-path=X.js,requires-body=true,argument=\"\\\"abc\\\"&5\"",
                   "s = type=cron,cronexp=\"0 8 * * *\",script-path=X.js",
                   "s = type=cron,cronexp=\"0 9 * * *\",script-path=X.js,timeout=5"}));
  EXPECT_EQ(content.scriptLines.size(), 4u);
  EXPECT_EQ(content.rules.toVector(),
            Lines({"DOMAIN-SUFFIX,a.example,REJECT", "DOMAIN,${args.host},REJECT", "DOMAIN,${args.none},REJECT"}));
  using R = MitmModuleSkipReason;
  const std::vector<MitmModuleSkip> skips = {
      {"url-rewrite", "^a b c 302", R::unreadable},
      {"header-rewrite", "^a response-del X\n", R::unreadable},
      {"body-rewrite", "^a request-jq .x", R::jq},
      {"body-rewrite", "^a response-json-add a", R::jsonBody},
      {"body-rewrite", "^a nope", R::unreadable},
      {"mock", "bad", R::unreadable},
      {"script", R"({"name":"bare","type":"request"})", R::relativeData},
      {"script", R"({"name":"s","type":"dns"})", R::scriptType},
      {"http", "foo", R::setting},
      {"cron", "other", R::setting},
      {"rules", "GEOIP,${args.host},REJECT", R::rule},
      {"tiles", "tiles", R::section},
  };
  EXPECT_EQ(content.skips.toVector(), skips);
  const std::vector<MitmModuleArgument> arguments = {
      {.name = "host", .defaultValue = "a.example"},
      {.name = "flag", .defaultValue = "false", .type = MitmModuleArgumentType::toggle},
      {.name = "word", .defaultValue = "abc", .type = MitmModuleArgumentType::select, .options = {"abc", "def"}},
      {.name = "count", .defaultValue = "5", .numeric = true},
      {.name = "level",
       .defaultValue = "1",
       .type = MitmModuleArgumentType::select,
       .options = {"1", "2"},
       .numeric = true},
  };
  EXPECT_EQ(content.arguments.toVector(), arguments);

  EXPECT_EQ(reasonsOf(parsed("http:\n  mitm: a.example\n")), std::vector{R::setting});
}

TEST(MitmModuleParser, YamlMergesAndAliasBudget) {
  const Json merged = loadPlainYaml("base: &b {x: 1, y: 2}\nother: {z: 0}\nm:\n  <<: [*b, {x: 9, w: 3}, 7]\n  y: 5\n");
  EXPECT_EQ(merged["m"].dump(), R"({"y":5,"x":1,"w":3})");
  // Aliases that would expand past the budget send the text to the line form, which reads nothing.
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char name = 'b'; name <= 'k'; ++name) {
    const char previous = static_cast<char>(name - 1);
    bomb += std::string(1, name) + ": &" + name + " [";
    for (int i = 0; i < 10; ++i) bomb += std::string(i ? ", *" : "*") + previous;
    bomb += "]\n";
  }
  bomb += "rules: [*k]\n";
  EXPECT_FALSE(detectStructuredModule(bomb));
  EXPECT_TRUE(parsed(bomb).isEmpty());
  // The budget counts what aliases copy, not how many nodes: a large scalar aliased a
  // thousand times is refused as well, at its line.
  for (const auto& b : {korvel::testing::largeScalarBomb(), korvel::testing::chainedMappingBomb()}) {
    SCOPED_TRACE(b.name);
    const std::string module = b.text + "rules: []\n";
    try {
      (void)loadPlainYaml(module);
      ADD_FAILURE() << "read";
    } catch (const models::YamlLimitError& e) {
      EXPECT_EQ(e.line(), b.line);
    }
    EXPECT_FALSE(detectStructuredModule(module));
  }
}

}  // namespace
}  // namespace korvel::common
