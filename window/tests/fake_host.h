#pragma once

// The host's end of "window" as the client tests need it: it records every call and answers
// from a table, and sends events.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/channels/method_channel.h"

namespace korvel::window::testing {

struct FakeHost {
  channels::Messenger messenger;
  channels::MethodChannel host{messenger, "window", channels::Side::host};
  channels::MethodChannel app{messenger, "window", channels::Side::application};
  std::vector<channels::MethodCall> calls;
  // The answer per method, which may keep the result to answer later; a method without one
  // answers an empty success.
  std::map<std::string, std::function<void(const channels::MethodCall&, channels::MethodResult&)>> answers;

  FakeHost() {
    host.setMethodCallHandler([this](const channels::MethodCall& call, channels::MethodResult result) {
      calls.push_back(call);
      if (auto found = answers.find(call.method); found != answers.end()) found->second(call, result);
      else result.success();
    });
  }

  void answer(const std::string& method, channels::Value value) {
    answers[method] = [value](const channels::MethodCall&, channels::MethodResult& result) { result.success(value); };
  }

  std::vector<std::string> methods() const {
    std::vector<std::string> names;
    for (const auto& call : calls) names.push_back(call.method);
    return names;
  }
};

}  // namespace korvel::window::testing
