#include "outside/panel/content.h"

#include <QJsonArray>
#include <QJsonObject>

namespace korvel::outside::panel {

namespace {

constexpr qint64 kPublished = 1767225600;  // 2026-01-01

// Three notices, the second hidden from the notice list; the page envelope sends them as a page.
QJsonArray noticeList() {
  return QJsonArray{
      QJsonObject{{"id", 3},
                  {"title", QStringLiteral("春节线路调整")},
                  {"content", QStringLiteral("<p>节日期间部分线路维护。</p>")},
                  {"show", 1},
                  {"img_url", QStringLiteral("https://panel.example/notice/3.png")},
                  {"tags", QJsonArray{QStringLiteral("维护"), QStringLiteral("线路")}},
                  {"created_at", kPublished + 7200},
                  {"updated_at", kPublished + 7200}},
      QJsonObject{{"id", 2},
                  {"title", QStringLiteral("旧公告")},
                  {"content", QStringLiteral("<p>已过期。</p>")},
                  {"show", 0},
                  {"img_url", QJsonValue()},
                  {"tags", QJsonValue()},
                  {"created_at", kPublished + 3600},
                  {"updated_at", kPublished + 3600}},
      QJsonObject{{"id", 1},
                  {"title", QStringLiteral("欢迎")},
                  {"content", QStringLiteral("<p>欢迎使用。</p>")},
                  {"show", true},
                  {"created_at", kPublished},
                  {"updated_at", kPublished}},
  };
}

Answer fetchNotices(const PanelRequest&, PanelState& state) { return state.envelope.ok(noticeList()); }

Answer shareUrl(const PanelRequest&, PanelState& state) {
  return state.envelope.ok(QJsonObject{{"enabled", true},
                                       {"primary_url", QStringLiteral("https://invite.example/r")},
                                       {"backup_url", QStringLiteral("https://invite-backup.example/r")}});
}

}  // namespace

const std::vector<Route>& contentRoutes() {
  static const std::vector<Route> routes = {
      {"GET", QStringLiteral("/api/v1/user/notice/fetch"), true, fetchNotices},
      {"GET", QStringLiteral("/api/v1/guest/share/url"), false, shareUrl},
  };
  return routes;
}

}  // namespace korvel::outside::panel
