#pragma once

// What the core finds wrong in proxy definitions and proxy-group filters before it takes them.

#include <QJsonArray>

namespace korvel::outside {

// [{"index", "message"}] for every definition the core would refuse: not a map, no name, a
// name used before, an unknown type, no server or a port out of range, or what the type
// needs missing or malformed.
QJsonArray proxyIssues(const QJsonArray& proxies);

// [{"index", "message"}] for every filter that is no text or holds a pattern that does not
// compile; a filter is one or more regular expressions separated by "`", the empty text
// included.
QJsonArray filterIssues(const QJsonArray& filters);

}  // namespace korvel::outside
