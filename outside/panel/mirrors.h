#pragma once

// The stand-in's bootstrap mirrors: one document naming stand-in instances as the panel's
// endpoints, sealed with the build's bootstrap key, served in every wrapping and byte order
// the client reads; and the files a development build takes it from.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <vector>

#include "outside/panel/routes.h"

namespace korvel::outside::panel {

struct MirrorEndpoint {
  QUrl url;
  // "cn", "overseas" or empty (none).
  QString region;
};

// The build's bootstrap key (32 bytes), the setting the application opens the document with.
QByteArray buildBootstrapKey();

struct MirrorSettings {
  QByteArray key = buildBootstrapKey();
  // The API and subscription endpoints of the document; empty: the serving instance alone.
  std::vector<MirrorEndpoint> endpoints;
  // The document's next mirrors.
  std::vector<QString> nextMirrors;
};

// The forms a mirror serves, each at "/bootstrap/<form>": "json", "jsonp", "html", "raw",
// "quoted", "utf8-bom", "utf16le" and "utf16be" (the JSON envelope behind a byte-order mark).
const std::vector<QString>& mirrorForms();
QString mirrorPath(const QString& form);

// The plaintext payload (JSON) for an instance at `self`.
QByteArray mirrorPayload(const MirrorSettings& settings, const QUrl& self);
// AES-256-GCM of `plain` under `key` with `context` bound in: nonce, ciphertext and tag, as
// base64. Throws when the key is not 32 bytes.
QByteArray sealDocument(const QByteArray& key, const QByteArray& context, const QByteArray& plain);
// The body of a mirror's answer in `form`, around the sealed text.
QByteArray mirrorBody(const QString& form, const QByteArray& sealed);
// The envelope as the cache and the fallback asset hold it.
QByteArray envelopeJson(const QByteArray& sealed);

// Writes "<dir>/flavors/<flavor>/assets/fallback.bin" and "<dir>/bootstrap_mirrors.txt" (the
// mirror list, comma-separated, as the build setting takes it), each whole or not at all.
// Answers what went wrong, empty on success.
QString writeDevelopmentBootstrap(const QString& dir, const QString& flavor, const MirrorSettings& settings,
                                  const QUrl& self);

const std::vector<Route>& mirrorRoutes();

}  // namespace korvel::outside::panel
