#pragma once

#include "platform/base/callback_list.h"

namespace korvel::codeloom {

// Callbacks called in the order they were added; see CallbackList.
template <class... Args>
using Listeners = CallbackList<Args...>;

}  // namespace korvel::codeloom
