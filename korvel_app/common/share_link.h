#pragma once

#include <string_view>

namespace korvel::common {

// Whether the text is one proxy share link: a single line whose part before the first "://"
// is, in lower case, a known proxy scheme, with something after the "://".
bool isShareLinkText(std::string_view text);

}  // namespace korvel::common
