#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "korvel_app/common/yaml_writer.h"
#include "korvel_app/models/yaml_read.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::common {
namespace {

namespace fs = std::filesystem;

Json map1(const std::string& key, Json value) {
  Json out = Json::object();
  out[key] = std::move(value);
  return out;
}

struct ByteFormCase {
  const char* name;
  Json value;
  std::string expected;
  // Read back to the same value by readYaml and by PyYAML. Neither holds for bytes that are
  // no UTF-8, binary values and not-a-number.
  bool cppReadsBack = true;
  bool pythonReadsBack = true;
};
void PrintTo(const ByteFormCase& c, std::ostream* os) { *os << c.name; }

// Keys past 1,024 written bytes: readers refuse them in the implicit "key: value" form.
const std::string kLongKey(1500, 'k');
const std::string kLongDashKey = "-" + std::string(1022, 'd');  // 1,025 bytes once quoted
std::string longCjkKey() {
  std::string key;
  for (int i = 0; i < 400; ++i) key += "中";  // 400 characters, 1,200 bytes
  return key;
}

const std::vector<ByteFormCase>& byteFormCases() {
  static const std::vector<ByteFormCase> cases = {
      // Top level.
      {"EmptyMap", Json::object(), "{}\n"},
      {"EmptyList", Json::array(), "[]\n"},
      {"TopText", "abc", "\"abc\"\n"},
      {"TopNull", nullptr, "null\n"},
      {"TopLiteral", "one\ntwo\n", "|\n  one\n  two\n"},
      // Keys.
      {"PlainKey", map1("port", 7890), "port: 7890\n"},
      {"BooleanWordKey", map1("yes", 1), "\"yes\": 1\n"},
      {"OnKey", map1("ON", 1), "\"ON\": 1\n"},
      {"NumericTextKey", map1("8080", 1), "\"8080\": 1\n"},
      {"SignedDotDigitKey", map1("-.5x", 1), "\"-.5x\": 1\n"},
      {"InfinityKey", map1("+.Inf", 1), "\"+.Inf\": 1\n"},
      {"NanKey", map1(".NaN", 1), "\".NaN\": 1\n"},
      {"DotWordKey", map1(".x", 1), ".x: 1\n"},
      {"TildeKey", map1("~", 1), "\"~\": 1\n"},
      {"EqualsKey", map1("=", 1), "\"=\": 1\n"},
      {"MergeKey", map1("<<", "x"), "\"<<\": \"x\"\n"},
      {"EmptyKey", map1("", 1), "\"\": 1\n"},
      {"DashKey", map1("-a", 1), "\"-a\": 1\n"},
      {"IndicatorKey", map1("*a", 1), "\"*a\": 1\n"},
      {"ColonBlankKey", map1("a: b", 1), "\"a: b\": 1\n"},
      {"ColonKey", map1("http://a", 1), "http://a: 1\n"},
      {"TrailingColonKey", map1("a:", 1), "\"a:\": 1\n"},
      {"BlankHashKey", map1("a #b", 1), "\"a #b\": 1\n"},
      {"HashKey", map1("a#b", 1), "a#b: 1\n"},
      {"InnerBlankKey", map1("a b", 1), "a b: 1\n"},
      {"LeadingBlankKey", map1(" a", 1), "\" a\": 1\n"},
      {"TrailingNoBreakSpaceKey", map1("a\u00a0", 1), "\"a\u00a0\": 1\n"},
      {"TabKey", map1("a\tb", 1), "\"a\\tb\": 1\n"},
      {"EscapedKey", map1("a\u2028b", 1), "\"a\\Lb\": 1\n"},
      {"NonAsciiKey", map1("日本", 1), "日本: 1\n"},
      {"LongestImplicitKey", map1(std::string(1024, 'k'), 1), std::string(1024, 'k') + ": 1\n"},
      {"LongKey", map1(kLongKey, "x"), "? " + kLongKey + "\n: \"x\"\n"},
      {"LongQuotedKey", map1(kLongDashKey, 1), "? \"" + kLongDashKey + "\"\n: 1\n"},
      {"LongMultiByteKey", map1(longCjkKey(), 1), "? " + longCjkKey() + "\n: 1\n"},
      {"LongKeysNested", Json{{"hosts", Json{{kLongKey, Json{"a", "b"}}, {"z", 1}}}, {"l", Json::array({map1(kLongKey, Json{{"m", 1}}), 2})}},
       "hosts:\n  ? " + kLongKey + "\n  :\n    - \"a\"\n    - \"b\"\n  z: 1\nl:\n  - ? " + kLongKey +
           "\n    :\n      m: 1\n  - 2\n"},
      // Text values.
      {"TrueText", map1("a", "true"), "a: \"true\"\n"},
      {"TrueBoolean", map1("a", true), "a: true\n"},
      {"LiteralClip", map1("a", "l1\nl2\n"), "a: |\n  l1\n  l2\n"},
      {"LiteralStrip", map1("a", "l1\nl2"), "a: |-\n  l1\n  l2\n"},
      {"LiteralEmptyLine", map1("a", "l1\n\n  l3"), "a: |-\n  l1\n\n    l3\n"},
      {"LiteralBlankLine", map1("a", "l1\n \nl3"), "a: |-\n  l1\n   \n  l3\n"},
      {"LeadingLineFeed", map1("a", "\nx"), "a: \"\\nx\"\n"},
      {"TwoFinalLineFeeds", map1("a", "x\n\n"), "a: \"x\\n\\n\"\n"},
      {"LeadingBlank", map1("a", " x\ny"), "a: \" x\\ny\"\n"},
      {"LeadingTab", map1("a", "\tx\ny"), "a: \"\\tx\\ny\"\n"},
      {"CarriageReturn", map1("a", "x\r\ny"), "a: \"x\\r\\ny\"\n"},
      {"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\"\n"},
      {"NamedEscapes", std::string("\0\a\b\v\f\x1b", 6), "\"\\0\\a\\b\\v\\f\\e\"\n"},
      {"HexEscapes", "\x01\x1f\x7f\u009f", "\"\\x01\\x1f\\x7f\\x9f\"\n"},
      {"LineSeparators", "\u0085\u2028\u2029", "\"\\N\\L\\P\"\n"},
      {"UnicodeEscapes", "\ufeff\ufffe\uffff", "\"\\ufeff\\ufffe\\uffff\"\n"},
      {"UnescapedUnicode", "é\u00a0日本😀\ufffd", "\"é\u00a0日本😀\ufffd\"\n"},
      {"InvalidByte", "a\xff" "b", "\"a\ufffdb\"\n", false, false},
      {"EncodedSurrogate", "\xed\xa0\x80", "\"\ufffd\ufffd\ufffd\"\n", false, false},
      {"TruncatedSequence", "\xe6\x97", "\"\ufffd\"\n", false, false},
      {"InvalidInLiteral", "a\nb\xc0", "\"a\\nb\ufffd\"\n", false, false},
      // Numbers.
      {"Integer", Json(-5), "-5\n"},
      {"LargestUnsigned", Json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615\n"},
      {"SmallestSigned", Json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808\n"},
      {"IntegralReal", Json(1.0), "1.0\n"},
      {"NegativeZero", Json(-0.0), "-0.0\n"},
      {"Fraction", Json(0.1), "0.1\n"},
      {"LongFraction", Json(123456789.125), "123456789.125\n"},
      {"BelowExponent", Json(1e20), "100000000000000000000.0\n"},
      // PyYAML reads exponent numbers without a dot as texts, and its infinities have no
      // JSON form.
      {"LargeExponent", Json(1e21), "1e+21\n", true, false},
      {"LargestReal", Json(1.7976931348623157e308), "1.7976931348623157e+308\n"},
      {"SmallestFixed", Json(1e-6), "0.000001\n"},
      {"SmallExponent", Json(1e-7), "1e-7\n", true, false},
      {"SmallFractionExponent", Json(-1.5e-7), "-1.5e-7\n"},
      {"NotANumber", Json(std::nan("")), ".nan\n", false, false},
      {"Infinity", Json(std::numeric_limits<double>::infinity()), ".inf\n", true, false},
      {"NegativeInfinity", Json(-std::numeric_limits<double>::infinity()), "-.inf\n", true, false},
      // Nesting.
      {"ListOfMaps", Json::parse(R"([{"name": "a", "type": "ss", "port": 1}, {"name": "b"}])"),
       "- name: \"a\"\n  type: \"ss\"\n  port: 1\n- name: \"b\"\n"},
      {"Nested", Json::parse(R"({"a": {"b": [1, [2, 3], {}, []], "c": {}}, "d": []})"),
       "a:\n  b:\n    - 1\n    - - 2\n      - 3\n    - {}\n    - []\n  c: {}\nd: []\n"},
      {"ListOfLists", Json::parse(R"([[["x"]], [{"k": [1]}]])"), "- - - \"x\"\n- - k:\n      - 1\n"},
      {"LiteralInList", Json::parse(R"(["x\ny", {"k": "x\ny\n"}])"), "- |-\n  x\n  y\n- k: |\n    x\n    y\n"},
      {"Binary", Json::binary({1, 255}), "- 1\n- 255\n", false, false},
      {"EmptyBinary", map1("b", Json::binary({})), "b: []\n", false, false},
  };
  return cases;
}

class YamlByteForm : public ::testing::TestWithParam<ByteFormCase> {};

TEST_P(YamlByteForm, WritesTheExactText) {
  const ByteFormCase& c = GetParam();
  EXPECT_EQ(encodeYaml(c.value), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, YamlByteForm, ::testing::ValuesIn(byteFormCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The Python interpreter that the setup script gives its YAML module, else the one on the
// path; empty when neither can import the module.
QString pythonProgram() {
  for (QString program :
       {QStandardPaths::findExecutable("python3", {"/usr/bin"}), QStandardPaths::findExecutable("python3")}) {
    if (program.isEmpty()) continue;
    QProcess probe;
    probe.start(program, {"-c", "import yaml"});
    if (probe.waitForFinished(60'000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
      return program;
    }
  }
  return {};
}

// What PyYAML reads from the file, as JSON.
Json readWithPython(const QString& program, const fs::path& file) {
  static const char* const kScript =
      "import json, sys, yaml\n"
      "with open(sys.argv[1], encoding='utf-8') as f:\n"
      "    print(json.dumps(yaml.safe_load(f)))\n";
  QProcess process;
  process.start(program, {"-c", kScript, QString::fromStdString(file.string())});
  const bool finished = process.waitForFinished(60'000);
  const std::string output = process.readAllStandardOutput().toStdString();
  const std::string errors = process.readAllStandardError().toStdString();
  if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    ADD_FAILURE() << "python3 could not read " << file << ": " << errors;
    return nullptr;
  }
  return Json::parse(output);
}

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeBytes(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(YamlWriter, ReadersReadTheEdgeCasesBack) {
  for (const ByteFormCase& c : byteFormCases()) {
    if (c.cppReadsBack) {
      EXPECT_EQ(models::readYaml(encodeYaml(c.value)), c.value) << c.name;
    }
  }
  const QString python = pythonProgram();
  if (python.isEmpty()) GTEST_SKIP() << "no python3 with the yaml module (python3-yaml): PyYAML half skipped";
  Json document = Json::object();
  for (const ByteFormCase& c : byteFormCases()) {
    if (c.pythonReadsBack) document[c.name] = c.value;
  }
  korvel::testing::TempDir dir;
  const fs::path file = fs::path(dir.path().toStdString()) / "cases.yaml";
  writeBytes(file, encodeYaml(document));
  EXPECT_EQ(readWithPython(python, file), document);
}

// Each real profile, read by the application's reader, is written as its checked-in golden
// text, byte for byte and the same on every run; both readers read that text back to the
// same tree. KORVEL_WRITE_REFERENCES=1 rewrites the golden texts instead.
TEST(YamlWriter, WritesRealProfilesAsTheirGoldenText) {
  const fs::path fixtures = fs::path(KORVEL_FIXTURES_DIR) / "clash-configs";
  if (!fs::exists(fixtures)) GTEST_SKIP() << "no shared fixtures at " << fixtures;
  const fs::path goldenDir = fs::path(KORVEL_SOURCE_DIR) / "korvel_app/common/tests/data/yaml_writer";
  const bool rewrite = std::getenv("KORVEL_WRITE_REFERENCES") != nullptr;
  const QString python = pythonProgram();
  int written = 0;
  for (const auto& entry : fs::directory_iterator(fixtures)) {
    if (entry.path().extension() != ".yaml") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const Json tree = models::readYaml(fileBytes(entry.path()));
    const std::string text = encodeYaml(tree);
    EXPECT_EQ(encodeYaml(tree), text);
    const fs::path golden = goldenDir / entry.path().filename();
    if (rewrite) writeBytes(golden, text);
    ASSERT_TRUE(fs::exists(golden)) << golden;
    EXPECT_EQ(fileBytes(golden), text);
    EXPECT_EQ(models::readYaml(fileBytes(golden)), tree);
    if (!python.isEmpty()) {
      EXPECT_EQ(readWithPython(python, golden), tree);
    }
    ++written;
  }
  EXPECT_GT(written, 0);
  if (python.isEmpty()) GTEST_SKIP() << "no python3 with the yaml module (python3-yaml): the golden texts were not read by PyYAML";
}

}  // namespace
}  // namespace korvel::common
