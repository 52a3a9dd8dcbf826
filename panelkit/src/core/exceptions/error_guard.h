#pragma once

// The error guard of the endpoint classes: the library's own exceptions pass unchanged, any
// other error (a conversion of the answer, say) becomes an ApiException with the operation's
// fixed prefix.

#include <string_view>

namespace korvel::panelkit {

// Call inside a catch block only.
[[noreturn]] void rethrowWithPrefix(std::string_view prefix);

}  // namespace korvel::panelkit
