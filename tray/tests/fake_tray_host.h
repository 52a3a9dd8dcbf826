#pragma once

// The host's end of "tray" as the tests need it.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/channels/method_channel.h"

namespace korvel::tray::testing {

// The host's end of "tray": records the calls and answers true, or holds a call's result for
// the test to answer later.
struct FakeTrayHost {
  channels::Messenger messenger;
  channels::MethodChannel host{messenger, "tray", channels::Side::host};
  std::vector<channels::MethodCall> calls;
  std::map<std::string, channels::Value> answers;  // by method; true when absent
  std::optional<std::string> holdMethod;
  std::vector<channels::MethodResult> held;

  FakeTrayHost() {
    host.setMethodCallHandler([this](const channels::MethodCall& call, channels::MethodResult result) {
      calls.push_back(call);
      if (holdMethod == call.method) {
        held.push_back(std::move(result));
        return;
      }
      const auto found = answers.find(call.method);
      result.success(found == answers.end() ? channels::Value(true) : found->second);
    });
  }

  std::vector<std::string> methods() const {
    std::vector<std::string> names;
    for (const auto& call : calls) names.push_back(call.method);
    return names;
  }
  int count(const std::string& method) const {
    int n = 0;
    for (const auto& call : calls) n += call.method == method;
    return n;
  }
};

}  // namespace korvel::tray::testing
