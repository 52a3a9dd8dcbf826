#include "korvel_app/xboard/providers/notice_providers.h"

#include <optional>
#include <string>
#include <utility>

#include "korvel_app/common/preferences.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/services/panel_user_key.h"
#include "panelkit/src/core/auth/token_storage.h"

namespace korvel::xboard {

namespace {

std::shared_ptr<const XbNoticeState> emptyState() { return std::make_shared<const XbNoticeState>(); }

// The owner of the read marks: the digest of the stored token, "anon" when it cannot be read.
QCoro::Task<QString> readOwner(container::Ref ref) {
  try {
    const std::shared_ptr<panelkit::TokenStorage> tokens = ref.read(injectedTokenStorageProvider);
    if (!tokens) co_return QString::fromUtf8(kAnonymousOwner.data(), qsizetype(kAnonymousOwner.size()));
    auto reading = tokens->readToken();
    const std::optional<std::string> token = co_await std::move(reading);
    co_return QString::fromStdString(userIdHash(token));
  } catch (...) {
  }
  co_return QString::fromUtf8(kAnonymousOwner.data(), qsizetype(kAnonymousOwner.size()));
}

QCoro::Task<std::shared_ptr<const XbNoticeState>> readNotices(container::Ref ref) {
  const bool ready = ref.watch(bootstrapReadyProvider);
  const bool signedIn = ref.watch(authStateProvider) == AuthState::authenticated;
  if (!ready || !signedIn) co_return emptyState();
  const std::shared_ptr<XboardService> service = ref.watch(xboardServiceProvider);
  const std::shared_ptr<const NoticeReadStore> store = ref.watch(noticeReadStoreProvider);

  auto reading = service->getNotices();
  const XbResult<List<XbNotice>> result = co_await std::move(reading);
  if (!result.isSuccess()) rethrowDomainError(result.error());
  std::vector<XbNotice> notices(result.value().begin(), result.value().end());
  if (notices.empty() || !ref.mounted()) co_return emptyState();

  auto owning = readOwner(ref);
  const QString owner = co_await std::move(owning);
  const bool unread = store && hasUnreadNotices(notices, store->load(owner));
  co_return std::make_shared<const XbNoticeState>(XbNoticeState{std::move(notices), unread, owner});
}

}  // namespace

const container::Provider<std::shared_ptr<const NoticeReadStore>> noticeReadStoreProvider(
    "noticeReadStoreProvider", [](container::Ref) -> std::shared_ptr<const NoticeReadStore> {
      return std::make_shared<const NoticeReadStore>([] { return common::preferences().store(); });
    });

const container::FutureProvider<std::shared_ptr<const XbNoticeState>> noticeStateProvider(
    "noticeStateProvider", [](container::Ref ref) { return readNotices(std::move(ref)); },
    container::Lifetime::autoDispose, noAutomaticAccountRetry);

}  // namespace korvel::xboard
