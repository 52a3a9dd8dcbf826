#pragma once

// The checks of the settings' text inputs and list editors: ports and port ranges, CIDR
// ranges, listen addresses, host names, IP matchers and bounded numbers. Each answers the
// message that refuses a text, or none when it is valid; an absent text is checked as the
// empty one.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace korvel::l10n {
class AppLocalizations;
}

namespace korvel::screens {

// A check of a text field: the message that refuses the text, or none.
using ConfigValidator =
    std::function<std::optional<QString>(const std::optional<QString>& text, const l10n::AppLocalizations& texts)>;

// A port of 1 to 65535, or a range "first-last" of two such ports with first <= last.
std::optional<QString> validatePortRange(const std::optional<QString>& text, const l10n::AppLocalizations& texts);
// An address and a prefix length ("192.168.0.0/16", "fd00::/8").
std::optional<QString> validateCidr(const std::optional<QString>& text, const l10n::AppLocalizations& texts);
// "host:port": an empty host (every address), a host name or IPv4 address, or an IPv6 address
// in brackets; a port of 1 to 65535.
std::optional<QString> validateListenAddress(const std::optional<QString>& text, const l10n::AppLocalizations& texts);
// A domain name or an IP address.
std::optional<QString> validateHost(const std::optional<QString>& text, const l10n::AppLocalizations& texts);
// A "geoip:" or "rule-set:" reference (in any case), else a CIDR range.
std::optional<QString> validateIpMatcher(const std::optional<QString>& text, const l10n::AppLocalizations& texts);

// The CIDR test: an IPv4 address of four dotted decimals (each 0..255, no leading zero) with a
// prefix of at most 32, or a numeric IPv6 address without a zone index with one of at most 128.
bool isCidrText(const QString& text);
// The host test: a numeric IPv6 address, or at most 253 characters of dot-separated labels of
// 1 to 63 letters, digits, underscores or inner hyphens.
bool isValidHostText(const QString& text);

// An integer as the number fields take it: trimmed, an optional sign, then decimal digits or
// "0x"/"0X" and hexadecimal digits. A number too large for 64 bits reads as the nearest bound.
std::optional<std::int64_t> parseNumberText(const QString& text);
// The number field's check: "<title> must be a number" for a text that is no number,
// "<title> must be between <minimum> and <maximum>" for one outside the bounds (both included).
std::optional<QString> validateNumberInRange(const std::optional<QString>& text, const QString& title,
                                             std::int64_t minimum, std::int64_t maximum);

}  // namespace korvel::screens
