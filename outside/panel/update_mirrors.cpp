#include "outside/panel/update_mirrors.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace korvel::outside::panel {

namespace {

constexpr const char* kErrorPage =
    "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>\n";

// "bytes=a-b", "bytes=a-" or "bytes=-n" of a body of `size` bytes, as [first, last]; false when
// it names no byte of the body.
bool rangeOf(const QByteArray& header, qsizetype size, qsizetype& first, qsizetype& last) {
  static const QRegularExpression shape(QStringLiteral("^\\s*bytes=(\\d*)-(\\d*)\\s*$"));
  const QRegularExpressionMatch match = shape.match(QString::fromLatin1(header));
  if (!match.hasMatch()) return false;
  const QString from = match.captured(1);
  const QString to = match.captured(2);
  if (from.isEmpty() && to.isEmpty()) return false;
  if (from.isEmpty()) {
    const qsizetype count = std::min<qsizetype>(to.toLongLong(), size);
    if (count <= 0) return false;
    first = size - count;
    last = size - 1;
    return true;
  }
  first = from.toLongLong();
  last = to.isEmpty() ? size - 1 : std::min<qsizetype>(to.toLongLong(), size - 1);
  return first < size && first <= last;
}

Answer package(const PanelRequest& request, PanelState&) {
  const QByteArray& body = updatePackage();
  Answer answer{.contentType = "application/octet-stream", .headers = {{"Accept-Ranges", "bytes"}}};
  const std::optional<QByteArray> range = request.header("Range");
  if (!range) {
    answer.body = body;
    return answer;
  }
  qsizetype first = 0;
  qsizetype last = 0;
  if (!rangeOf(*range, body.size(), first, last)) {
    answer.status = 416;
    answer.headers.push_back({"Content-Range", "bytes */" + QByteArray::number(body.size())});
    return answer;
  }
  answer.status = 206;
  answer.headers.push_back({"Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) +
                                                 '/' + QByteArray::number(body.size())});
  answer.body = body.mid(first, last - first + 1);
  return answer;
}

Answer page(const char* contentType) {
  return Answer{.contentType = contentType, .body = kErrorPage};
}

}  // namespace

const QByteArray& updatePackage() {
  static const QByteArray bytes = [] {
    QByteArray data("PK\x03\x04", 4);
    data.reserve(300'000);
    for (int i = 0; data.size() < 300'000; ++i) data.append(static_cast<char>((i * 31 + 7) % 251));
    return data;
  }();
  return bytes;
}

const std::vector<Route>& updateMirrorRoutes() {
  static const std::vector<Route> routes = {
      {"GET", QString::fromLatin1(kUpdatePackagePath), false, package},
      {"GET", QString::fromLatin1(kUpdateWholePackagePath), false,
       [](const PanelRequest&, PanelState&) {
         return Answer{.contentType = "application/octet-stream", .body = updatePackage()};
       }},
      {"GET", QString::fromLatin1(kUpdateHtmlErrorPath), false,
       [](const PanelRequest&, PanelState&) { return page("text/html; charset=utf-8"); }},
      {"GET", QString::fromLatin1(kUpdateJsonErrorPath), false,
       [](const PanelRequest&, PanelState&) {
         return jsonAnswer(200, QJsonObject{{"status", "fail"}, {"message", "File not found"}});
       }},
      {"GET", QString::fromLatin1(kUpdateDisguisedPagePath), false,
       [](const PanelRequest&, PanelState&) { return page("application/octet-stream"); }},
      {"GET", QString::fromLatin1(kUpdateSlowPackagePath), false,
       [](const PanelRequest& request, PanelState& state) {
         Answer answer = package(request, state);
         answer.delay = kUpdateSlowDelay;
         return answer;
       }},
  };
  static const std::vector<Route> withInstallers = [] {
    std::vector<Route> all = routes;
    for (const char* format : kInstallerFormats) {
      const QString extension = QString::fromLatin1(format);
      all.push_back({"GET", installerPath(kInstallerPath, extension), false, package});
      all.push_back({"GET", installerPath(kInstallerHtmlErrorPath, extension), false,
                     [](const PanelRequest&, PanelState&) { return page("text/html; charset=utf-8"); }});
      all.push_back({"GET", installerPath(kInstallerSlowPath, extension), false,
                     [](const PanelRequest& request, PanelState& state) {
                       Answer answer = package(request, state);
                       answer.delay = kUpdateSlowDelay;
                       return answer;
                     }});
    }
    return all;
  }();
  return withInstallers;
}

QString installerPath(const char* dmgPath, const QString& format) {
  QString path = QString::fromLatin1(dmgPath);
  path.chop(3);
  return path + format;
}

}  // namespace korvel::outside::panel
