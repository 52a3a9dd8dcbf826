// The update's download mirrors: which are offered, and in what order for a region.

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "panelkit/src/api/models/app_update_model.h"
#include "platform/records/json.h"

namespace korvel::panelkit {
namespace {

AppUpdateModel modelOf(const char* json) { return AppUpdateModel::fromJson(Json::parse(json)); }

// Always the first index: a shuffle with it gives one known order.
std::size_t firstIndex(std::size_t) { return 0; }

RandomIndex seeded(unsigned seed) {
  auto engine = std::make_shared<std::minstd_rand>(seed);
  return [engine](std::size_t bound) { return static_cast<std::size_t>((*engine)() % bound); };
}

constexpr const char* kMirrors = R"({"version_code":58,"region":"overseas","downloads":[
  {"url":"https://cn1.example/a","region":"cn"},
  {"url":"https://eu.example/a","region":"overseas"},
  {"url":"https://cn2.example/a","region":"cn"},
  {"url":"https://any.example/a"},
  {"url":"https://us.example/a","region":"overseas"},
  {"url":"https://cn3.example/a","region":"cn"},
  {"url":"https://odd.example/a","region":"CN"}]})";

std::set<std::string> setOf(const std::vector<std::string>& urls, std::size_t from, std::size_t to) {
  return {urls.begin() + std::ptrdiff_t(from), urls.begin() + std::ptrdiff_t(to)};
}

TEST(AppUpdateModelTest, MirrorsComeNearestRegionFirstThenTheOtherThenUnknown) {
  const AppUpdateModel model = modelOf(kMirrors);
  const std::set<std::string> cn = {"https://cn1.example/a", "https://cn2.example/a", "https://cn3.example/a"};
  const std::set<std::string> overseas = {"https://eu.example/a", "https://us.example/a"};
  const std::set<std::string> unknown = {"https://any.example/a", "https://odd.example/a"};
  for (unsigned seed : {1U, 7U, 42U}) {
    SCOPED_TRACE(seed);
    const std::vector<std::string> forChina = model.orderedDownloads("cn", seeded(seed));
    ASSERT_EQ(forChina.size(), 7U);
    EXPECT_EQ(setOf(forChina, 0, 3), cn);
    EXPECT_EQ(setOf(forChina, 3, 5), overseas);
    EXPECT_EQ(setOf(forChina, 5, 7), unknown);
    EXPECT_EQ(model.orderedDownloads("cn", seeded(seed)), forChina);
    const std::vector<std::string> forFrance = model.orderedDownloads("FR", seeded(seed));
    EXPECT_EQ(setOf(forFrance, 0, 2), overseas);
    EXPECT_EQ(setOf(forFrance, 2, 5), cn);
  }
  // Each bucket is shuffled by the source it is given.
  EXPECT_EQ(model.orderedDownloads("CN", &firstIndex),
            (std::vector<std::string>{"https://cn2.example/a", "https://cn3.example/a", "https://cn1.example/a",
                                      "https://us.example/a", "https://eu.example/a", "https://odd.example/a",
                                      "https://any.example/a"}));
}

TEST(AppUpdateModelTest, ACountryThatIsNoTwoLetterCodeLeavesTheChoiceToTheModel) {
  const AppUpdateModel model = modelOf(kMirrors);
  for (const std::optional<std::string>& country :
       {std::optional<std::string>("C1"), std::optional<std::string>("CHN"), std::optional<std::string>()}) {
    SCOPED_TRACE(country.value_or("(none)"));
    const std::vector<std::string> urls = model.orderedDownloads(country, seeded(3));
    EXPECT_EQ(setOf(urls, 0, 2), (std::set<std::string>{"https://eu.example/a", "https://us.example/a"}));
  }
  // An unknown region keeps the list order, unshuffled.
  const AppUpdateModel unknown = modelOf(R"({"downloads":[{"url":"https://b.example/x","region":"cn"},
    {"url":"https://a.example/x","region":"overseas"},{"url":"https://c.example/x"}]})");
  EXPECT_EQ(unknown.region, "unknown");
  EXPECT_EQ(unknown.orderedDownloads(std::nullopt, &firstIndex),
            (std::vector<std::string>{"https://b.example/x", "https://a.example/x", "https://c.example/x"}));
}

