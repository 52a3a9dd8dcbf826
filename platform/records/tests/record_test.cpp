#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "platform/base/redact.h"
#include "platform/records/record.h"

namespace korvel::records {
namespace {

KORVEL_ENUM(Shade, light, dark, default_)

struct Inner {
  std::int64_t n = 0;
  KORVEL_RECORD(Inner, n)
};
KORVEL_RECORD_IMPL(Inner)

struct Sample {
  std::string label;
  std::optional<std::string> note;
  Real ratio = 0;
  Shade shade = Shade::light;
  List<std::string> tags;
  Set<std::string> names;
  Map<std::string, std::int64_t> counts;
  std::optional<List<std::string>> maybeList;
  Inner inner;
  DateTime at;
  Secret<std::string> password;
  Constant<bool> neverSet;
  KORVEL_RECORD(Sample, label, note, ratio, shade, tags, names, counts, maybeList, inner, at, password, neverSet)
};
KORVEL_RECORD_IMPL(Sample)

struct Nothing {
  KORVEL_RECORD(Nothing)
};
KORVEL_RECORD_IMPL(Nothing)

template <class T>
struct Box {
  using RecordTypeArgs = TypeList<T>;
  T value{};
  KORVEL_TEMPLATE_RECORD(Box, value)
};

struct Grid {
  List<List<std::int64_t>> rows;
  KORVEL_RECORD(Grid, rows)
};
KORVEL_RECORD_IMPL(Grid)

struct Handler {
  Callback<void()> onPressed;
  KORVEL_RECORD(Handler, onPressed)
};
KORVEL_RECORD_IMPL(Handler)

Sample base() {
  return Sample{.label = "a",
                .tags = {"x", "y"},
                .names = {"p", "q"},
                .counts = {{"k1", 1}, {"k2", 2}},
                .at = DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'001, true)};
}

struct EqualityCase {
  const char* name;
  Sample a;
  Sample b;
  bool equal;
};

class RecordEquality : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(RecordEquality, AgreesWithHash) {
  const auto& c = GetParam();
  EXPECT_EQ(c.a == c.b, c.equal) << c.a << "\n" << c.b;
  if (c.equal) {
    EXPECT_EQ(std::hash<Sample>{}(c.a), std::hash<Sample>{}(c.b));
  }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordEquality,
    ::testing::Values(
        EqualityCase{"untouched copy", base(), base().with(&Sample::label, std::string("a")), true},
        EqualityCase{"list order matters", base(), base().with(&Sample::tags, List<std::string>{"y", "x"}), false},
        EqualityCase{"set order does not", base(), base().with(&Sample::names, Set<std::string>{"q", "p"}), true},
        EqualityCase{"map order does not", base(),
                     base().with(&Sample::counts, Map<std::string, std::int64_t>{{"k2", 2}, {"k1", 1}}), true},
        EqualityCase{"map value differs", base(),
                     base().with(&Sample::counts, Map<std::string, std::int64_t>{{"k2", 2}, {"k1", 3}}), false},
        EqualityCase{"absent is not empty", base(), base().with(&Sample::maybeList, List<std::string>{}), false},
        EqualityCase{"NaN equals NaN", base().with(&Sample::ratio, kNaN), base().with(&Sample::ratio, kNaN), true},
        EqualityCase{"zero equals negative zero", base().with(&Sample::ratio, 0.0), base().with(&Sample::ratio, -0.0),
                     true},
        EqualityCase{"same instant, UTC vs local", base(),
                     base().with(&Sample::at, base().at.toLocal()), false},
        EqualityCase{"nested record differs", base(), base().with(&Sample::inner, Inner{.n = 1}), false},
        EqualityCase{"secret differs", base(), base().with(&Sample::password, Secret<std::string>("pw")), false},
        EqualityCase{"enum differs", base(), base().with(&Sample::shade, Shade::dark), false}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (auto& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(RecordCopy, OptionalClearsRequiredKeeps) {
  auto r = base().with(&Sample::note, std::string("n"));
  EXPECT_EQ(r.note, "n");
  EXPECT_FALSE(r.with(&Sample::note, std::nullopt).note.has_value());
  // An absent value for a field that may not be absent counts as not given.
  EXPECT_EQ(r.with(&Sample::label, std::nullopt).label, "a");
  EXPECT_EQ(r.with(&Sample::label, std::optional<std::string>()).label, "a");
  EXPECT_EQ(r.with(&Sample::label, std::optional<std::string>("b")).label, "b");
  // Nested copier: only the inner record changes.
  auto nested = r.update(&Sample::inner, [](const Inner& in) { return in.with(&Inner::n, in.n + 5); });
  EXPECT_EQ(nested.inner.n, 5);
  EXPECT_EQ(nested.with(&Sample::inner, Inner{}), r);
}

TEST(RecordCopy, SharesCollectionsInsteadOfCopying) {
  auto r = base();
  auto c = r.with(&Sample::label, std::string("b"));
  EXPECT_TRUE(c.tags.sharesStorageWith(r.tags));
  EXPECT_EQ(&c.tags.items(), &r.tags.items());
}

TEST(RecordText, FieldsInOrderWithSecretsMasked) {
  Sample s = base().with(&Sample::password, Secret<std::string>("hunter2")).with(&Sample::ratio, 1.0);
  EXPECT_EQ(s.toString(),
            "Sample(label: a, note: null, ratio: 1.0, shade: Shade.light, tags: [x, y], names: {p, q}, "
            "counts: {k1: 1, k2: 2}, maybeList: null, inner: Inner(n: 0), at: 2023-11-14T22:13:20.000001Z, "
            "password: ***, neverSet: false)");
  EXPECT_EQ(textOf(0.5), "0.5");
  EXPECT_EQ(textOf(Shade::default_), "Shade.default");
  EXPECT_EQ((Box<List<std::string>>{.value = {"a", "b"}}).toString(), "Box<List<String>>(value: [a, b])");
}

struct Link {
  std::string url;
  std::optional<std::string> iconUrl;
  std::string title;
  KORVEL_RECORD(Link, url, iconUrl, title)
};
KORVEL_RECORD_IMPL(Link)

// Subscription addresses carry their token in the query or the user part: an address field
// shows neither; other text shows as it is.
TEST(RecordText, AddressFieldsShowNoTokenNorUser) {
  const Link link{.url = "https://user:pw@sub.example/api?token=canary1#frag",
                  .iconUrl = "http://icons.example/a.png?key=canary2",
                  .title = "https://kept.example/?q=1"};
  EXPECT_EQ(link.toString(),
            "Link(url: https://***@sub.example/api?***#frag, iconUrl: http://icons.example/a.png?***, "
            "title: https://kept.example/?q=1)");
  EXPECT_EQ((Link{.url = "not a url ?token=canary"}).toString(), "Link(url: not a url ?***, iconUrl: null, title: )");
  for (const char* key : {"url", "uri", "iconUrl", "geoXUrl", "davUri"}) EXPECT_TRUE(isUrlKey(key)) << key;
  for (const char* key : {"curl", "Url", "urls", "label"}) EXPECT_FALSE(isUrlKey(key)) << key;
}

struct Node {
  Map<std::string, AnyValue> definition;
  KORVEL_RECORD(Node, definition)
};
KORVEL_RECORD_IMPL(Node)

// Planted values in outside data must never reach a text form, however deep they sit.
TEST(RecordText, SecretsOfOutsideDataNeverPrint) {
  const Node node{.definition = {
                      {"name", AnyValue(Json("hk"))},
                      {"password", AnyValue(Json("canary-password"))},
                      {"uuid", AnyValue(Json("canary-uuid"))},
                      {"ws-opts", AnyValue(Json::parse(R"({"headers": {"Authorization": "canary-header"},
                                                        "path": "/x"})"))},
                      {"peers", AnyValue(Json::parse(R"([{"private-key": "canary-key", "pre_shared_key": "canary-psk"}])"))},
                  }};
  const std::string text = node.toString();
  EXPECT_EQ(text.find("canary"), std::string::npos) << text;
  EXPECT_NE(text.find("name: \"hk\""), std::string::npos) << text;
  EXPECT_NE(text.find("/x"), std::string::npos) << "only secrets are masked: " << text;
}

TEST(SecretKeys, AreToldByNameWhateverTheSpelling) {
  for (const char* key : {"password", "obfs-password", "Secret", "token", "authentication", "auth", "auth_str",
                          "auth_data", "private-key", "privateKey", "pre-shared-key", "psk", "uuid", "Authorization",
                          "key", "seed", "obfs"})
    EXPECT_TRUE(isSecretKey(key)) << key;
  for (const char* key : {"name", "server", "port", "type", "public-key", "author", "path", "sni", "keys", "obfs-mode"})
    EXPECT_FALSE(isSecretKey(key)) << key;
}

TEST(SecretKeys, ParserErrorsLoseTheInputTheyQuote) {
  EXPECT_EQ(withoutQuotedInput("[json.exception.parse_error.101] parse error at line 1, column 20: syntax error while "
                               "parsing value - invalid string: control character must be escaped; last read: "
                               "'\"canary'pass'; expected end of input"),
            "[json.exception.parse_error.101] parse error at line 1, column 20: syntax error while parsing value - "
            "invalid string: control character must be escaped; expected end of input");
  EXPECT_EQ(withoutQuotedInput("parse error; last read: 'canary"), "parse error");
  EXPECT_EQ(withoutQuotedInput("no quote here"), "no quote here");
}

TEST(RecordKinds, TypeArgumentsAndEmptyRecords) {
  Box<List<std::string>> a{.value = {"a"}};
  Box<List<std::string>> b{.value = std::vector<std::string>{"a"}};
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<decltype(a)>{}(a), std::hash<decltype(b)>{}(b));
  // The type argument is part of the kind.
  EXPECT_EQ(textOf(Box<List<std::int64_t>>{.value = {1}}), "Box<List<int>>(value: [1])");
  EXPECT_EQ(Nothing{}, Nothing{});
  EXPECT_EQ(std::hash<Nothing>{}(Nothing{}), std::hash<Nothing>{}(Nothing{}));
  EXPECT_EQ(Nothing{}.toString(), "Nothing()");
}

TEST(RecordKinds, ListsOfListsCompareAtEveryDepth) {
  Grid a{.rows = {List<std::int64_t>{1, 2}, List<std::int64_t>{3}}};
  Grid b{.rows = {List<std::int64_t>{1, 2}, List<std::int64_t>{3}}};
  Grid c{.rows = {List<std::int64_t>{2, 1}, List<std::int64_t>{3}}};
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<Grid>{}(a), std::hash<Grid>{}(b));
  EXPECT_NE(a, c);
}

TEST(RecordKinds, CallbacksCompareByIdentity) {
  Callback<void()> f = [] {};
  EXPECT_EQ(Handler{.onPressed = f}, Handler{.onPressed = f});
  EXPECT_NE(Handler{.onPressed = [] {}}, Handler{.onPressed = [] {}});
}

TEST(RecordKinds, WorkAsHashKeys) {
  std::unordered_set<Sample> set{base(), base().with(&Sample::counts, Map<std::string, std::int64_t>{{"k2", 2}, {"k1", 1}})};
  EXPECT_EQ(set.size(), 1u);
}

TEST(RealValues, FollowTheValueRuleLikeDoubles) {
  struct Case {
    double a;
    double b;
    bool equal;
  };
  for (const auto& c : {Case{0.0, -0.0, true}, Case{kNaN, kNaN, true}, Case{1.5, 1.5, true}, Case{1.5, 2.5, false},
                        Case{kNaN, 1.0, false}}) {
    EXPECT_EQ(Real(c.a) == Real(c.b), c.equal) << c.a << " " << c.b;
    EXPECT_EQ(valueEquals(c.a, c.b), c.equal) << c.a << " " << c.b;
    if (c.equal) {
      EXPECT_EQ(Real(c.a).contentHash(), Real(c.b).contentHash());
      EXPECT_EQ(hashOf(c.a), hashOf(c.b));
    }
  }
  EXPECT_TRUE(Real(1.5) == 1.5);
  EXPECT_TRUE(2 == Real(2.0));
  EXPECT_EQ(textOf(Real(1.0)), "1.0");
  EXPECT_EQ(textOf(std::optional<Real>(0.25)), "0.25");
}

// Field lists past the old limit of 128, and empty ones.
#define KORVEL_TEST_ONE(ctx, x) 1
constexpr int countArgs(auto... ones) { return (0 + ... + ones); }
static_assert(countArgs(KORVEL_PP_FOR_EACH(KORVEL_TEST_ONE, _)) == 0);
static_assert(countArgs(KORVEL_PP_FOR_EACH(KORVEL_TEST_ONE, _, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28, a29, a30, a31, a32, a33, a34, a35, a36, a37, a38, a39, a40, a41, a42, a43, a44, a45, a46, a47, a48, a49, a50, a51, a52, a53, a54, a55, a56, a57, a58, a59, a60, a61, a62, a63, a64, a65, a66, a67, a68, a69, a70, a71, a72, a73, a74, a75, a76, a77, a78, a79, a80, a81, a82, a83, a84, a85, a86, a87, a88, a89, a90, a91, a92, a93, a94, a95, a96, a97, a98, a99, a100, a101, a102, a103, a104, a105, a106, a107, a108, a109, a110, a111, a112, a113, a114, a115, a116, a117, a118, a119, a120, a121, a122, a123, a124, a125, a126, a127, a128, a129)) == 130);

TEST(Collections, LargeMapsAndSetsUseTheirIndex) {
  std::vector<std::pair<std::string, std::int64_t>> entries;
  for (int i = 0; i < 100; ++i) entries.emplace_back("k" + std::to_string(i), i);
  Map<std::string, std::int64_t> m(entries);
  std::reverse(entries.begin(), entries.end());
  Map<std::string, std::int64_t> reversed(entries);
  EXPECT_EQ(m, reversed);
  EXPECT_EQ(m.contentHash(), reversed.contentHash());
  ASSERT_NE(m.find("k42"), nullptr);
  EXPECT_EQ(*m.find("k42"), 42);
  EXPECT_EQ(m.find("nope"), nullptr);
  EXPECT_EQ(m.begin()->first, "k0");  // insertion order kept

  // A repeated key keeps its first place and takes the last value.
  Map<std::string, std::int64_t> dup{{"a", 1}, {"b", 2}, {"a", 3}};
  EXPECT_EQ(dup.size(), 2u);
  EXPECT_EQ(dup.begin()->second, 3);
  Set<std::string> s{"b", "a", "b"};
  EXPECT_EQ(s.items(), (std::vector<std::string>{"b", "a"}));
}

}  // namespace
}  // namespace korvel::records
