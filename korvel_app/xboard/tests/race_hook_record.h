#pragma once

// Hooks for the endpoint race controller that write down what it told them, and answer its
// endpoint-health question from a list the test sets.

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvel_app/xboard/services/endpoint_race_controller.h"

namespace korvel::xboard::testing {

struct RaceHookRecord {
  std::vector<std::string> apiWinners, subscriptionWinners, confirmed;
  std::vector<std::pair<std::string, std::string>> tags;
  int endpointsChanged = 0, subscriptionAdopted = 0, recoveryConfirmed = 0, healthResets = 0;
  // Endpoints in the HTTP service's failure cool-down.
  std::vector<std::string> unavailable;

  EndpointRaceHooks hooks() {
    return {
        .onApiWinner = [this](const std::string& url) { apiWinners.push_back(url); },
        .onSubscriptionWinner = [this](const std::string& url) { subscriptionWinners.push_back(url); },
        .onSubscriptionAdopted = [this] { ++subscriptionAdopted; },
        .onRecoveryConfirmed = [this] { ++recoveryConfirmed; },
        .onEndpointsChanged = [this] { ++endpointsChanged; },
        .confirmEndpointReachable = [this](const std::string& url) { confirmed.push_back(url); },
        .isEndpointAvailable =
            [this](const std::string& url) {
              return std::find(unavailable.begin(), unavailable.end(), url) == unavailable.end();
            },
        .resetEndpointHealth = [this] { ++healthResets; },
        .setTag = [this](std::string_view k, std::string_view v) { tags.emplace_back(k, v); },
    };
  }
};

}  // namespace korvel::xboard::testing
