#include "outside/panel/content.h"

#include "outside/panel/icons.h"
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
  // The status its read answers with, when it is not found or not available.
  int failure = 0;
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
    // A base below the panel, images relative to it (served, below), a frame relative to it, a
    // frame element outside a frameset (which HTML parsing drops) and an installer link.
    {4, "官方客户端", "Windows 安装说明",
     R"html(<base href="/knowledge/media/"><h2>Windows 安装</h2><p>第一步：运行安装程序。</p>)html"
     R"html(<p><img src="step-1.png" alt="运行安装程序"></p><p>第二步：允许系统代理。</p>)html"
     R"html(<p><img src="./step-2.png" alt="允许系统代理"></p>)html"
     R"html(<iframe src="video/install.html" width="560" height="315"></iframe>)html"
     R"html(<p><frame src="https://video.example/embed/42"></p>)html"
     R"html(<p><a data-client-download="windows" data-download-slot="windows-amd64-exe">下载 Windows 客户端</a></p>)html"},
    // Listed, but gone by the time it is read, and one whose read the panel cannot serve.
    {5, "官方客户端", "Android 安装说明", "<p>已删除。</p>", 404},
    {6, "官方客户端", "Linux 安装说明", "<p>暂不可用。</p>", 503},
    {7, "改IP教程", "更换出口 IP",
     R"html(<h2>更换出口 IP</h2><p>复制下面的指令发给客服：</p><p><button onclick="copy('CHANGE-IP')">复制指令</button></p>)html"
     R"html(<p><img src="/knowledge/media/step-1.png" alt="节点页"></p>)html"
     R"html(<p><a data-client-download="android" data-download-slot="android-arm64-v8a-apk">下载 Android 客户端</a></p>)html"},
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
    if (article.id != id) continue;
    if (article.failure == 404) return state.envelope.refused(404, QStringLiteral("Article does not exist"));
    if (article.failure) return state.envelope.refused(article.failure, QStringLiteral("Service Unavailable"));
    return state.envelope.ok(articleObject(article, true));
  }
  for (const QJsonObject& article : state.notices.publishedArticles())
    if (article.value("id").toInt() == id) return state.envelope.ok(article);
  return state.envelope.refused(400, QStringLiteral("Article does not exist"));
}

// The installers a tutorial offers, as a client without a build asks for them: platform, abi and
// the format it names (only for the Linux packages), and the file's extension.
struct Installer {
  const char* platform;
  const char* abi;
  const char* askedFormat;
  const char* extension;
};

constexpr Installer kInstallers[] = {
    {"windows", "amd64", "", "exe"},     {"windows", "arm64", "", "exe"},
    {"macos", "amd64", "", "dmg"},       {"macos", "arm64", "", "dmg"},
    {"android", "arm64-v8a", "", "apk"}, {"android", "armeabi-v7a", "", "apk"},
    {"linux", "amd64", "", "appimage"},  {"linux", "arm64", "", "appimage"},
    {"linux", "amd64", "deb", "deb"},    {"linux", "arm64", "deb", "deb"},
    {"linux", "amd64", "rpm", "rpm"},
};

const Installer* installerOf(const QUrlQuery& query) {
  const QString platform = query.queryItemValue(QStringLiteral("platform"));
  const QString abi = query.queryItemValue(QStringLiteral("abi"));
  const QString format = query.queryItemValue(QStringLiteral("format"));
  for (const Installer& installer : kInstallers)
    if (platform == QLatin1String(installer.platform) && abi == QLatin1String(installer.abi) &&
        format == QLatin1String(installer.askedFormat))
      return &installer;
  return nullptr;
}

// A client that has no build yet (current 0) asks for the installer of one package: its three
// lines on the stand-in (an HTML error page, the file, the file too slow for a probe) and a
// mirror named after the package. Anything else has nothing published.
Answer installerVersion(const PanelRequest& request, PanelState& state) {
  const Installer* installer = installerOf(request.query);
  if (!installer) return state.envelope.ok(QJsonValue());
  const QString extension = QString::fromLatin1(installer->extension);
  const auto line = [&](const char* path) {
    QUrl url = state.baseUrl;
    url.setPath(installerPath(path, extension));
    return QJsonObject{{"url", url.toString()}, {"region", QStringLiteral("overseas")}};
  };
  const QString asked = QString::fromLatin1(installer->askedFormat);
  const QString mirror = QStringLiteral("https://cn1.mirror.example/korvel-installer-%1%2.%3")
                             .arg(QString::fromLatin1(installer->abi), asked.isEmpty() ? QString() : u'-' + asked,
                                  extension);
  return state.envelope.ok(QJsonObject{
      {"version_code", state.settings.offeredBuild},
      {"version_name", QStringLiteral("1.5.8")},
      {"region", QStringLiteral("overseas")},
      {"downloads", QJsonArray{line(kInstallerHtmlErrorPath), line(kInstallerPath), line(kInstallerSlowPath),
                               QJsonObject{{"url", mirror}, {"region", QStringLiteral("cn")}}}},
      {"changelog", QString()},
      {"force", false},
  });
}

// The offered build (58 unless set) for the platforms it is published for (macOS unless set), to
// clients older than it, with mirrors of each region (the sixth is plain http, which a client
// must not offer) and three lines of its own. Other platforms have nothing published.
Answer appVersion(const PanelRequest& request, PanelState& state) {
  const QString platform = request.query.queryItemValue(QStringLiteral("platform"));
  const qint64 current = request.query.queryItemValue(QStringLiteral("current")).toLongLong();
  if (current == 0) return installerVersion(request, state);
  const int offered = state.settings.offeredBuild;
  if (!state.settings.updatePlatforms.contains(platform) || current >= offered)
    return state.envelope.ok(QJsonValue());
  const QString abi = request.query.queryItemValue(QStringLiteral("abi"));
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

Answer articleImage(const PanelRequest&, PanelState&) {
  return Answer{.contentType = "image/png", .body = pixelPng()};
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
      // The images the knowledge articles show, below the base one of them names.
      {"GET", QStringLiteral("/knowledge/media/step-1.png"), false, articleImage},
      {"GET", QStringLiteral("/knowledge/media/step-2.png"), false, articleImage},
  };
  return routes;
}

}  // namespace korvel::outside::panel
