// The share-link edit of the custom proxy list: which lines keep their proxy, the new list it
// merges (names, reused ids, what links cannot carry, proxies without a link), the line
// messages of what the core cannot read or refuses, and the question before proxies go.

#include "korvel_app/screens/custom/custom_proxies/share_link_edit.h"

#include <gtest/gtest.h>

#include <memory>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/core/method.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/editor/quick_edit.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::custom {
namespace share_link_edit_test {

using namespace std::chrono_literals;
using core::CoreMethod;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using korvel::testing::TaskProbe;
using models::CustomProxy;
using models::ProxyField;

CustomProxy proxy(std::int64_t id, const Json& definition, Set<ProxyField> emptyOptions = {}) {
  return CustomProxy{.id = id, .definition = definitionOf(definition), .emptyOptions = std::move(emptyOptions)};
}
CustomProxy named(std::int64_t id, const std::string& name, const std::string& type = "ss") {
  return proxy(id, {{"name", name}, {"type", type}, {"server", name + ".example.net"}, {"port", 8388}});
}
Definition decodedAs(const std::string& name, const std::string& type = "ss", const std::string& server = "1.2.3.4") {
  return definitionOf({{"name", name}, {"type", type}, {"server", server}, {"port", 443}});
}

std::vector<std::string> namesOf(const std::vector<CustomProxy>& proxies) {
  std::vector<std::string> out;
  for (const CustomProxy& p : proxies) out.push_back(p.name());
  return out;
}
std::vector<std::int64_t> idsOf(const std::vector<CustomProxy>& proxies) {
  std::vector<std::int64_t> out;
  for (const CustomProxy& p : proxies) out.push_back(p.id);
  return out;
}

TEST(ShareLinkEdit, EachLineTakesTheFirstUntakenProxyOfItsLinkAndCountsEveryPhysicalLine) {
  // a and b share a link; c has none; d has its own.
  const std::vector<CustomProxy> proxies{named(1, "a"), named(2, "b"), named(3, "c"), named(4, "d")};
  const std::vector<std::string> links{"ss://same", "ss://same", "", "ss://d"};
  struct Case {
    const char* what;
    const char* text;
    // Per entry: the line number and the kept id (0: none).
    std::vector<std::pair<int, std::int64_t>> entries;
    std::vector<std::int64_t> released;
  };
  for (const Case& c : std::vector<Case>{
           {"unchanged", "ss://same\nss://same\nss://d", {{1, 1}, {2, 2}, {3, 4}}, {}},
           {"one copy of a shared link", "ss://same\nss://d", {{1, 1}, {2, 4}}, {2}},
           {"a third copy is new", "ss://same\nss://same\nss://same", {{1, 1}, {2, 2}, {3, 0}}, {4}},
           {"blank lines count, white space is trimmed", "\n  ss://d \r\n\n\tss://x\n", {{2, 4}, {4, 0}}, {1, 2}},
           {"empty text", "", {}, {1, 2, 4}},
       }) {
    const ShareLinkEdit edit = ShareLinkEdit::parse(c.text, links, proxies);
    std::vector<std::pair<int, std::int64_t>> entries;
    for (const ShareLinkEntry& entry : edit.entries) entries.emplace_back(entry.line, entry.kept ? entry.kept->id : 0);
    EXPECT_EQ(entries, c.entries) << c.what;
    std::vector<std::int64_t> released;
    for (const auto& [id, link] : edit.releasedLinks()) released.push_back(id);
    EXPECT_EQ(released, c.released) << c.what;
    for (const ShareLinkEntry& entry : edit.unmatchedEntries()) EXPECT_FALSE(entry.kept) << c.what;
  }
  EXPECT_EQ(ShareLinkEdit::parse("\n\tss://x\n", links, proxies).entries.front().link, "ss://x");
}

TEST(ShareLinkEdit, NewLinesAreNamedApartFromReservedGroupAndKeptNames) {
  const std::vector<CustomProxy> proxies{named(1, "kept"), named(2, "linkless")};
  const std::vector<std::string> links{"ss://kept", ""};
  struct Case {
    const char* what;
    std::vector<Definition> decoded;
    std::vector<std::string> names;
  };
  for (const Case& c : std::vector<Case>{
           {"three of a name", {decodedAs("hk"), decodedAs("hk"), decodedAs("hk")}, {"hk", "hk-01", "hk-02"}},
           {"a built-in policy", {decodedAs("DIRECT"), decodedAs("GLOBAL")}, {"DIRECT-01", "GLOBAL-01"}},
           {"a group of some profile", {decodedAs("Proxies")}, {"Proxies-01"}},
           {"a kept or a link-less proxy", {decodedAs("kept"), decodedAs("linkless")}, {"kept-01", "linkless-01"}},
           {"a suffix already there stays", {decodedAs("hk-01"), decodedAs("hk-01")}, {"hk-01", "hk-01-01"}},
           {"no name: the server", {decodedAs("-1", "ss", "jp.example.net")}, {"jp.example.net"}},
       }) {
    const ShareLinkEdit edit = ShareLinkEdit::parse("ss://kept\nss://new", links, proxies);
    const std::vector<CustomProxy> result = edit.resolve({{2, c.decoded}}, {}, Set<std::string>({"Proxies"}));
    // The link-less proxy stays right after the kept one it followed.
    std::vector<std::string> expected{"kept", "linkless"};
    expected.insert(expected.end(), c.names.begin(), c.names.end());
    EXPECT_EQ(namesOf(result), expected) << c.what;
    for (std::size_t i = 2; i < result.size(); ++i) {
      EXPECT_NE(result[i].id, 1) << c.what;
      EXPECT_NE(result[i].id, 2) << c.what;
      EXPECT_TRUE(result[i].emptyOptions.empty()) << c.what;
    }
  }
}

TEST(ShareLinkEdit, ALineNamedLikeAReleasedProxyReusesItsIdAndKeepsWhatTheLinkCouldNotCarryWhileTheTypeStays) {
  // "udp" and "dialer-proxy" cannot travel in a link; the link reads back without them.
  const Json old = {{"name", "a"},  {"type", "socks5"}, {"server", "1.1.1.1"},
                    {"port", 1080}, {"udp", true},      {"dialer-proxy", "relay"}};
  const std::vector<CustomProxy> proxies{proxy(7, old, Set<ProxyField>({ProxyField::username, ProxyField::tfo})),
                                         named(8, "other")};
  const std::vector<std::string> links{"socks5://a", "ss://other"};
  const std::map<std::int64_t, Definition> previous{
      {7, definitionOf({{"name", "a"}, {"type", "socks5"}, {"server", "1.1.1.1"}, {"port", 1080}})}};
  const ShareLinkEdit edit = ShareLinkEdit::parse("ss://other\nsocks5://changed", links, proxies);

  const Json sameType = {{"name", "a"}, {"type", "socks5"}, {"server", "2.2.2.2"}, {"port", 1080}, {"username", "u"}};
  std::vector<CustomProxy> result = edit.resolve({{2, {definitionOf(sameType)}}}, previous, {});
  ASSERT_EQ(idsOf(result), (std::vector<std::int64_t>{8, 7}));
  const Json merged = definitionJson(result[1].definition);
  EXPECT_EQ(merged.value("server", Json()), Json("2.2.2.2")) << "the link wins over the old entry";
  EXPECT_EQ(merged.value("udp", Json()), Json(true));
  EXPECT_EQ(merged.value("dialer-proxy", Json()), Json("relay"));
  EXPECT_EQ(result[1].emptyOptions, Set<ProxyField>({ProxyField::tfo})) << "username has a value now";

  // Another type keeps the id, but only what its link says.
  const Json otherType = {{"name", "a"}, {"type", "http"}, {"server", "2.2.2.2"}, {"port", 80}};
  result = edit.resolve({{2, {definitionOf(otherType)}}}, previous, {});
  ASSERT_EQ(idsOf(result), (std::vector<std::int64_t>{8, 7}));
  EXPECT_EQ(definitionJson(result[1].definition), otherType);

  // Without the old link's reading nothing is carried over.
  result = edit.resolve({{2, {definitionOf(sameType)}}}, {}, {});
  EXPECT_EQ(definitionJson(result[1].definition), sameType);

  // A renamed line gets a new id; the old proxy is not in the list any more.
  const Json renamed = {{"name", "b"}, {"type", "socks5"}, {"server", "1.1.1.1"}, {"port", 1080}};
  result = edit.resolve({{2, {definitionOf(renamed)}}}, previous, {});
  ASSERT_EQ(result.size(), 2u);
  EXPECT_NE(result[1].id, 7);
  EXPECT_EQ(definitionJson(result[1].definition), renamed);
  EXPECT_TRUE(result[1].emptyOptions.empty());

  // Two lines of the released name: the first reuses, the second is new and numbered.
  result = edit.resolve({{2, {definitionOf(sameType), definitionOf(sameType)}}}, previous, {});
  EXPECT_EQ(namesOf(result), (std::vector<std::string>{"other", "a", "a-01"}));
  EXPECT_EQ(result[1].id, 7);
  EXPECT_NE(result[2].id, 7);
}

TEST(ShareLinkEdit, ProxiesWithoutALinkStayAfterTheKeptProxyTheyFollowed) {
  // n0 before any link, n1 after a, n2 and n3 after b.
  const std::vector<CustomProxy> proxies{named(10, "n0"), named(1, "a"),   named(11, "n1"),
                                         named(2, "b"),   named(12, "n2"), named(13, "n3")};
  const std::vector<std::string> links{"", "ss://a", "", "ss://b", "", ""};
  struct Case {
    const char* what;
    const char* text;
    std::vector<std::int64_t> ids;
  };
  for (const Case& c : std::vector<Case>{
           {"unchanged", "ss://a\nss://b", {10, 1, 11, 2, 12, 13}},
           {"swapped", "ss://b\nss://a", {10, 2, 12, 13, 1, 11}},
           // a went: n1 followed it, and no kept proxy comes before n1.
           {"a removed", "ss://b", {10, 11, 2, 12, 13}},
           {"nothing left", "", {10, 11, 12, 13}},
       }) {
    const ShareLinkEdit edit = ShareLinkEdit::parse(c.text, links, proxies);
    EXPECT_EQ(idsOf(edit.resolve({}, {}, {})), c.ids) << c.what;
  }
}

TEST(JoinShareLinks, LeavesOutProxiesWithoutALink) {
  EXPECT_EQ(joinShareLinks({"ss://a", "", "ss://b", ""}), QStringLiteral("ss://a\nss://b"));
  EXPECT_EQ(joinShareLinks({"", ""}), QString());
}

// ---- with the core ----

std::string messageOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const common::MessageException& e) {
    return e.what();
  }
  return "(no message)";
}

