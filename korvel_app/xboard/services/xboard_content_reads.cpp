// The facade's reads of the panel's content and site: share link, notices, tutorials, the
// commission bookings' count and the official site with its quick-login link.

#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <memory>
#include <set>

#include "korvel_app/xboard/services/xboard_service_impl.h"
#include "panelkit/src/adapters/xboard/xboard_config_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_knowledge_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_knowledge_list_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_notice_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_share_link_adapter.h"
#include "panelkit/src/core/models/panel_json.h"
#include "platform/async/timeout.h"

namespace korvel::xboard {

using panelkit::ValidityScope;

namespace {

constexpr std::string_view kOfficialClients = "官方客户端";
constexpr std::string_view kIpTutorials = "改IP教程";

class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

QString originOf(const QUrl& url) {
  return url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') +
         QString::number(url.port(443));
}

// A quick-login link of the site: the site's origin, its fragment a "/login" route with a one-time
// "verify" and the dashboard as where it leads.
bool isQuickLoginLinkOf(const std::string& link, const std::string& site) {
  if (!usableSiteUrl(link)) return false;
  const QUrl url(QString::fromStdString(link).trimmed(), QUrl::StrictMode);
  if (originOf(url) != originOf(QUrl(QString::fromStdString(site)))) return false;
  const QUrl route(url.fragment(QUrl::FullyDecoded), QUrl::StrictMode);
  const QUrlQuery query(route);
  return route.path() == QLatin1String("/login") && !query.queryItemValue(QStringLiteral("verify")).isEmpty() &&
         query.queryItemValue(QStringLiteral("redirect")) == QLatin1String("dashboard");
}

}  // namespace

namespace {

// The first page of commission bookings, read strictly: a page that does not add up is refused whole.
std::int64_t countWithdrawalRecords(const Json& answer) {
  constexpr std::int64_t kPageSize = 10;
  const auto invalid = [] { throw FormatError("返佣记录分页响应无效"); };
  if (!answer.is_object()) invalid();
  if (const auto success = answer.find("success"); success != answer.end() && *success != true) invalid();
  // The panel's page, {data, total}, may arrive whole as the data of the envelope.
  const auto data = answer.find("data");
  const Json* list = data == answer.end() ? nullptr : &*data;
  const Json* total = nullptr;
  if (list && list->is_object()) {
    if (const auto inner = list->find("total"); inner != list->end()) total = &*inner;
    const auto inner = list->find("data");
    list = inner == list->end() ? nullptr : &*inner;
  }
  // The normalised envelope writes a null total where the panel sent none.
  if (!total)
    if (const auto outer = answer.find("total"); outer != answer.end() && !outer->is_null()) total = &*outer;
  if (!list || !list->is_array() || static_cast<std::int64_t>(list->size()) > kPageSize) invalid();
  const auto length = static_cast<std::int64_t>(list->size());
  if (total) {
    if (!total->is_number_integer() || (!total->is_number_unsigned() && total->get<std::int64_t>() < 0)) invalid();
    const std::uint64_t count = total->get<std::uint64_t>();
    if (static_cast<std::uint64_t>(length) != std::min<std::uint64_t>(count, kPageSize)) invalid();
  }
  std::set<std::int64_t> seen;
  for (const Json& entry : *list) {
    const auto id = entry.is_object() ? entry.find("id") : entry.end();
    std::optional<std::int64_t> value;
    if (id != entry.end() && id->is_number_integer()) {
      value = id->get<std::int64_t>();
    } else if (id != entry.end() && id->is_string()) {
      bool ok = false;
      const qlonglong parsed = QString::fromStdString(id->get<std::string>()).toLongLong(&ok);
      if (ok) value = parsed;
    }
    if (!value || *value < 1 || !seen.insert(*value).second) throw FormatError("返佣记录缺少有效标识");
  }
  return length;
}

}  // namespace

std::optional<std::string> usableSiteUrl(const std::string& text) {
  const QString trimmed = QString::fromStdString(text).trimmed();
  if (trimmed.contains(QLatin1Char('\\'))) return std::nullopt;
  const QUrl url(trimmed, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty() ||
      url.authority().contains(QLatin1Char('@'))) {
    return std::nullopt;
  }
  return trimmed.toStdString();
}

QCoro::Task<XbResult<XbShareLink>> XboardServiceImpl::getShareLink() {
  auto reading = runOperation<XbShareLink>("getShareLink", [this](ValidityScope scope) -> QCoro::Task<XbShareLink> {
    auto call = _sdk.shareLinkAdapter()->getShareLink(scope);
    const panelkit::ShareLinkModel link = co_await std::move(call);
    co_return XbShareLink{.enabled = link.enabled, .primaryUrl = link.primaryUrl, .backupUrl = link.backupUrl};
  });
  co_return co_await std::move(reading);
}

QCoro::Task<XbResult<List<XbNotice>>> XboardServiceImpl::getNotices() {
  auto reading = runOperation<List<XbNotice>>("getNotices", [this](ValidityScope scope) -> QCoro::Task<List<XbNotice>> {
    auto call = _sdk.noticeAdapter()->getNotices(1, scope);
    const List<panelkit::NoticeModel> notices = co_await std::move(call);
    std::vector<XbNotice> shown;
    for (const panelkit::NoticeModel& notice : notices) {
      if (!notice.show) continue;
      shown.push_back({.id = notice.id,
                       .title = notice.title,
                       .content = notice.content,
                       .publishedAt = dateTimeFromSeconds(notice.createdAt),
                       .updatedAt = notice.updatedAt});
    }
    co_return List<XbNotice>(std::move(shown));
  });
  co_return co_await std::move(reading);
}

QCoro::Task<XbResult<List<XbTutorial>>> XboardServiceImpl::getTutorials(IsActive isActive) {
  auto reading = runOperation<List<XbTutorial>>(
      "getTutorials",
      [this](ValidityScope scope) -> QCoro::Task<List<XbTutorial>> {
        auto call = _sdk.knowledgeListAdapter()->getItems(scope);
        const List<panelkit::KnowledgeItem> items = co_await std::move(call);
        std::vector<XbTutorial> kept;
        for (const panelkit::KnowledgeItem& item : items) {
          if (item.category != kOfficialClients && item.category != kIpTutorials) continue;
          kept.push_back({.id = item.id,
                          .ipTutorial = item.category == kIpTutorials,
                          .title = item.title,
                          .updatedAt = dateTimeFromSeconds(item.updatedAt)});
        }
        co_return List<XbTutorial>(std::move(kept));
      },
      std::move(isActive));
  co_return co_await std::move(reading);
}

QCoro::Task<XbResult<XbTutorialDetail>> XboardServiceImpl::getTutorialDetail(std::int64_t id, IsActive isActive) {
  auto reading = runOperation<XbTutorialDetail>(
      "getTutorialDetail",
      [this, id](ValidityScope scope) -> QCoro::Task<XbTutorialDetail> {
        auto call = _sdk.knowledgeAdapter()->getArticle(id, scope);
        const panelkit::KnowledgeArticle article = co_await std::move(call);
        // Looked up once the article is there, not beside it: an article that fails costs no
        // lookup, and nothing of the facade is left running behind a failed read.
        auto site = siteUrl();
        std::optional<std::string> base = co_await std::move(site);
        co_return XbTutorialDetail{.id = article.id,
                                   .ipTutorial = article.category == kIpTutorials,
                                   .title = article.title,
                                   .content = article.body,
                                   .resourceBase = std::move(base),
                                   .updatedAt = dateTimeFromSeconds(article.updatedAt)};
      },
      std::move(isActive));
  co_return co_await std::move(reading);
}

QCoro::Task<XbResult<std::int64_t>> XboardServiceImpl::getWithdrawalRecordCount(IsActive isActive) {
  auto reading = runOperation<std::int64_t>("getWithdrawalRecordCount", [this](ValidityScope scope) -> QCoro::Task<std::int64_t> {
    auto call = _sdk.httpService().getRequest("/api/v1/user/invite/details?current=1&page_size=10", {}, scope);
    const Json answer = co_await std::move(call);
    co_return countWithdrawalRecords(answer);
  }, std::move(isActive));
  co_return co_await std::move(reading);
}

QCoro::Task<std::optional<std::string>> XboardServiceImpl::siteUrl() {
  // A copy: QCoro moves from an lvalue handed to co_return, which would empty the kept address.
  if (_cachedSiteUrl) co_return std::optional<std::string>(_cachedSiteUrl);
  // Valid only while the lookup is waited for: one given up is neither repeated nor retried.
  const auto waited = std::make_shared<bool>(true);
  try {
    auto read = _sdk.withRequestScope(
        [this](ValidityScope scope) -> QCoro::Task<std::string> {
          auto call = _sdk.configAdapter()->getConfig(scope);
          const panelkit::ConfigModel config = co_await std::move(call);
          co_return config.appUrl;
        },
        [waited] { return *waited; });
    auto bounded = async::withTimeout(std::move(read), std::chrono::seconds(3),
                                      _options.clock ? *_options.clock : async::Clock::system());
    const std::string site = co_await std::move(bounded);
    _cachedSiteUrl = usableSiteUrl(site);
  } catch (...) {
    // No site address: the article's relative resources stay unresolved.
  }
  *waited = false;
  co_return std::optional<std::string>(_cachedSiteUrl);
}

QCoro::Task<XbResult<std::string>> XboardServiceImpl::getOfficialSiteUrl(IsActive isActive, bool quickLogin) {
  const int epoch = _sessionEpoch;
  const std::optional<int> revision = currentSdkRevision();
  // A quick-login link is a one-time credential: asked for only while the user is signed in.
  const IsActive active = [this, isActive, quickLogin, epoch, revision] {
    const bool signedIn = !quickLogin || (isSessionCurrent(epoch, revision) &&
                                          _sdk.sessionRevision().state == panelkit::AuthState::authenticated);
    return signedIn && (!isActive || isActive());
  };
  auto reading = runOperation<std::string>(
      "getOfficialSiteUrl",
      [this, quickLogin, active](ValidityScope scope) -> QCoro::Task<std::string> {
        auto call = _sdk.configAdapter()->getConfig(scope);
        const panelkit::ConfigModel config = co_await std::move(call);
        const std::optional<std::string> site = usableSiteUrl(config.appUrl);
        if (!site) throw FormatError("官网地址未配置或无效");
        if (!quickLogin) co_return *site;
        if (!active()) throw panelkit::RequestNotDispatchedException("登录状态已变化");
        auto asking = _sdk.httpService().postRequest("/api/v1/user/getQuickLoginUrl", Json{{"redirect", "dashboard"}},
                                                     scope);
        const Json answer = co_await std::move(asking);
        const auto success = answer.is_object() ? answer.find("success") : answer.end();
        const auto data = answer.is_object() ? answer.find("data") : answer.end();
        // A one-time link, opened in the browser: never one longer than any real address.
        if (data != answer.end()) panelkit::checkPanelTextBounds(*data, "data");
        const bool refused = success != answer.end() && *success == false;
        if (refused || data == answer.end() || !data->is_string() ||
            !isQuickLoginLinkOf(data->get<std::string>(), *site)) {
          throw FormatError("官网快捷登录链接无效");
        }
        co_return QString::fromStdString(data->get<std::string>()).trimmed().toStdString();
      },
      active);
  co_return co_await std::move(reading);
}

}  // namespace korvel::xboard
