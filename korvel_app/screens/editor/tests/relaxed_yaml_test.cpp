#include "korvel_app/screens/editor/relaxed_yaml.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <string>
#include <vector>

#include "korvel_app/models/yaml_read.h"

namespace screens_relaxed_yaml_test {

using namespace korvel::screens;
using korvel::Json;

struct RelaxCase {
  const char* name;
  EditorSchema schema;
  const char* input;
  const char* output;
  // What the output reads as, in JSON.
  const char* tree;
};

const std::vector<RelaxCase>& relaxCases() {
  static const std::vector<RelaxCase> cases{
      // The section header goes; the keys are written as the schema writes them.
      {"DnsHeader", EditorSchema::dns, "DNS\uFF1A\n  enable: true\n  Enhanced-Mode: fake-ip\n",
       "enable: true\nenhanced-mode: fake-ip\n", R"({"enable": true, "enhanced-mode": "fake-ip"})"},
      {"SnifferHeaderAndCase", EditorSchema::sniffer,
       "Sniffer:\n\u00A0\u00A0Enable: true\n  sniff:\n    http:\n      ports: 80, 8080\n",
       "enable: true\nsniff:\n  HTTP:\n    ports:\n      - 80\n      - 8080\n",
       R"({"enable": true, "sniff": {"HTTP": {"ports": [80, 8080]}}})"},
      // A group as it stands inside a configuration: the header and the first item's dash go.
      {"GroupFromAConfiguration", EditorSchema::proxyGroup,
       "proxy-groups:\n  - name: Auto\n    type: url-test\n    proxies:\n      - a\n      -b\n    interval: 300\n",
       "name: Auto\ntype: url-test\nproxies:\n  - a\n  - b\ninterval: 300\n",
       R"({"name": "Auto", "type": "url-test", "proxies": ["a", "b"], "interval": 300})"},
      // Full-width colons and commas, tabs and ideographic spaces as indentation, comments.
      {"LooseConfiguration", EditorSchema::config,
       "Mode\uFF1Arule\n# note\ndns:\n\tenable: true   # on\n\tnameserver: 1.1.1.1\uFF0C8.8.8.8\n"
       "tun:\n\u3000\u3000enable: false\n",
       "mode: rule\ndns:\n  enable: true   # on\n  nameserver:\n    - 1.1.1.1\n    - 8.8.8.8\ntun:\n  enable: false\n",
       R"({"mode": "rule", "dns": {"enable": true, "nameserver": ["1.1.1.1", "8.8.8.8"]},
           "tun": {"enable": false}})"},
      {"ValueListsAndFlowLists", EditorSchema::config,
       "lan-allowed-ips: 10.0.0.0/8, 192.168.0.0/16\nskip-auth-prefixes: [127.0.0.1/8]\n",
       "lan-allowed-ips:\n  - 10.0.0.0/8\n  - 192.168.0.0/16\nskip-auth-prefixes: [127.0.0.1/8]\n",
       R"({"lan-allowed-ips": ["10.0.0.0/8", "192.168.0.0/16"], "skip-auth-prefixes": ["127.0.0.1/8"]})"},
      // Items that would not read as written are quoted, inner quotes doubled.
      {"ItemsQuoted", EditorSchema::dns,
       "fake-ip-filter:\n  -*.lan\n  -it's: here\n  - 'a b'\n  -localhost:\n  - +.example.com # note\n",
       "fake-ip-filter:\n  - '*.lan'\n  - 'it''s: here'\n  - 'a b'\n  - 'localhost:'\n  - +.example.com\n",
       R"({"fake-ip-filter": ["*.lan", "it's: here", "a b", "localhost:", "+.example.com"]})"},
      // A key between two open mappings belongs to the outer one that it is not left of.
      {"KeyBetweenMappings", EditorSchema::config,
       "sniffer:\n  sniff:\n    tls:\n      ports: 443\n   override-destination: true\n",
       "sniffer:\n  sniff:\n    TLS:\n      ports:\n        - 443\n  override-destination: true\n",
       R"({"sniffer": {"sniff": {"TLS": {"ports": [443]}}, "override-destination": true}})"},
      // A key at the column of an open mapping's keys joins them, though a deeper one knows it too.
      {"KeyAtAMappingsColumn", EditorSchema::config,
       "sniffer:\n      enable: true\n  sniff:\n    TLS:\n      override-destination: true\n",
       "sniffer:\n  enable: true\n  sniff:\n    TLS:\n  override-destination: true\n",
       R"({"sniffer": {"enable": true, "sniff": {"TLS": null}, "override-destination": true}})"},
      // Keys the schema does not know are kept as written, under the free map's item.
      {"FreeKeys", EditorSchema::config,
       "hosts:\n  'example.com': 1.2.3.4\n  router.lan: 192.168.1.1\nproxy-providers:\n  P1:\n    Type: http\n"
       "    url: https://example.com/sub\n",
       "hosts:\n  'example.com': 1.2.3.4\n  router.lan: 192.168.1.1\nproxy-providers:\n  P1:\n    type: http\n"
       "    url: https://example.com/sub\n",
       R"({"hosts": {"example.com": "1.2.3.4", "router.lan": "192.168.1.1"},
           "proxy-providers": {"P1": {"type": "http", "url": "https://example.com/sub"}}})"},
      // Lines after a flow start or a block scalar keep their shape under the key.
      {"Continuations", EditorSchema::config,
       "secret: |\n    line1\n      line2\ndns:\n  nameserver: [\n        1.1.1.1,\n        8.8.8.8]\n",
       "secret: |\n  line1\n    line2\ndns:\n  nameserver: [\n    1.1.1.1,\n    8.8.8.8]\n",
       R"({"secret": "line1\n  line2\n", "dns": {"nameserver": ["1.1.1.1", "8.8.8.8"]}})"},
  };
  return cases;
}

