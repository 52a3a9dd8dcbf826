#include "korvel_app/xboard/services/notice_read_store.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/prefs/prefs_store.h"

namespace korvel::xboard {

QString NoticeReadStore::keyFor(const QString& owner) { return QStringLiteral("xb_notice_read_v1_") + owner; }

std::map<std::int64_t, std::int64_t> NoticeReadStore::load(const QString& owner) const {
  prefs::PrefsStore* store = _open ? _open() : nullptr;
  if (!store) return {};
  const auto text = store->getString(keyFor(owner).toStdString());
  if (!text) return {};
  const nlohmann::json json = nlohmann::json::parse(*text, nullptr, false);
  if (!json.is_object()) return {};
  std::map<std::int64_t, std::int64_t> marks;
  for (const auto& [name, value] : json.items()) {
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
    if (error != std::errc() || end != name.data() + name.size() || name.empty()) return {};
    if (value.is_number_integer()) {
      marks[id] = value.get<std::int64_t>();
    } else if (value.is_number_float() && std::isfinite(value.get<double>()) &&
               std::abs(value.get<double>()) < 9.2e18) {
      marks[id] = std::int64_t(value.get<double>());
    } else {
      return {};
    }
  }
  return marks;
}

void NoticeReadStore::markAllRead(const std::vector<XbNotice>& notices, const QString& owner) const {
  try {
    prefs::PrefsStore* store = _open ? _open() : nullptr;
    if (!store) return;
    nlohmann::json marks = nlohmann::json::object();
    for (const XbNotice& notice : notices) marks[std::to_string(notice.id)] = notice.updatedAt;
    (void)store->setString(keyFor(owner).toStdString(), marks.dump());
  } catch (...) {
    // Unmarked notices only count as unread again.
  }
}

bool hasUnreadNotices(const std::vector<XbNotice>& notices, const std::map<std::int64_t, std::int64_t>& marks) {
  for (const XbNotice& notice : notices) {
    const auto mark = marks.find(notice.id);
    if (mark == marks.end() || mark->second < notice.updatedAt) return true;
  }
  return false;
}

}  // namespace korvel::xboard