TEST(AppUpdateModelTest, OnlyUsableAddressesAreOfferedAndEachOnce) {
  const AppUpdateModel model = modelOf(R"({"region":"unknown","downloads":[
    {"url":"https://a.example/x"},
    {"url":"  https://a.example/x  "},
    {"url":"https://a.example/x","region":"cn"},
    {"url":"http://plain.example/x"},
    {"url":"http://127.0.0.1:8080/x"},
    {"url":"http://localhost/x"},
    {"url":"http://127.evil.example.org/x"},
    {"url":"ftp://files.example/x"},
    {"url":"https:///x"},
    {"url":"https://bad host.example/x"},
    {"url":"not a url"},
    {"url":""},
    {"region":"cn"}]})");
  EXPECT_EQ(model.orderedDownloads(std::nullopt), (std::vector<std::string>{"https://a.example/x"}));
  // Where loopback http is allowed (tests, the stand-in panel), a loopback host may use it.
  const std::vector<std::string> offered = {"https://a.example/x", "http://127.0.0.1:8080/x", "http://localhost/x"};
  EXPECT_EQ(model.orderedDownloads(std::nullopt, systemRandomIndex(), true), offered);
  EXPECT_EQ(model.orderedDownloads("cn", &firstIndex, true).size(), offered.size());
}

TEST(AppUpdateModelTest, CandidatesPutTheModelsRegionFirstInListOrder) {
  struct Case {
    const char* name;
    const char* json;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"cn among others",
       R"({"region":"cn","downloads":[{"url":"https://o.example/1","region":"overseas"},
         {"url":"https://c.example/1","region":"cn"},{"url":"https://u.example/1"},{"url":"https://c.example/2","region":"cn"}]})",
       {"https://c.example/1", "https://c.example/2", "https://o.example/1", "https://u.example/1"}},
      {"cn listed last",
       R"({"region":"cn","downloads":[{"url":"https://o.example/1","region":"overseas"},{"url":"https://u.example/1"},
         {"url":"https://c.example/1","region":"cn"}]})",
       {"https://c.example/1", "https://o.example/1", "https://u.example/1"}},
      {"overseas listed last",
       R"({"region":"overseas","downloads":[{"url":"https://c.example/1","region":"cn"},
         {"url":"https://o.example/1","region":"overseas"}]})",
       {"https://o.example/1", "https://c.example/1"}},
      {"an unknown region keeps the list",
       R"({"downloads":[{"url":"https://o.example/1","region":"overseas"},{"url":"https://c.example/1","region":"cn"}]})",
       {"https://o.example/1", "https://c.example/1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(modelOf(c.json).downloadCandidates(), c.expected);
  }
}

TEST(AppUpdateModelTest, ReadsTheVersionObjectStrictly) {
  const AppUpdateModel model = modelOf(R"({"version_code":58.0,"sha256":null,"downloads":[{"url":"https://a.example"}]})");
  EXPECT_EQ(model.versionCode, 58);
  EXPECT_EQ(model.region, "unknown");
  EXPECT_EQ(model.downloads[0].region, "unknown");
  EXPECT_FALSE(model.force);
  for (const char* json : {R"({"sha256":5})", R"({"force":1})", R"({"downloads":{}})", R"({"downloads":[1]})",
                           R"({"version_name":58})"}) {
    SCOPED_TRACE(json);
    EXPECT_THROW(modelOf(json), records::DecodeError);
  }
}

}  // namespace
}  // namespace korvel::panelkit
