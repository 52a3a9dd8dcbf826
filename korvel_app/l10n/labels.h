#pragma once

// Fixed mappings of enumerations and values onto catalogue texts, in the current locale.
// Every value of each enumeration has a label.

#include <QString>
#include <optional>

#include "korvel_app/models/enums.h"

namespace korvel::l10n {

// The options that a proxy-group editor and a proxy-provider editor offer to add.
KORVEL_ENUM(GroupOption, emptyFallback, url, interval, timeout, maxFailedTimes, lazy, expectedStatus, tolerance,
            defaultSelected, strategy, hashKey, hidden, disableUDP)
KORVEL_ENUM(ProviderOption, url, interval, timeout, lazy, expectedStatus, additionalPrefix, additionalSuffix, udp,
            skipCertVerify, ipVersion)

// The title of a top-level page: "DNS queries" for `dns`.
QString label(models::PageLabel page);
QString label(models::HotAction action);
QString label(models::ProxyCardType type);
QString label(models::ExtendType type);
QString label(models::ServiceProbeStatus status);
QString label(GroupOption option);
QString label(ProviderOption option);
// The title of the section that lists an option when options are added.
QString section(GroupOption option);
QString section(ProviderOption option);

// The heading of a changelog group; nothing for `unknown`, which is never shown.
std::optional<QString> changelogHeading(models::ChangelogType type);

QString enabledLabel(bool enabled);
// A dialer-proxy choice: a name unchanged, the empty name as "None".
QString dialerChoiceLabel(const QString& name);
// The section of the sniffer override settings that lists a key.
QString sectionLabel(models::SnifferOverrideKey key);
// An inspection action by its kind text; an unknown kind unchanged.
QString kindLabel(const QString& kind);
// A rule target in the rule form: "MATCH" (exactly) as its label, any other unchanged.
QString targetLabel(const QString& target);
// The status cell of an inspected exchange: the code, "In progress" or nothing.
QString exchangeStatusText(int status, bool pending);
// A URL field's own label, else "URL".
QString urlFieldLabel(const std::optional<QString>& ownLabel);
// The name of an imported icon set: the first candidate that is not blank, trimmed; else "Icon sets".
QString firstNonBlankOrIconSets(const QString& typed, const QString& documentName, const QString& sourceName);
QString keyFieldLabel();
QString valueFieldLabel();
// The shown name of an outbound mode: "Rule", "Global", "Direct".
QString outboundModeLabel(models::Mode mode);

}  // namespace korvel::l10n
