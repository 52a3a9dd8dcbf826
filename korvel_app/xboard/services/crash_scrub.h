#pragma once

// What crash reports may carry of a text that came from outside or from a log line: never a
// request or answer body, a token, a password, an e-mail address or a URL's query.

#include <string>
#include <string_view>

namespace korvel::xboard {

inline constexpr std::string_view kOmittedBody = "<body omitted>";

// `text` with a quoted body (from the first JSON object or array, or HTML document, after the
// line's "[Component]" prefix) replaced by kOmittedBody, then passed through the project's
// redaction, with e-mail addresses and bearer tokens masked as well. A stack trace keeps its
// brackets (`cutBody` false) and is only redacted.
std::string scrubbedReportText(std::string_view text, bool cutBody = true);

}  // namespace korvel::xboard
