#pragma once

// A panel site address as a base that relative addresses resolve against.

#include <QString>
#include <QUrl>
#include <optional>

namespace korvel::xboard {

// `text` trimmed and parsed: http or https, a host, no user information, a port of 1 to 65535 when
// one is given; the path gets a closing "/" and the query and fragment go. None otherwise.
std::optional<QUrl> normalizePanelBase(const std::optional<QString>& text);

}  // namespace korvel::xboard
