#pragma once

// Numbers the panel sends as text ("1990", " 19.9 ").

#include <optional>
#include <string_view>

namespace korvel::panelkit {

// The real number the whole text holds, blanks around it allowed; none for any other text and
// for what is no finite number ("inf", "nan", "1e999").
std::optional<double> realFromText(std::string_view text);

}  // namespace korvel::panelkit
