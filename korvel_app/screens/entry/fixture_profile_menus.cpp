#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <memory>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/providers/database_lists.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/profiles/profile_item.h"
#include "platform/async/stream.h"

namespace korvel::screens::entry {

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kMenuGiB = std::int64_t(1) << 30;
constexpr std::int64_t kMenuUrlId = 7001;
constexpr std::int64_t kMenuFileId = 7002;
constexpr std::int64_t kMenuCustomId = 7003;
// Where the right click falls on the card.
constexpr int kMenuPointX = 120;
constexpr int kMenuPointInset = 10;

models::Profile menuProfile(std::int64_t id, models::ProfileType type, std::string label, std::string url = {}) {
  models::Profile profile = models::Profile::create(std::move(label), std::move(url));
  profile.id = id;
  profile.type = type;
  profile.lastUpdateDate = DateTime::now().add(-std::chrono::duration_cast<std::chrono::microseconds>(5min));
  return profile;
}

// A count that arrives on the next turn, as the database's would.
async::Stream<std::int64_t> settledCount(std::int64_t count) {
  return async::Stream<std::int64_t>([count](async::Stream<std::int64_t>::Handlers handlers) {
    auto live = std::make_shared<bool>(true);
    QTimer::singleShot(0, [handlers, live, count] {
      if (*live && handlers.onData) handlers.onData(count);
    });
    return Subscription([live] { *live = false; });
  });
}

std::int64_t menuProfileIdOf(EntryPage page) {
  switch (page) {
    case EntryPage::profileMenuUrl: return kMenuUrlId;
    case EntryPage::profileMenuFile: return kMenuFileId;
    default: return kMenuCustomId;
  }
}

}  // namespace

bool isProfileMenuPage(EntryPage page) {
  return page == EntryPage::profileMenuUrl || page == EntryPage::profileMenuFile || page == EntryPage::profileMenuCustom;
}

std::vector<container::Override> profileMenuOverrides() {
  return {providers::profileGroupsCountProvider(kMenuCustomId).overrideWithBuild(
      [](container::Ref) { return settledCount(12); })};
}

void seedProfileMenus(ScreensFixture& fixture) {
  models::Profile work = menuProfile(kMenuUrlId, models::ProfileType::url, "Work VPN",
                                     "https://sub.example.com/api/v1/client?token=demo");
  work.subscriptionInfo = models::SubscriptionInfo{
      .upload = kMenuGiB / 2,
      .download = kMenuGiB,
      .total = 100 * kMenuGiB,
      .expire = QDateTime(QDate(2027, 9, 30), QTime(0, 0)).toSecsSinceEpoch()};
  const models::Profile office = menuProfile(kMenuFileId, models::ProfileType::file, "Office rules.yaml");
  const models::Profile custom = menuProfile(kMenuCustomId, models::ProfileType::custom, "My custom profile");
  // The file profile is the current one: the URL card has room for its expiry date.
  fixture.setProfiles({work, office, custom}, office.id);
}

void openProfileMenuOverlay(EntryPage page, brisel::BriselApp& root) {
  // The card's menu as a right click low on the card, under its name, opens it: the menu's
  // cards drawn in the page (a real one is a window of its own).
  const std::int64_t id = menuProfileIdOf(page);
  QWidget* home = root.home();
  ProfileItem* card = nullptr;
  for (int i = 0; i < 100; ++i) {
    for (ProfileItem* item : brisel::childrenOfType<ProfileItem>(&root))
      if (item->isVisible() && item->profile().id == id &&
          home->rect().contains(item->mapTo(home, item->rect().center())))
        card = item;
    if (card && !card->menuEntries().empty()) break;
    card = nullptr;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  if (!card) return;
  auto* menu = new brisel::PopupMenu(card->menuEntries(), {}, home);
  if (page == EntryPage::profileMenuUrl) {
    // Its "More" submenu open: the entries only a URL profile has.
    const auto& entries = menu->state().entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (!entries[i].children.empty()) menu->openSubmenu(int(i));
  }
  const QSize size = menu->sizeHint();
  const QPoint at = card->mapTo(home, QPoint(kMenuPointX, card->height() - kMenuPointInset));
  const int shadow = brisel::PopupMenu::kShadowRoom;
  const int left = std::clamp(at.x() - shadow, -shadow, std::max(-shadow, home->width() - size.width() + shadow - 8));
  menu->setGeometry(QRect(QPoint(left, at.y() - shadow), size));
  menu->show();
  menu->raise();
}

}  // namespace korvel::screens::entry