class RelaxYamlTest : public ::testing::TestWithParam<RelaxCase> {};

TEST_P(RelaxYamlTest, WritesYamlThatReadsAsExpected) {
  const RelaxCase& c = GetParam();
  const std::optional<QString> relaxed = relaxYaml(QString::fromUtf8(c.input), c.schema);
  ASSERT_TRUE(relaxed);
  EXPECT_EQ(relaxed->toStdString(), c.output);
  EXPECT_EQ(korvel::models::readYaml(relaxed->toStdString()), Json::parse(c.tree));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RelaxYamlTest, ::testing::ValuesIn(relaxCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The same outputs read by a second YAML reader, where one is installed.
TEST(RelaxYamlSecondReaderTest, PythonReadsTheOutputsAlike) {
  const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
  if (python.isEmpty()) GTEST_SKIP() << "python3 is not installed";
  Json texts = Json::array();
  for (const RelaxCase& c : relaxCases()) texts.push_back(c.output);
  QProcess process;
  process.start(python, {QStringLiteral("-c"),
                         QStringLiteral("import json, sys\ntry:\n  import yaml\nexcept ImportError:\n  sys.exit(3)\n"
                                        "texts = json.load(sys.stdin)\n"
                                        "print(json.dumps([yaml.safe_load(t) for t in texts]))\n")});
  ASSERT_TRUE(process.waitForStarted(-1));
  process.write(QByteArray::fromStdString(texts.dump()));
  process.closeWriteChannel();
  ASSERT_TRUE(process.waitForFinished(-1));
  if (process.exitCode() == 3) GTEST_SKIP() << "python3 has no yaml module";
  ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  const Json trees = Json::parse(process.readAllStandardOutput().toStdString());
  ASSERT_EQ(trees.size(), relaxCases().size());
  for (std::size_t i = 0; i < trees.size(); ++i)
    EXPECT_EQ(trees[i], Json::parse(relaxCases()[i].tree)) << relaxCases()[i].name;
}

TEST(RelaxYamlTest, SchemasWithoutAMapRootAreNotRelaxed) {
  EXPECT_EQ(relaxYaml(QStringLiteral("- DOMAIN,a,DIRECT\n"), EditorSchema::rules), std::nullopt);
  EXPECT_EQ(relaxYaml(QStringLiteral("ss://x"), EditorSchema::shareLinks), std::nullopt);
}

// A parser that reads YAML into a map, counting its calls.
struct CountingParser {
  std::vector<QString>* calls;
  Json operator()(const QString& text) const {
    calls->push_back(text);
    Json value = korvel::models::readYaml(text.toStdString());
    if (!value.is_object()) throw korvel::models::YamlError("not a map");
    return value;
  }
};

std::string failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

TEST(CallWithRelaxedRetryTest, RetriesOnceWithTheRelaxedTextAndElseKeepsTheFirstError) {
  std::vector<QString> calls;
  const CountingParser parser{&calls};

  // Read at once: no rewrite.
  EXPECT_EQ(callWithRelaxedRetry(QStringLiteral("mode: rule"), EditorSchema::config, parser),
            Json::parse(R"({"mode": "rule"})"));
  EXPECT_EQ(calls.size(), 1u);

  // Refused, then read from the rewrite.
  calls.clear();
  EXPECT_EQ(callWithRelaxedRetry(QStringLiteral("Mode\uFF1Arule"), EditorSchema::config, parser),
            Json::parse(R"({"mode": "rule"})"));
  EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("Mode\uFF1Arule"), QStringLiteral("mode: rule\n")}));

  // The rewrite fails too: the first error, not the second.
  calls.clear();
  const QString broken = QStringLiteral("Mode\uFF1Arule\ndns: [a\n");
  const std::string first = failureOf([&] { parser(broken); });
  ASSERT_FALSE(first.empty());
  calls.clear();
  EXPECT_EQ(failureOf([&] { callWithRelaxedRetry(broken, EditorSchema::config, parser); }), first);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[1], broken);

  // A rewrite equal to the text, or a schema that cannot be relaxed: one call, the first error.
  for (const auto& [text, schema] : {std::pair{QStringLiteral("- a\n"), EditorSchema::config},
                                     std::pair{QStringLiteral("- a"), EditorSchema::rules}}) {
    calls.clear();
    EXPECT_EQ(failureOf([&] { callWithRelaxedRetry(text, schema, parser); }), "not a map");
    EXPECT_EQ(calls.size(), 1u) << text.toStdString();
  }
}

}  // namespace screens_relaxed_yaml_test
