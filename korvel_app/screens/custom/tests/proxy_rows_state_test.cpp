// The option rows of the custom proxy editor and the empty options it keeps, without widgets.

#include "korvel_app/screens/custom/custom_proxies/proxy_rows_state.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace korvel::screens::custom {
namespace {

using models::CustomProxy;
using models::ProxyField;
using F = ProxyField;

CustomProxy rowsProxy(const char* definition, Set<ProxyField> emptyOptions = {}) {
  return CustomProxy{.id = 1, .definition = definitionOf(Json::parse(definition)), .emptyOptions = emptyOptions};
}

const char* const kVmess = R"({"name": "v", "type": "vmess", "server": "a", "port": 1, "uuid": "u"})";
const FieldSet kWebSocket{F::wsPath, F::wsHost, F::wsHeaders, F::wsMaxEarlyData, F::wsEarlyDataHeaderName,
                          F::wsHttpUpgrade};

FieldSet fieldsOf(const Set<ProxyField>& set) { return FieldSet(set.begin(), set.end()); }

TEST(ProxyRowsStateTest, AChoiceShowsTheRowsItUnlocksAndKeepsOnlyThoseNeverFilled) {
  ProxyRowsState rows(rowsProxy(kVmess));
  CustomProxy proxy = rows.addOption(rowsProxy(kVmess), F::network);
  EXPECT_EQ(valueAt(proxy, {"network"}), std::optional(Json("tcp")));
  proxy = rows.setProxyField(proxy, F::network, Json("ws"));
  FieldSet expected = kWebSocket;
  expected.insert(F::network);
  EXPECT_EQ(rows.shown(), expected);
  EXPECT_EQ(fieldsOf(proxy.emptyOptions), kWebSocket);

  // A text row writes through the field alone; the listener sees the value.
  proxy = setField(proxy, F::wsPath, Json("/a"));
  rows.noteValues(proxy);
  proxy = setField(proxy, F::wsPath, Json(""));
  rows.noteValues(proxy);
  proxy = rows.withEmptyOptions(proxy, rows.shown());
  EXPECT_TRUE(rows.shown().contains(F::wsPath));
  FieldSet kept = kWebSocket;
  kept.erase(F::wsPath);
  EXPECT_EQ(fieldsOf(proxy.emptyOptions), kept);

  // Reopened, the kept rows come back and the emptied one does not.
  ProxyRowsState reopened(proxy);
  kept.insert(F::network);
  EXPECT_EQ(reopened.shown(), kept);

  // Another network takes the WebSocket rows and values away.
  proxy = setField(proxy, F::wsHost, Json("h"));
  proxy = reopened.setProxyField(proxy, F::network, Json("grpc"));
  EXPECT_EQ(valueAt(proxy, {"ws-opts"}), std::nullopt);
  EXPECT_EQ(reopened.shown(), (FieldSet{F::network, F::grpcServiceName}));
  EXPECT_EQ(fieldsOf(proxy.emptyOptions), FieldSet{F::grpcServiceName});
}

TEST(ProxyRowsStateTest, AddedRowsStartOnFirstOrEmptyAndRemovedOnesTakeTheirValue) {
  const CustomProxy start = rowsProxy(R"({"name": "s", "type": "ss", "plugin": "obfs"})", {F::udpOverTcp});
  ProxyRowsState rows(start);
  EXPECT_EQ(rows.shown(), (FieldSet{F::plugin, F::udpOverTcp}));
  EXPECT_EQ(rows.untouched(), FieldSet{F::udpOverTcp});

  CustomProxy proxy = rows.addOption(start, F::tfo);
  EXPECT_EQ(valueAt(proxy, {"tfo"}), std::optional(Json(true)));
  proxy = rows.addOption(proxy, F::clientFingerprint);
  EXPECT_EQ(valueAt(proxy, {"client-fingerprint"}), std::optional(Json("chrome")));
  proxy = rows.addOption(proxy, F::pluginHost);
  EXPECT_EQ(fieldsOf(proxy.emptyOptions), (FieldSet{F::pluginHost, F::udpOverTcp}));

  proxy = rows.removeOption(proxy, F::plugin);
  EXPECT_EQ(valueAt(proxy, {"plugin"}), std::nullopt);
  // The plugin's own options go with it.
  EXPECT_EQ(rows.shown(), (FieldSet{F::clientFingerprint, F::udpOverTcp, F::tfo}));
  EXPECT_EQ(fieldsOf(proxy.emptyOptions), FieldSet{F::udpOverTcp});
}

TEST(ProxyRowsStateTest, ALinkKeepsTheEmptyRowsItStillLeavesEmpty) {
  const CustomProxy start = rowsProxy(kVmess, {F::tfo, F::mptcp});
  ProxyRowsState rows(start);
  const CustomProxy next = rows.replaceDefinition(
      start, definitionOf(Json::parse(R"({"name": "w", "type": "vmess", "server": "b", "port": 2, "tfo": true})")));
  EXPECT_EQ(next.id, 1);
  EXPECT_EQ(fieldsOf(next.emptyOptions), FieldSet{F::mptcp});
  EXPECT_EQ(rows.shown(), (FieldSet{F::tfo, F::mptcp}));
}

TEST(ProxyRowsStateTest, TheAddSheetGroupsWhatIsLeftInItsOrder) {
  const CustomProxy proxy = rowsProxy(R"({"name": "s", "type": "ssh"})");
  const auto sections = addableFieldSections(proxy, FieldSet{F::privateKey, F::tfo});
  std::vector<detail::OptionSection> order;
  for (const auto& [section, fields] : sections) order.push_back(section);
  EXPECT_EQ(order, (std::vector<detail::OptionSection>{detail::OptionSection::authentication,
                                                        detail::OptionSection::connection}));
  EXPECT_EQ(sections[0].second, std::vector<ProxyField>{F::privateKeyPassphrase});
  EXPECT_EQ(sections[1].second,
            (std::vector<ProxyField>{F::mptcp, F::interfaceName, F::routingMark, F::ipVersion}));
}

}  // namespace
}  // namespace korvel::screens::custom
