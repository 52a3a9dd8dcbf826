#include "outside/panel/icons.h"

namespace korvel::outside::panel {

namespace {

Answer icon(QByteArray type, QByteArray body) {
  Answer answer;
  answer.contentType = std::move(type);
  answer.body = std::move(body);
  return answer;
}

Answer redirect(const QByteArray& location) {
  Answer answer;
  answer.status = 302;
  answer.contentType = "text/plain";
  answer.headers = {{"Location", location}};
  return answer;
}

}  // namespace

QByteArray pixelPng() {
  return QByteArray::fromBase64(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");
}

const std::vector<Route>& iconRoutes() {
  static const std::vector<Route> routes = {
      {"GET", QStringLiteral("/icons/classes.svg"), false,
       [](const PanelRequest&, PanelState&) {
         return icon("image/svg+xml",
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><style>.a{fill:#1677ff}"
                     ".b{fill:#fff;stroke:none}</style><rect class=\"a\" width=\"24\" height=\"24\" rx=\"5\"/>"
                     "<path class=\"b\" d=\"M6 12h12v3H6z\"/></svg>");
       }},
      {"GET", QStringLiteral("/icons/current.svg"), false,
       [](const PanelRequest&, PanelState&) {
         return icon("image/svg+xml",
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><style>.c{fill:currentColor}"
                     "</style><circle class=\"c\" cx=\"12\" cy=\"12\" r=\"10\"/></svg>");
       }},
      {"GET", QStringLiteral("/icons/card.png"), false,
       [](const PanelRequest&, PanelState&) { return icon("image/png", pixelPng()); }},
      // Four redirects from the first hop, three from the second.
      {"GET", QStringLiteral("/icons/hop/1"), false, [](const PanelRequest&, PanelState&) { return redirect("/icons/hop/2"); }},
      {"GET", QStringLiteral("/icons/hop/2"), false, [](const PanelRequest&, PanelState&) { return redirect("/icons/hop/3"); }},
      {"GET", QStringLiteral("/icons/hop/3"), false, [](const PanelRequest&, PanelState&) { return redirect("/icons/hop/4"); }},
      {"GET", QStringLiteral("/icons/hop/4"), false,
       [](const PanelRequest&, PanelState&) { return redirect("/icons/card.png"); }},
      {"GET", QStringLiteral("/icons/huge.png"), false,
       [](const PanelRequest&, PanelState&) { return icon("image/png", QByteArray(262'145, 'x')); }},
      {"GET", QStringLiteral("/icons/slow.png"), false,
       [](const PanelRequest&, PanelState&) {
         Answer answer = icon("image/png", pixelPng());
         answer.delay = std::chrono::seconds(10);
         return answer;
       }},
  };
  return routes;
}

}  // namespace korvel::outside::panel
