#pragma once

// The panel's tutorials: the list and each article, read through the catalog snapshot cache so
// that a page shows them at once, and whether the account's plan offers the IP tutorial.

#include <cstdint>
#include <set>

#include "korvel_app/xboard/models/xb_panel_content.h"
#include "korvel_app/xboard/providers/catalog_read_cache.h"
#include "platform/container/notifier.h"
#include "platform/container/providers.h"
#include "platform/records/datetime.h"
#include "platform/records/collections.h"

namespace korvel::xboard {

inline constexpr const char* kTutorialListTimedOut = "教程目录加载超时";
inline constexpr const char* kSignInFirst = "请先登录";

// [id, title, update time in ms, IP-tutorial flag] per tutorial.
extern const SnapshotCodec<List<XbTutorial>> tutorialSnapshots;
// [id, title, update time in ms, IP-tutorial flag, content, resource base or null].
extern const SnapshotCodec<XbTutorialDetail> articleSnapshots;

// How long the tutorial list read may take.
extern const container::Provider<Duration> tutorialListTimeoutProvider;
extern const container::FutureProvider<List<XbTutorial>> tutorialsProvider;
extern const container::FutureProviderFamily<XbTutorialDetail, std::int64_t> tutorialDetailProvider;

// The plans whose accounts are shown the IP tutorial (a build setting).
const std::set<std::int64_t>& ipTutorialPlanIds();

// True while the signed-in account's plan is one of those and has not expired; it turns false
// by itself when the plan expires. Hiding the tutorial is no access control: the panel serves
// the article to anyone signed in.
class IpTutorialPlanAccess final : public container::Notifier<bool> {
 public:
  bool build() override;
};
extern const container::NotifierProvider<IpTutorialPlanAccess> ipTutorialPlanAccessProvider;

}  // namespace korvel::xboard
