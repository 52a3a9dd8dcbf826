#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace korvel::common {

// The search box of every filterable list: the lower-cased words of the search text. An item
// matches when each word occurs somewhere in its texts, in any order.
class SearchQuery {
 public:
  explicit SearchQuery(std::string_view text = {});

  const std::vector<std::string>& terms() const { return _terms; }
  bool isNotEmpty() const { return !_terms.empty(); }

  // True without terms; else every term occurs in the present values joined by "\n".
  bool matches(std::initializer_list<std::optional<std::string_view>> values) const;
  bool matches(const std::vector<std::optional<std::string>>& values) const;
  // `text` is already joined and lower-cased (a row's cached search text).
  bool matchesPrepared(std::string_view text) const;

  // The present values joined by "\n" and lower-cased: what matchesPrepared takes.
  static std::string prepare(std::initializer_list<std::optional<std::string_view>> values);
  static std::string prepare(const std::vector<std::optional<std::string>>& values);

  bool operator==(const SearchQuery&) const = default;

 private:
  std::vector<std::string> _terms;
};

// The prepared search texts of shared immutable items, kept while each item lives. Entries
// are keyed by the item's control block and address, so a text can neither go stale (the
// item cannot change) nor be handed to another item (the block of a dead item stays reserved
// while its entry holds it); entries of dead items are dropped as the cache grows. One per
// item type, on the UI thread.
template <class U>
class SearchTextCache {
 public:
  template <class Make>
  const std::string& textOf(const std::shared_ptr<const U>& item, const Make& make) {
    const Key key{item, item.get()};
    auto found = _texts.find(key);
    if (found != _texts.end()) return found->second;
    if (_texts.size() >= _pruneAt) prune();
    return _texts.emplace(key, make()).first->second;
  }

  std::size_t size() const { return _texts.size(); }

 private:
  struct Key {
    std::weak_ptr<const U> owner;
    const U* address;
  };
  // Ordered by control block first; the address only tells apart aliases of one block.
  struct KeyLess {
    bool operator()(const Key& a, const Key& b) const {
      if (a.owner.owner_before(b.owner)) return true;
      if (b.owner.owner_before(a.owner)) return false;
      return std::less<const U*>{}(a.address, b.address);
    }
  };
  static constexpr std::size_t kMinimumPrune = 64;

  void prune() {
    std::erase_if(_texts, [](const auto& entry) { return entry.first.owner.expired(); });
    _pruneAt = std::max(kMinimumPrune, 2 * _texts.size());
  }

  std::map<Key, std::string, KeyLess> _texts;
  std::size_t _pruneAt = kMinimumPrune;
};

namespace detail {

template <class T>
struct SearchCacheOf {
  using Type = void;
};
template <class U>
struct SearchCacheOf<std::shared_ptr<const U>> {
  using Type = SearchTextCache<U>;
};
template <class U>
struct SearchCacheOf<std::shared_ptr<U>> {
  using Type = SearchTextCache<U>;
};

}  // namespace detail

// The items whose texts match `query`, in their order; every item without terms. `textsOf`
// gives an item's texts (std::vector<std::optional<std::string>>). Shared items can keep
// their prepared text in `texts`; other items prepare it for every match.
template <class T, class TextsOf>
std::vector<T> searchItems(const std::vector<T>& items, const SearchQuery& query, const TextsOf& textsOf,
                           typename detail::SearchCacheOf<T>::Type* texts = nullptr) {
  if (!query.isNotEmpty()) return items;
  std::vector<T> found;
  for (const T& item : items) {
    bool matched = false;
    if constexpr (!std::is_void_v<typename detail::SearchCacheOf<T>::Type>) {
      if (texts && item) {
        matched = query.matchesPrepared(texts->textOf(item, [&] { return SearchQuery::prepare(textsOf(item)); }));
      } else {
        matched = query.matches(textsOf(item));
      }
    } else {
      matched = query.matches(textsOf(item));
    }
    if (matched) found.push_back(item);
  }
  return found;
}

}  // namespace korvel::common
