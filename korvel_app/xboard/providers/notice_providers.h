#pragma once

// The notices of the signed-in login with whether one is new to it, and the store of the notices
// it has opened.

#include <memory>

#include "korvel_app/xboard/models/xb_notice.h"
#include "korvel_app/xboard/services/notice_read_store.h"
#include "platform/container/providers.h"

namespace korvel::xboard {

// The opened-notice marks in the application's preferences; marks nothing while they are not open.
extern const container::Provider<std::shared_ptr<const NoticeReadStore>> noticeReadStoreProvider;

// The empty state unless the panel is ready and signed in (no request then); otherwise the
// panel's notices with the unread flag of the login's marks, or the panel error. Each answer is
// an object of its own, so that a view can tell the very state it has opened from a later one.
// Disposed when nothing follows it; never retried by the container.
extern const container::FutureProvider<std::shared_ptr<const XbNoticeState>> noticeStateProvider;

}  // namespace korvel::xboard
