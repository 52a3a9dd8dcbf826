#pragma once

// Which notices a login has opened: one preferences entry per login, a JSON object of notice id
// (decimal) to the notice's update time when it was opened.

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "korvel_app/xboard/models/xb_notice.h"

namespace korvel::prefs {
class PrefsStore;
}

namespace korvel::xboard {

class NoticeReadStore {
 public:
  // The preferences store, or null when there is none.
  using Open = std::function<prefs::PrefsStore*()>;
  explicit NoticeReadStore(Open open) : _open(std::move(open)) {}

  static QString keyFor(const QString& owner);

  // The read marks of `owner`; empty when there are none or they cannot be read.
  std::map<std::int64_t, std::int64_t> load(const QString& owner) const;
  // Replaces the owner's marks with every given notice at its update time. Never fails: a
  // failure leaves the notices unread.
  void markAllRead(const std::vector<XbNotice>& notices, const QString& owner) const;

 private:
  Open _open;
};

// A notice is unread unless its mark is at least its update time.
bool hasUnreadNotices(const std::vector<XbNotice>& notices, const std::map<std::int64_t, std::int64_t>& marks);

}  // namespace korvel::xboard
