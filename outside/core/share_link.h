#pragma once

// Proxy share links: the one-line URI forms of proxies (ss in the SIP002 and the legacy base64
// form, ssr, vmess JSON, vless, trojan, hysteria, hysteria2 with or without a realm, tuic
// version 5 or 4, anytls, mieru, socks, http), read into proxy definitions as a configuration
// lists them and written back from them. The other types the application edits (snell,
// wireguard, ssh, direct and the rest) have this core's own form: "<type>://" and the
// base64url, unpadded, of the definition as compact JSON.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <stdexcept>

namespace korvel::outside {

// A link or proxy that cannot be read or written; the message says why and never repeats the
// link, which carries passwords.
class ShareLinkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One link.
QJsonObject decodeShareLink(const QString& link);

// Every proxy of a text holding share links one per line, or the base64 form of such a text
// (a subscription body). Empty lines are skipped; any other line that cannot be read fails the
// whole text with a message naming each such line by its number, counted from 1.
QList<QJsonObject> decodeShareLinks(const QString& text);

// The link of a proxy definition; ShareLinkError for a type without a link form or a
// definition missing what the link must carry.
QString encodeShareLink(const QJsonObject& proxy);

}  // namespace korvel::outside