TEST(DecodeNewShareLinks, NamesTheLineThatGivesNothingOrThatTheCoreRefuses) {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  const std::vector<ShareLinkEntry> entries{
      {.line = 1, .link = "ss://one"}, {.line = 3, .link = "ss://two"}, {.line = 4, .link = "ss://three"}};

  auto core = std::make_shared<core::testing::FakeCoreHandler>();
  core->answer(CoreMethod::shareLinkDecode, R"([[{"name":"one"}], [], [{"name":"three"}]])");
  EXPECT_EQ(messageOf([&] { runUntilComplete(decodeNewShareLinks(*core, entries)); }),
            t.lineIssueTip(3, t.shareLinksInvalid()).toStdString());
  EXPECT_EQ(core->count(CoreMethod::proxyValidate), 0u) << "nothing to check once a line fails";
  EXPECT_EQ(t.lineIssueTip(3, t.shareLinksInvalid()), QStringLiteral("Line 3: No proxy could be read from the links"));

  // The second line gives two proxies: the third proxy of the flat list is line 4's.
  core = std::make_shared<core::testing::FakeCoreHandler>();
  core->answer(CoreMethod::shareLinkDecode,
               R"([[{"name":"one"}], [{"name":"2a"}, {"name":"2b"}], [{"name":"three"}]])");
  core->answer(CoreMethod::proxyValidate,
               R"([{"index": 3, "message": "missing port"}, {"index": 0, "message": "bad"}])");
  EXPECT_EQ(messageOf([&] { runUntilComplete(decodeNewShareLinks(*core, entries)); }), "Line 1: bad");
  core->answer(CoreMethod::proxyValidate, R"([{"index": 3, "message": "missing port"}])");
  EXPECT_EQ(messageOf([&] { runUntilComplete(decodeNewShareLinks(*core, entries)); }), "Line 4: missing port");
  ASSERT_NE(core->last(CoreMethod::shareLinkDecode), nullptr);
  EXPECT_EQ(core->last(CoreMethod::shareLinkDecode)->arguments.dump(),
            R"({"lines":["ss://one","ss://two","ss://three"]})");
  EXPECT_EQ(core->last(CoreMethod::proxyValidate)->arguments.dump(),
            R"({"proxies":[{"name":"one"},{"name":"2a"},{"name":"2b"},{"name":"three"}]})");

  core->answer(CoreMethod::proxyValidate, "[]");
  const DecodedShareLinks decoded = runUntilComplete(decodeNewShareLinks(*core, entries));
  ASSERT_EQ(decoded.size(), 3u);
  EXPECT_EQ(decoded.at(3).size(), 2u);

  auto idle = std::make_shared<core::testing::FakeCoreHandler>();
  EXPECT_TRUE(runUntilComplete(decodeNewShareLinks(*idle, {})).empty());
  EXPECT_TRUE(idle->calls.empty());
}

// Saving through a fake core over a shown root, which the question needs.
class SaveShareLinkEditTest : public KitRootTest {
 protected:
  ShareLinkSave saving(std::vector<CustomProxy> proxies, std::vector<std::string> links) {
    return ShareLinkSave{
        .proxies = std::move(proxies),
        .links = std::move(links),
        .core = core,
        .groupNames = []() -> QCoro::Task<Set<std::string>> { co_return Set<std::string>({"Proxies"}); },
        .context = [this]() -> QWidget* { return root.home(); },
        .write = [this](std::vector<CustomProxy> next) { written.push_back(std::move(next)); }};
  }
  // Runs the save until it ends or asks.
  std::unique_ptr<TaskProbe<void>> start(ShareLinkSave save, const char* text) {
    auto probe = std::make_unique<TaskProbe<void>>(saveShareLinkEdit(std::move(save), QString::fromUtf8(text)));
    processEventsUntil([&] { return probe->done() || !brisel::childrenOfType<brisel::AlertRoute>(&root).empty(); }, 5s);
    return probe;
  }

  std::shared_ptr<core::testing::FakeCoreHandler> core = std::make_shared<core::testing::FakeCoreHandler>();
  std::vector<std::vector<CustomProxy>> written;
};

TEST_F(SaveShareLinkEditTest, TheSameLinksInOtherWhiteSpaceAskTheCoreNothingAndWriteNothing) {
  auto probe = start(saving({named(1, "a"), named(2, "b"), named(3, "c")}, {"ss://a", "", "ss://c"}),
                     "\n  ss://a\n\nss://c  \n");
  ASSERT_TRUE(probe->done());
  EXPECT_NO_THROW(probe->get());
  EXPECT_TRUE(core->calls.empty());
  EXPECT_TRUE(written.empty());
}

TEST_F(SaveShareLinkEditTest, ARenamedLineAsksNamingWhatGoesAndComesAndADeclineWritesNothing) {
  const std::vector<CustomProxy> proxies{named(1, "a"), named(2, "b")};
  const std::vector<std::string> links{"ss://a", "ss://b"};
  // In call order: the new line read, checked, and the released link read back.
  core->answer(R"([[{"name":"renamed","type":"ss","server":"a.example.net","port":8388}]])");
  core->answer("[]");
  core->answer(R"([[{"name":"b","type":"ss","server":"b.example.net","port":8388}]])");
  auto probe = start(saving(proxies, links), "ss://a\nss://renamed");
  ASSERT_FALSE(probe->done());
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  EXPECT_EQ(question(), t.proxiesReplacedTip(QStringLiteral("b"), QStringLiteral("renamed")));
  answer(t.cancel());
  ASSERT_TRUE(processEventsUntil([&] { return probe->done(); }, 3s));
  EXPECT_THROW(probe->get(), QuickEditCancelled);
  EXPECT_TRUE(written.empty());
  EXPECT_EQ(core->count(CoreMethod::shareLinkDecode), 2u);

  // Only a deletion: the shorter question; confirmed, the list is written.
  core->answer(R"([[{"name":"b","type":"ss","server":"b.example.net","port":8388}]])");
  probe = start(saving(proxies, links), "ss://a");
  ASSERT_FALSE(probe->done());
  EXPECT_EQ(question(), t.proxiesRemovedTip(QStringLiteral("b")));
  answer(t.confirm());
  ASSERT_TRUE(processEventsUntil([&] { return probe->done(); }, 3s));
  EXPECT_NO_THROW(probe->get());
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(idsOf(written.front()), (std::vector<std::int64_t>{1}));
}

TEST_F(SaveShareLinkEditTest, AReorderAndAnEditedServerUnderTheSameNameWriteWithoutAsking) {
  const std::vector<CustomProxy> proxies{named(1, "a"), named(2, "b")};
  core->answer(R"([[{"name":"a","type":"ss","server":"moved.example.net","port":8388}]])");
  core->answer("[]");
  core->answer(R"([[{"name":"a","type":"ss","server":"a.example.net","port":8388}]])");
  auto probe = start(saving(proxies, {"ss://a", "ss://b"}), "ss://b\nss://a-moved");
  ASSERT_TRUE(probe->done()) << "nothing goes, nothing to ask";
  EXPECT_NO_THROW(probe->get());
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(idsOf(written.front()), (std::vector<std::int64_t>{2, 1}));
  EXPECT_EQ(definitionJson(written.front()[1].definition).value("server", Json()), Json("moved.example.net"));
}

TEST_F(SaveShareLinkEditTest, AFailedLineOrCoreCallWritesNothing) {
  core->answer(CoreMethod::shareLinkDecode, "[[]]");
  auto probe = start(saving({named(1, "a")}, {"ss://a"}), "ss://a\n\nnot a link");
  ASSERT_TRUE(probe->done());
  EXPECT_EQ(messageOf([&] { probe->get(); }), "Line 3: No proxy could be read from the links");

  core->fail(CoreMethod::shareLinkDecode,
             std::make_exception_ptr(core::CoreMethodException(core::CoreErrorCode::coreUnavailable, "down")));
  probe = start(saving({named(1, "a")}, {"ss://a"}), "ss://b");
  ASSERT_TRUE(probe->done());
  EXPECT_THROW(probe->get(), core::CoreMethodException);
  EXPECT_TRUE(written.empty());
}

}  // namespace share_link_edit_test
}  // namespace korvel::screens::custom
