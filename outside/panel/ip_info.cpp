#include "outside/panel/ip_info.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace korvel::outside::panel {

namespace {

// A few fields beyond the two the client reads, as such services answer them.
Answer ipAnswer(const char* ipKey, const char* countryKey) {
  return jsonAnswer(200, QJsonObject{
                             {QLatin1String(ipKey), QLatin1String(kStandinExitIp)},
                             {QLatin1String(countryKey), QLatin1String(kStandinExitCountry)},
                             {"city", "Singapore"},
                             {"asn", 64500},
                         });
}

}  // namespace

Answer ipInfoShape1(const PanelRequest&, PanelState&) { return ipAnswer("ip", "country_code"); }
Answer ipInfoShape2(const PanelRequest&, PanelState&) { return ipAnswer("ip", "cc"); }
Answer ipInfoShape3(const PanelRequest&, PanelState&) { return ipAnswer("ip", "country_code"); }
Answer ipInfoShape4(const PanelRequest&, PanelState&) { return ipAnswer("ip", "cc"); }
Answer ipInfoShape5(const PanelRequest&, PanelState&) {
  // This shape also says whether the lookup worked.
  Answer answer = ipAnswer("query", "countryCode");
  QJsonObject body = QJsonDocument::fromJson(answer.body).object();
  body.insert("status", "success");
  answer.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
  return answer;
}
Answer ipInfoShape6(const PanelRequest&, PanelState&) { return ipAnswer("ip", "country_code"); }
Answer ipInfoShape7(const PanelRequest&, PanelState&) { return ipAnswer("ip", "country"); }

}  // namespace korvel::outside::panel
