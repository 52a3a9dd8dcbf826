#include "korvel_app/xboard/services/prefs_subscription_cache.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include <QString>

#include "korvel_app/xboard/services/panel_user_key.h"
#include "platform/records/json.h"

namespace korvel::xboard {

std::map<std::string, std::pair<std::uint64_t, async::Completer<void>>> PrefsSubscriptionCache::_ownerWrites;

namespace {

std::uint64_t nextOperationId() {
  static std::uint64_t last = 0;
  return ++last;
}

// The characters of a UTF-8 text: the masks count characters, not bytes.
std::u32string characters(const std::string& text) {
  return QString::fromStdString(text).toStdU32String();
}
std::string utf8Of(const std::u32string& text) { return QString::fromStdU32String(text).toStdString(); }

}  // namespace

std::string maskEmail(const std::string& email) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = email.find('@', start);
    parts.push_back(email.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  if (parts.size() == 2) {
    const std::u32string local = characters(parts[0]);
    if (local.size() >= 2) return utf8Of(local.substr(0, 2)) + "***@" + parts[1];
  }
  return "***@" + (parts.size() >= 2 ? parts[1] : std::string("***"));
}

std::string maskUuid(const std::string& uuid) {
  const std::u32string chars = characters(uuid);
  if (chars.size() < 8) return "***";
  return utf8Of(chars.substr(0, 8)) + "***";
}

XbDomainSubscription maskedSubscription(const XbDomainSubscription& subscription) {
  XbDomainSubscription masked = subscription;
  masked.email = maskEmail(subscription.email);
  masked.uuid = maskUuid(subscription.uuid.reveal());
  return masked;
}

template <class R>
QCoro::Task<R> PrefsSubscriptionCache::_queued(std::string owner, std::function<R()> operation) {
  std::optional<async::Completer<void>> previous;
  if (auto it = _ownerWrites.find(owner); it != _ownerWrites.end()) previous = it->second.second;
  const std::uint64_t id = nextOperationId();
  async::Completer<void> mine;
  _ownerWrites.insert_or_assign(owner, std::pair(id, mine));
  struct Finish {
    std::string owner;
    std::uint64_t id;
    async::Completer<void> mine;
    ~Finish() {
      mine.complete();
      auto it = _ownerWrites.find(owner);
      if (it != _ownerWrites.end() && it->second.first == id) _ownerWrites.erase(it);
    }
  } finish{owner, id, mine};
  // The chain goes on whatever the previous operation did.
  if (previous) co_await *previous;
  if constexpr (std::is_void_v<R>) operation();
  else co_return operation();
}

QCoro::Task<void> PrefsSubscriptionCache::save(XbDomainSubscription subscription, std::function<bool()> isCurrent,
                                          std::optional<std::string> accessToken) {
  const std::string owner = userIdHash(accessToken);
  const std::string key = kSubscriptionCachePrefix + owner;
  const std::string json = maskedSubscription(subscription).toJson().dump();
  auto writing = _queued<void>(owner, [this, key, json, isCurrent] {
    if (!isCurrent || !isCurrent()) return;
    const auto stored = _preferences.setString(key, json);
    if (!stored.ok()) throw std::runtime_error(stored.error().message);
    if (!isCurrent()) (void)_preferences.remove(key);
  });
  co_await std::move(writing);
}

QCoro::Task<void> PrefsSubscriptionCache::clearOwner(std::string owner) {
  const std::string key = kSubscriptionCachePrefix + owner;
  auto removing = _queued<void>(owner, [this, key] {
    const auto removed = _preferences.remove(key);
    if (!removed.ok()) throw std::runtime_error(removed.error().message);
  });
  co_await std::move(removing);
}

QCoro::Task<std::optional<XbDomainSubscription>> PrefsSubscriptionCache::read(std::string owner) {
  const std::string key = kSubscriptionCachePrefix + owner;
  auto reading = _queued<std::optional<XbDomainSubscription>>(owner, [this, key]() -> std::optional<XbDomainSubscription> {
    const auto text = _preferences.getString(key);
    if (!text) return std::nullopt;
    try {
      return parseStoredAccount(*text);
    } catch (const std::exception&) {
      (void)_preferences.remove(key);
      return std::nullopt;
    }
  });
  co_return co_await std::move(reading);
}

}  // namespace korvel::xboard
