#include "outside/panel/content.h"

#include "outside/panel/update_mirrors.h"
#include "outside/panel/values.h"

#include <QJsonArray>
#include <QJsonObject>

namespace korvel::outside::panel {

namespace {

// Four notices, newest first, the second-oldest hidden from the notice list: one in HTML with a
// quote and code, one in Markdown, one in plain text. The page envelope sends them as a page.
QJsonArray noticeList(const Notices& notices) {
  return QJsonArray{
      QJsonObject{{"id", 4},
                  {"title", QStringLiteral("客户端更新")},
                  {"content", QStringLiteral("新版本已发布：\n\n- **修复**断线重连\n- 运行 `korvel --check` 检查配置\n\n"
                                             "> 旧版本将于月底停止支持，详见 [更新说明](/docs/update)")},
                  {"show", 1},
                  {"created_at", kPublished + 10800},
                  {"updated_at", notices.updatedAt(4)}},
      QJsonObject{{"id", 3},
                  {"title", QStringLiteral("春节线路调整")},
                  {"content", QStringLiteral("<h4>线路维护</h4><p>节日期间部分线路维护 🚧，请改用 <code>备用线路</code>。</p>"
                                             "<blockquote>维护时段以 <a href=\"https://status.example/\">状态页</a> 为准</blockquote>")},
                  {"show", 1},
                  {"img_url", QStringLiteral("https://panel.example/notice/3.png")},
                  {"tags", QJsonArray{QStringLiteral("维护"), QStringLiteral("线路")}},
                  {"created_at", kPublished + 7200},
                  {"updated_at", notices.updatedAt(3)}},
      QJsonObject{{"id", 2},
                  {"title", QStringLiteral("旧公告")},
                  {"content", QStringLiteral("<p>已过期。</p>")},
                  {"show", 0},
                  {"img_url", QJsonValue()},
                  {"tags", QJsonValue()},
                  {"created_at", kPublished + 3600},
                  {"updated_at", notices.updatedAt(2)}},
      QJsonObject{{"id", 1},
                  {"title", QStringLiteral("欢迎")},
                  {"content", QStringLiteral("欢迎使用，祝您上网愉快。")},
                  {"show", true},
                  {"created_at", kPublished},
                  {"updated_at", notices.updatedAt(1)}},
  };
}

Answer fetchNotices(const PanelRequest&, PanelState& state) {
  QJsonArray notices = noticeList(state.notices);
  for (const QJsonObject& notice : state.notices.publishedNotices()) notices.append(notice);
  return state.envelope.ok(notices);
}

Answer shareUrl(const PanelRequest&, PanelState& state) {
  if (!state.settings.shareLinks)
    return state.envelope.ok(QJsonObject{{"enabled", false}, {"primary_url", QString()}, {"backup_url", QString()}});
  return state.envelope.ok(QJsonObject{{"enabled", true},
                                       {"primary_url", QStringLiteral("https://invite.example/r")},
                                       {"backup_url", QStringLiteral("https://invite-backup.example/r")}});
}

// The knowledge base: the two categories of articles the client shows, written in simplified Chinese only.
struct Article {
  int id;
  const char* category;
  const char* title;
  const char* body;
};

constexpr Article kArticles[] = {
    // Operator HTML as panels write it: a copy button, a jump and a link to another article, and
    // an installer link.
    {1, "官方客户端", "macOS 快速上手",
     R"html(<h2>安装</h2><p>打开安装包，拖入应用程序。</p><p><button onclick="copy('user@example.com')">复制账号</button></p>)html"
     R"html(<p><button onclick="jump(2)">导入订阅</button> <a href="#/docs/2">查看导入订阅</a></p>)html"
     R"html(<p><a data-client-download="macos" data-download-slot="macos-arm64-dmg">下载 macOS 客户端</a></p>)html"},
    {2, "官方客户端", "导入订阅", "<p>登录后订阅会自动同步。</p>"},
    {3, "改IP教程", "无法连接怎么办", "<p>请先检查网络，再切换节点。</p>"},
};

QJsonObject articleObject(const Article& article, bool withBody) {
  QJsonObject object{{"id", article.id},
                     {"category", QString::fromUtf8(article.category)},
                     {"title", QString::fromUtf8(article.title)},
                     {"updated_at", kPublished + article.id * 60}};
  if (withBody) object.insert("body", QString::fromUtf8(article.body));
  return object;
}

Answer knowledgeList(const PanelRequest&, PanelState& state) {
  QJsonObject catalog;
  for (const Article& article : kArticles) {
    const QString category = QString::fromUtf8(article.category);
    QJsonArray entries = catalog.value(category).toArray();
    entries.append(articleObject(article, false));
    catalog.insert(category, entries);
  }
  for (const QJsonObject& article : state.notices.publishedArticles()) {
    const QString category = article.value("category").toString();
    QJsonArray entries = catalog.value(category).toArray();
    QJsonObject entry = article;
    entry.remove("body");
    entries.append(entry);
    catalog.insert(category, entries);
  }
  return state.envelope.ok(catalog);
}

Answer knowledgeArticle(const PanelRequest& request, PanelState& state) {
  const int id = request.query.queryItemValue(QStringLiteral("id")).toInt();
  for (const Article& article : kArticles) {
    if (article.id == id) return state.envelope.ok(articleObject(article, true));
  }
  for (const QJsonObject& article : state.notices.publishedArticles())
    if (article.value("id").toInt() == id) return state.envelope.ok(article);
  return state.envelope.refused(400, QStringLiteral("Article does not exist"));
}

// The offered build (58 unless set) for the platforms it is published for (macOS unless set), to
// clients older than it, with mirrors of each region (the sixth is plain http, which a client
// must not offer) and three lines of its own. Other platforms have nothing published.
Answer appVersion(const PanelRequest& request, PanelState& state) {
  const QString platform = request.query.queryItemValue(QStringLiteral("platform"));
  const qint64 current = request.query.queryItemValue(QStringLiteral("current")).toLongLong();
  const int offered = state.settings.offeredBuild;
  if (!state.settings.updatePlatforms.contains(platform) || current >= offered)
    return state.envelope.ok(QJsonValue());
  const QString abi = request.query.queryItemValue(QStringLiteral("abi"));
  // A client that has no build yet (current 0) asks for the installer a tutorial offers: one
  // mirror and the three installer lines the stand-in serves.
  if (current == 0) {
    const auto line = [&](const char* path) {
      QUrl url = state.baseUrl;
      url.setPath(QString::fromLatin1(path));
      return QJsonObject{{"url", url.toString()}, {"region", QStringLiteral("overseas")}};
    };
    return state.envelope.ok(QJsonObject{
        {"version_code", offered},
        {"version_name", QStringLiteral("1.5.8")},
        {"region", QStringLiteral("overseas")},
        {"downloads", QJsonArray{line(kInstallerHtmlErrorPath), line(kInstallerPath), line(kInstallerSlowPath),
                                 QJsonObject{{"url", QStringLiteral("https://cn1.mirror.example/korvel-installer.dmg")},
                                             {"region", QStringLiteral("cn")}}}},
        {"changelog", QString()},
        {"force", false},
    });
  }
  const QString file = QStringLiteral("/korvel-1.5.8-%1.dmg").arg(abi.isEmpty() ? QStringLiteral("x64") : abi);
  const auto mirror = [&](const QString& host, const QJsonValue& region) {
    QJsonObject download{{"url", host + file}};
    if (!region.isUndefined()) download.insert("region", region);
    return download;
  };
  // Lines the stand-in serves itself, so that a client can follow one to its end: the package
  // (206 to a range), an error page and a line too slow for a probe.
  const auto served = [&](const char* path) {
    QUrl url = state.baseUrl;
    url.setPath(QString::fromLatin1(path));
    return QJsonObject{{"url", url.toString()}, {"region", QStringLiteral("overseas")}};
  };
  return state.envelope.ok(QJsonObject{
      {"version_code", offered},
      {"version_name", QStringLiteral("1.5.8")},
      {"region", QStringLiteral("overseas")},
      {"downloads", QJsonArray{mirror(QStringLiteral("https://cn1.mirror.example"), QStringLiteral("cn")),
                               mirror(QStringLiteral("https://dl.mirror.example"), QStringLiteral("overseas")),
                               mirror(QStringLiteral("https://cn2.mirror.example"), QStringLiteral("cn")),
                               mirror(QStringLiteral("https://any.mirror.example"), QJsonValue(QJsonValue::Undefined)),
                               mirror(QStringLiteral("https://eu.mirror.example"), QStringLiteral("overseas")),
                               mirror(QStringLiteral("http://plain.mirror.example"), QStringLiteral("cn")),
                               served(kUpdatePackagePath), served(kUpdateHtmlErrorPath), served(kUpdateSlowPackagePath)}},
      {"changelog", QStringLiteral("修复若干问题")},
      {"force", false},
      {"sha256", QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08")},
  });
}

}  // namespace

Notices::Notices() {
  // The HTML one was edited an hour after it went out.
  _updatedAt = {{1, kPublished}, {2, kPublished + 3600}, {3, kPublished + 10800}, {4, kPublished + 10800}};
}

bool Notices::edit(int id, qint64 seconds) {
  const auto found = _updatedAt.find(id);
  if (found == _updatedAt.end()) return false;
  found->second += seconds;
  return true;
}

qint64 Notices::updatedAt(int id) const {
  const auto found = _updatedAt.find(id);
  return found == _updatedAt.end() ? 0 : found->second;
}

const std::vector<Route>& contentRoutes() {
  static const std::vector<Route> routes = {
      {"GET", QStringLiteral("/api/v1/user/notice/fetch"), true, fetchNotices},
      {"GET", QStringLiteral("/api/v1/user/knowledge/list"), true, knowledgeList},
      {"GET", QStringLiteral("/api/v1/user/knowledge/fetch"), true, knowledgeArticle},
      {"GET", QStringLiteral("/api/v1/guest/share/url"), false, shareUrl},
      {"GET", QStringLiteral("/api/v1/guest/app/version"), false, appVersion},
  };
  return routes;
}

}  // namespace korvel::outside::panel
