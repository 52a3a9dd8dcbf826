#pragma once

// The forms a captured exchange leaves the application in: a HAR 1.2 document, raw HTTP
// request and response texts, a body as text, and the rule lines of inspection modules made
// from its URL and response.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/records/collections.h"

namespace korvel::models {
struct MitmBody;
struct MitmExchange;
}  // namespace korvel::models

namespace korvel::common {

// The first value of the first header named `name` (any letter case) that has a value; "".
std::string headerValue(const Map<std::string, List<std::string>>& headers, const std::string& name);

// A body as text: a body with a content encoding keeps its Base64 data; otherwise its bytes
// as printable text, or the Base64 data when they are not printable.
std::string mitmBodyCopyText(const models::MitmBody& body);

// The HAR document of one exchange (two-space indentation), with the bodies that were
// fetched and the application's version.
std::string mitmHar(const models::MitmExchange& exchange, const std::optional<models::MitmBody>& request,
                    const std::optional<models::MitmBody>& response, const std::string& appVersion);
// What a request line names: for a URL with an authority its path ("/" when empty) and "?"
// with the query when it has one; any other URL as it is written.
std::string mitmRequestTarget(const std::string& url);
// "GET /a?b=1 HTTP/1.1", the request headers and the body, lines ending in a bare line feed.
std::string mitmRawRequest(const models::MitmExchange& exchange, const std::optional<models::MitmBody>& body);
// "HTTP/1.1 200", the response headers and the body.
std::string mitmRawResponse(const models::MitmExchange& exchange, const std::optional<models::MitmBody>& body);

// The exchange as a cURL command for a POSIX shell, with its request body (none when it has
// none): every value single-quoted, one argument a line after the URL; a body that is not
// printable text reaches curl through a Base64 pipe.
std::string mitmCurl(const models::MitmExchange& exchange, const std::optional<models::MitmBody>& body);

// "^" + the URL before its query or fragment with regular-expression characters escaped +
// "(\?|$)".
std::string urlMatchPattern(const std::string& url);
// `"<pattern>" reject`, for the section "URL Rewrite".
std::string rejectRuleLine(const std::string& url);
// The pattern and data-type, data, status-code (201 to 999) and header pairs, for the
// section "Map Local".
std::string mapLocalRuleLine(const std::string& url, const std::string& contentType,
                             const std::optional<std::string>& fileName, std::int64_t status);
// A file name for the URL's response body that no name of `taken` has.
std::string bodyFileNameFor(const std::string& url, const Set<std::string>& taken);
// The bytes a map local rule answers with: none for no body, a truncated one or one still in
// its content encoding.
std::string mapLocalBodyBytes(const std::optional<models::MitmBody>& response);

// The name a HAR export is offered under: the URL's host ("Vornix" without one), "-", the
// exchange id and ".har".
std::string mitmHarFileName(const models::MitmExchange& exchange);

// A module's text with `line` added to `section`; unchanged for a structured override,
// whose rules are added by hand.
std::string withModuleRuleLine(const std::string& text, const std::string& section, const std::string& line);

}  // namespace korvel::common
