#include "korvel_app/providers/override_entries.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "korvel_app/models/clash_config.h"

namespace korvel::providers {
namespace {

using models::Ntp;
using models::NtpOverrideKey;
using NtpState = OverrideEntryState<NtpOverrideKey, Ntp>;

const Ntp kDefaults;

Ntp copyDefault(NtpOverrideKey key, const Ntp& model, const Ntp& defaults) {
  switch (key) {
    case NtpOverrideKey::enable:
      return model.with(&Ntp::enable, defaults.enable);
    case NtpOverrideKey::server:
      return model.with(&Ntp::server, defaults.server);
    case NtpOverrideKey::port:
      return model.with(&Ntp::port, defaults.port);
    case NtpOverrideKey::interval:
      return model.with(&Ntp::interval, defaults.interval);
    case NtpOverrideKey::dialerProxy:
      return model.with(&Ntp::dialerProxy, defaults.dialerProxy);
    case NtpOverrideKey::writeToSystem:
      return model.with(&Ntp::writeToSystem, defaults.writeToSystem);
  }
  return model;
}
const OverrideCopyDefault<NtpOverrideKey, Ntp> kCopyDefault = copyDefault;

// A small text form for the quick edit: "server=…" and "port=…" lines. It cannot show the
// other keys, and refuses a line it does not know.
std::string toText(const Ntp& model, const Set<NtpOverrideKey>& keys) {
  std::string text;
  if (keys.contains(NtpOverrideKey::server)) text += "server=" + model.server + "\n";
  if (keys.contains(NtpOverrideKey::port)) text += "port=" + std::to_string(model.port) + "\n";
  return text;
}

NtpState parse(const Ntp& model, const std::string& text) {
  NtpState state{{}, model};
  std::vector<NtpOverrideKey> keys;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    const auto equals = line.find('=');
    const std::string key = line.substr(0, equals);
    const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
    if (key == "server") {
      state.model = state.model.with(&Ntp::server, value);
      keys.push_back(NtpOverrideKey::server);
    } else if (key == "port") {
      state.model = state.model.with(&Ntp::port, std::int64_t(std::stoll(value)));
      keys.push_back(NtpOverrideKey::port);
    } else {
      throw std::runtime_error("Unknown NTP key: " + key);
    }
  }
  state.keys = Set<NtpOverrideKey>(std::move(keys));
  return state;
}

NtpState quickEdit(const NtpState& current, const std::string& edited) {
  return quickEditedOverrideState<NtpOverrideKey, Ntp>(current, toText(current.model, current.keys), edited, parse,
                                                       parse, toText, kCopyDefault, kDefaults);
}

TEST(OverrideEntries, AnAddedKeyStartsFromTheDefaultAndARemovedOneReturnsToIt) {
  // A value held while the key was not added does not survive the add.
  const NtpState start{{}, kDefaults.with(&Ntp::port, std::int64_t(999))};
  NtpState state = addOverrideKey(start, NtpOverrideKey::port, kCopyDefault, kDefaults);
  EXPECT_EQ(state.keys, Set<NtpOverrideKey>{NtpOverrideKey::port});
  EXPECT_EQ(state.model.port, 123);

  state.model = state.model.with(&Ntp::port, std::int64_t(555));
  state = addOverrideKey(state, NtpOverrideKey::server, kCopyDefault, kDefaults);
  EXPECT_EQ(state.keys.items(), (std::vector{NtpOverrideKey::port, NtpOverrideKey::server}));
  state = removeOverrideKeys(state, Set<NtpOverrideKey>{NtpOverrideKey::port}, kCopyDefault, kDefaults);
  EXPECT_EQ(state.keys, Set<NtpOverrideKey>{NtpOverrideKey::server});
  EXPECT_EQ(state.model.port, 123);
  EXPECT_EQ(addOverrideKey(state, NtpOverrideKey::port, kCopyDefault, kDefaults).model.port, 123)
      << "added again, it shows the default, not the earlier value";
}

TEST(OverrideEntries, AnEmptyListedValueRemovesItsKeyAndAnyOtherIsStored) {
  const NtpState state{{NtpOverrideKey::server, NtpOverrideKey::port}, kDefaults.with(&Ntp::server, "a.example")};
  const NtpState stored = writeListedOverrideValue(
      state, NtpOverrideKey::server, state.model.with(&Ntp::server, "b.example"), false, kCopyDefault, kDefaults);
  EXPECT_EQ(stored.keys, state.keys);
  EXPECT_EQ(stored.model.server, "b.example");
  const NtpState cleared = writeListedOverrideValue(state, NtpOverrideKey::server, state.model.with(&Ntp::server, ""),
                                                    true, kCopyDefault, kDefaults);
  EXPECT_EQ(cleared.keys, Set<NtpOverrideKey>{NtpOverrideKey::port});
  EXPECT_EQ(cleared.model.server, kDefaults.server);
}

TEST(OverrideEntries, AQuickEditKeepsWhatItsTextCannotShowAndResetsWhatItDropped) {
  // The port and the dialer proxy are added; the text shows only the port.
  const NtpState current{{NtpOverrideKey::port, NtpOverrideKey::dialerProxy},
                         kDefaults.with(&Ntp::port, std::int64_t(1123)).with(&Ntp::dialerProxy, "Proxies")};
  ASSERT_EQ(toText(current.model, current.keys), "port=1123\n");

  // Unchanged text: the same entries.
  EXPECT_EQ(quickEdit(current, "port=1123\n"), current);

  // A new line adds its key with its value; the hidden key stays added with its value.
  const NtpState added = quickEdit(current, "port=1123\nserver=time.example\n");
  EXPECT_EQ(added.keys,
            (Set<NtpOverrideKey>{NtpOverrideKey::port, NtpOverrideKey::server, NtpOverrideKey::dialerProxy}));
  EXPECT_EQ(added.model.server, "time.example");
  EXPECT_EQ(added.model.dialerProxy, "Proxies");

  // Deleting the port's line removes the port and puts its value back at the default.
  const NtpState dropped = quickEdit(current, "");
  EXPECT_EQ(dropped.keys, Set<NtpOverrideKey>{NtpOverrideKey::dialerProxy});
  EXPECT_EQ(dropped.model.port, kDefaults.port);
  EXPECT_EQ(dropped.model.dialerProxy, "Proxies");

  // A text the parser refuses changes nothing: the caller gets the error.
  EXPECT_THROW(quickEdit(current, "port=1123\nlisten=1\n"), std::runtime_error);
}

}  // namespace
}  // namespace korvel::providers
