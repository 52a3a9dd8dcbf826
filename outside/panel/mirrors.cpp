#include "outside/panel/mirrors.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringList>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "outside/panel/standin_build_values.h"

namespace korvel::outside::panel {

namespace {

constexpr char kBootstrapContext[] = "xboard-bootstrap-v1";

QJsonArray endpointList(const MirrorSettings& settings, const QUrl& self) {
  QJsonArray list;
  if (settings.endpoints.empty()) list.append(self.toString());
  for (const MirrorEndpoint& endpoint : settings.endpoints) {
    QJsonObject entry{{"url", endpoint.url.toString()}};
    if (!endpoint.region.isEmpty()) entry.insert("region", endpoint.region);
    list.append(entry);
  }
  return list;
}

QByteArray utf16(const QByteArray& text, bool littleEndian) {
  QByteArray out = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
  for (const QChar unit : QString::fromUtf8(text)) {
    const char low = static_cast<char>(unit.unicode() & 0xFF), high = static_cast<char>(unit.unicode() >> 8);
    out.append(littleEndian ? low : high).append(littleEndian ? high : low);
  }
  return out;
}

QString writeWhole(const QString& path, const QByteArray& content) {
  if (!QDir().mkpath(QFileInfo(path).path())) return QStringLiteral("cannot create the folder of %1").arg(path);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
    return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
  return {};
}

Answer document(const QString& form, const PanelState& state) {
  const QByteArray sealed =
      sealDocument(state.mirrors.key, kBootstrapContext, mirrorPayload(state.mirrors, state.baseUrl));
  Answer answer;
  answer.body = mirrorBody(form, sealed);
  // The envelope forms keep the JSON type of every answer.
  if (form == QLatin1String("html")) answer.contentType = "text/html";
  if (form == QLatin1String("raw") || form == QLatin1String("quoted")) answer.contentType = "text/plain";
  return answer;
}

}  // namespace

QByteArray buildBootstrapKey() { return QByteArray::fromBase64(KORVEL_STANDIN_BOOTSTRAP_KEY); }

const std::vector<QString>& mirrorForms() {
  static const std::vector<QString> forms{"json", "jsonp", "html", "raw", "quoted", "utf8-bom", "utf16le", "utf16be"};
  return forms;
}

QString mirrorPath(const QString& form) { return QStringLiteral("/bootstrap/") + form; }

QByteArray mirrorPayload(const MirrorSettings& settings, const QUrl& self) {
  QJsonArray next;
  for (const QString& url : settings.nextMirrors) next.append(url);
  const QJsonArray endpoints = endpointList(settings, self);
  return QJsonDocument(QJsonObject{{"api_endpoints", endpoints},
                                   {"subscription_endpoints", endpoints},
                                   {"next_bootstrap_urls", next}})
      .toJson(QJsonDocument::Compact);
}

QByteArray sealDocument(const QByteArray& key, const QByteArray& context, const QByteArray& plain) {
  if (key.size() != 32) throw std::invalid_argument("the bootstrap key is not 32 bytes");
  QByteArray nonce(12, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), 12) != 1) throw std::runtime_error("no random nonce");
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cipher(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  const auto bytes = [](const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); };
  QByteArray body(plain.size(), '\0'), tag(16, '\0');
  int length = 0;
  if (!cipher || EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
      EVP_EncryptUpdate(cipher.get(), nullptr, &length, bytes(context), int(context.size())) != 1 ||
      EVP_EncryptUpdate(cipher.get(), reinterpret_cast<unsigned char*>(body.data()), &length, bytes(plain),
                        int(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(cipher.get(), nullptr, &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data()) != 1)
    throw std::runtime_error("the document could not be sealed");
  return (nonce + body + tag).toBase64();
}

QByteArray envelopeJson(const QByteArray& sealed) {
  return QJsonDocument(QJsonObject{{"schema_version", 1}, {"encrypted", QString::fromLatin1(sealed)}})
      .toJson(QJsonDocument::Compact);
}

QByteArray mirrorBody(const QString& form, const QByteArray& sealed) {
  if (form == QLatin1String("json")) return envelopeJson(sealed);
  if (form == QLatin1String("jsonp")) return "  bootstrapCallback ( " + envelopeJson(sealed) + " ) ;\n";
  if (form == QLatin1String("html"))
    return "<!doctype html><html><head><title>config</title></head><body><pre>" + sealed + "</pre></body></html>";
  if (form == QLatin1String("raw")) {
    // Folded at 76 characters, as mail-style encoders write it.
    QByteArray folded;
    for (qsizetype i = 0; i < sealed.size(); i += 76) folded += sealed.mid(i, 76) + "\r\n";
    return folded;
  }
  if (form == QLatin1String("quoted")) return '"' + sealed + '"';
  if (form == QLatin1String("utf8-bom")) return "\xEF\xBB\xBF" + envelopeJson(sealed);
  if (form == QLatin1String("utf16le")) return utf16(envelopeJson(sealed), true);
  if (form == QLatin1String("utf16be")) return utf16(envelopeJson(sealed), false);
  throw std::invalid_argument("no such mirror form");
}

QString writeDevelopmentBootstrap(const QString& dir, const QString& flavor, const MirrorSettings& settings,
                                  const QUrl& self) {
  const QByteArray sealed = sealDocument(settings.key, kBootstrapContext, mirrorPayload(settings, self));
  QStringList mirrors;
  for (const QString& form : mirrorForms()) {
    QUrl url = self;
    url.setPath(mirrorPath(form));
    mirrors.append(url.toString());
  }
  // The list last: a build pointed at it finds the asset it names in place.
  const QString asset = QDir(dir).filePath(QStringLiteral("flavors/%1/assets/fallback.bin").arg(flavor));
  if (QString problem = writeWhole(asset, envelopeJson(sealed)); !problem.isEmpty()) return problem;
  return writeWhole(QDir(dir).filePath("bootstrap_mirrors.txt"), mirrors.join(',').toUtf8() + '\n');
}

const std::vector<Route>& mirrorRoutes() {
  static const std::vector<Route> routes = [] {
    std::vector<Route> rows;
    for (const QString& form : mirrorForms())
      rows.push_back({"GET", mirrorPath(form), false,
                      [form](const PanelRequest&, PanelState& state) { return document(form, state); }});
    return rows;
  }();
  return routes;
}

}  // namespace korvel::outside::panel
