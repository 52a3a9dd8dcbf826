#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "korvel_app/common/localized_text.h"
#include "korvel_app/models/enums.h"

namespace korvel::core {

using models::SmartAppControlState;

// Reads the state of the operating system's app control policy; replaceable.
using SmartAppControlStateReader = std::function<SmartAppControlState()>;
SmartAppControlState readSmartAppControlState();
SmartAppControlStateReader& smartAppControlStateReader();

// For a start that the operating system refused by policy (its error 225, 577 or 1260), the
// hint that tells the user how to allow the core; nothing for any other failure.
std::optional<std::string> coreLaunchPolicyHint(const std::exception_ptr& error, const common::TextLookup& texts = {});

}  // namespace korvel::core
