#pragma once

// The map under every JSON object (Json::object_t): its entries in insertion order, which is
// part of the documents we write, and, from kIndexFrom entries on, a hash index of their
// positions. A lookup (and so an insertion, which looks the key up first) costs the same
// however many keys the object holds: reading an object of n keys is linear in n, where a
// plain ordered vector of entries scanned all the keys before each new one.
//
// The entries are reachable only through the map's own members, so the index always matches
// them. Keys are texts; any text type finds a key without making a string of it.

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace korvel::records {

template <class K>
concept TextKey = std::is_convertible_v<const K&, std::string_view>;

template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
class OrderedIndexMap {
  static_assert(std::is_same_v<Key, std::string>, "JSON object keys are texts");
  using Entries = std::vector<std::pair<const Key, T>, Allocator>;

 public:
  using key_type = Key;
  using mapped_type = T;
  using value_type = typename Entries::value_type;
  using allocator_type = Allocator;
  using size_type = typename Entries::size_type;
  using difference_type = typename Entries::difference_type;
  using reference = typename Entries::reference;
  using const_reference = typename Entries::const_reference;
  using iterator = typename Entries::iterator;
  using const_iterator = typename Entries::const_iterator;
  using reverse_iterator = typename Entries::reverse_iterator;
  using const_reverse_iterator = typename Entries::const_reverse_iterator;
  // Transparent: the JSON library then looks keys up by any text type.
  using key_compare = std::equal_to<>;

  OrderedIndexMap() = default;
  explicit OrderedIndexMap(const Allocator& alloc) : _entries(alloc) {}
  // Like the vector it holds, a range keeps repeated keys; lookups find the first.
  template <class It>
  OrderedIndexMap(It first, It last, const Allocator& alloc = Allocator()) : _entries(first, last, alloc) {
    reindex();
  }
  OrderedIndexMap(std::initializer_list<value_type> init, const Allocator& alloc = Allocator())
      : _entries(init, alloc) {
    reindex();
  }
  OrderedIndexMap(const OrderedIndexMap&) = default;
  OrderedIndexMap& operator=(const OrderedIndexMap&) = default;
  OrderedIndexMap(OrderedIndexMap&& other) noexcept
      : _entries(std::move(other._entries)), _slots(std::move(other._slots)), _erased(std::exchange(other._erased, 0)) {
    other.clear();
  }
  OrderedIndexMap& operator=(OrderedIndexMap&& other) noexcept {
    _entries = std::move(other._entries);
    _slots = std::move(other._slots);
    _erased = std::exchange(other._erased, 0);
    other.clear();
    return *this;
  }
  ~OrderedIndexMap() = default;

  iterator begin() noexcept { return _entries.begin(); }
  const_iterator begin() const noexcept { return _entries.begin(); }
  const_iterator cbegin() const noexcept { return _entries.cbegin(); }
  iterator end() noexcept { return _entries.end(); }
  const_iterator end() const noexcept { return _entries.end(); }
  const_iterator cend() const noexcept { return _entries.cend(); }
  reverse_iterator rbegin() noexcept { return _entries.rbegin(); }
  const_reverse_iterator rbegin() const noexcept { return _entries.rbegin(); }
  reverse_iterator rend() noexcept { return _entries.rend(); }
  const_reverse_iterator rend() const noexcept { return _entries.rend(); }
  reference front() { return _entries.front(); }
  const_reference front() const { return _entries.front(); }
  reference back() { return _entries.back(); }
  const_reference back() const { return _entries.back(); }

  bool empty() const noexcept { return _entries.empty(); }
  size_type size() const noexcept { return _entries.size(); }
  size_type max_size() const noexcept { return std::min<size_type>(_entries.max_size(), kErased - 1); }
  size_type capacity() const noexcept { return _entries.capacity(); }
  void reserve(size_type count) {
    if (count > _entries.capacity()) grow(count);
  }

  template <TextKey K>
  iterator find(const K& key) {
    const std::size_t at = locate(key);
    return at == npos ? end() : begin() + static_cast<difference_type>(at);
  }
  template <TextKey K>
  const_iterator find(const K& key) const {
    const std::size_t at = locate(key);
    return at == npos ? end() : begin() + static_cast<difference_type>(at);
  }
  template <TextKey K>
  size_type count(const K& key) const {
    return locate(key) == npos ? 0 : 1;
  }
  template <TextKey K>
  bool contains(const K& key) const {
    return locate(key) != npos;
  }
  template <TextKey K>
  T& at(const K& key) {
    const std::size_t at = locate(key);
    if (at == npos) throw std::out_of_range("key not found");
    return _entries[at].second;
  }
  template <TextKey K>
  const T& at(const K& key) const {
    const std::size_t at = locate(key);
    if (at == npos) throw std::out_of_range("key not found");
    return _entries[at].second;
  }
  template <TextKey K>
  T& operator[](K&& key) {
    return emplace(std::forward<K>(key)).first->second;
  }
  template <TextKey K>
  const T& operator[](const K& key) const {
    return at(key);
  }

  // The entry of `key`, made from `args` at the end when there is none.
  template <TextKey K, class... Args>
  std::pair<iterator, bool> emplace(K&& key, Args&&... args) {
    if (const std::size_t at = locate(key); at != npos) return {begin() + static_cast<difference_type>(at), false};
    append(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
           std::forward_as_tuple(std::forward<Args>(args)...));
    return {std::prev(end()), true};
  }
  std::pair<iterator, bool> insert(const value_type& entry) { return emplace(entry.first, entry.second); }
  std::pair<iterator, bool> insert(value_type&& entry) { return emplace(entry.first, std::move(entry.second)); }
  template <class It>
    requires std::is_convertible_v<typename std::iterator_traits<It>::iterator_category, std::input_iterator_tag>
  void insert(It first, It last) {
    for (; first != last; ++first) insert(*first);
  }

  // Appends without looking the key up, for a caller that knows it is not there: a repeated
  // key would be found only where it first stands.
  template <class... Args>
  reference emplace_back(Args&&... args) {
    append(std::forward<Args>(args)...);
    return _entries.back();
  }
  void pop_back() {
    if (!_slots.empty()) {
      const std::uint32_t last = slotOf(_entries.size() - 1);
      for (std::size_t i = hashOf(_entries.back().first) & mask(); _slots[i] != kEmpty; i = (i + 1) & mask()) {
        if (_slots[i] == last) {
          _slots[i] = kErased;
          ++_erased;
          break;
        }
      }
    }
    _entries.pop_back();
  }

  template <TextKey K>
  size_type erase(const K& key) {
    const std::size_t at = locate(key);
    if (at == npos) return 0;
    eraseSpan(at, 1);
    return 1;
  }
  iterator erase(const_iterator pos) { return erase(pos, std::next(pos)); }
  iterator erase(const_iterator first, const_iterator last) {
    const auto at = static_cast<std::size_t>(first - cbegin());
    eraseSpan(at, static_cast<std::size_t>(last - first));
    return begin() + static_cast<difference_type>(at);
  }
  void clear() noexcept {
    _entries.clear();
    _slots.clear();
    _erased = 0;
  }

  // Entries in order, as the vector of entries compares; the index plays no part.
  friend bool operator==(const OrderedIndexMap& a, const OrderedIndexMap& b) { return a._entries == b._entries; }
  friend auto operator<=>(const OrderedIndexMap& a, const OrderedIndexMap& b) { return a._entries <=> b._entries; }

 private:
  // Below this many entries a scan is quicker than hashing the key.
  static constexpr std::size_t kIndexFrom = 16;
  // A slot holds an entry's position + 1; these two are no position.
  static constexpr std::uint32_t kEmpty = 0;
  static constexpr std::uint32_t kErased = 0xFFFFFFFF;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  static std::size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }
  static std::uint32_t slotOf(std::size_t position) { return static_cast<std::uint32_t>(position + 1); }
  std::size_t mask() const { return _slots.size() - 1; }

  std::size_t locate(std::string_view key) const {
    if (_slots.empty()) {
      for (std::size_t i = 0; i < _entries.size(); ++i)
        if (_entries[i].first == key) return i;
      return npos;
    }
    // Never more than half the slots are taken, so the probe meets an empty one.
    for (std::size_t i = hashOf(key) & mask();; i = (i + 1) & mask()) {
      const std::uint32_t slot = _slots[i];
      if (slot == kEmpty) return npos;
      if (slot != kErased && _entries[slot - 1].first == key) return slot - 1;
    }
  }

  // An entry made of `args` at the end, and in the index.
  template <class... Args>
  void append(Args&&... args) {
    if (_entries.size() < _entries.capacity()) {
      _entries.emplace_back(std::forward<Args>(args)...);
    } else {
      // Made first: the arguments may refer to an entry that growing moves.
      value_type entry(std::forward<Args>(args)...);
      grow(std::min(std::max<size_type>(1, 2 * _entries.capacity()), _entries.max_size()));
      _entries.push_back(std::move(entry));
    }
    added();
  }

  // Room for `capacity` entries. The vector's own growth would copy every entry, its value
  // with all that the value holds: the constant key makes moving an entry a copy that may
  // throw, so the vector copies to stay safe. Here the keys are copied and the values moved,
  // and moved back if a key cannot be copied.
  void grow(size_type capacity) {
    static_assert(std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>);
    Entries grown(_entries.get_allocator());
    grown.reserve(capacity);
    try {
      for (value_type& entry : _entries) {
        grown.emplace_back(std::piecewise_construct, std::forward_as_tuple(entry.first),
                           std::forward_as_tuple(std::move(entry.second)));
      }
    } catch (...) {
      for (std::size_t i = 0; i < grown.size(); ++i) _entries[i].second = std::move(grown[i].second);
      throw;
    }
    _entries = std::move(grown);
  }

  // The last entry was just appended.
  void added() noexcept {
    if (_slots.empty() ? _entries.size() >= kIndexFrom : (_entries.size() + _erased) * 2 > _slots.size()) {
      reindex();
      return;
    }
    if (!_slots.empty()) place(_entries.size() - 1, false);
  }

  // Puts a position in the index; `first` keeps an equal key already there (a range that
  // repeats a key).
  void place(std::size_t position, bool first) noexcept {
    const std::string& key = _entries[position].first;
    std::size_t i = hashOf(key) & mask();
    for (; _slots[i] != kEmpty && _slots[i] != kErased; i = (i + 1) & mask())
      if (first && _entries[_slots[i] - 1].first == key) return;
    if (_slots[i] == kErased) --_erased;
    _slots[i] = slotOf(position);
  }

  // Made anew. Without the memory for it the map goes on without an index, which a scan
  // stands in for, so that the index never misses an entry; the next entry tries again.
  void reindex() noexcept {
    std::vector<std::uint32_t>().swap(_slots);
    _erased = 0;
    if (_entries.size() < kIndexFrom) return;
    std::size_t count = 64;
    while (count < _entries.size() * 4) count *= 2;
    try {
      _slots.assign(count, kEmpty);
    } catch (const std::bad_alloc&) {
      std::vector<std::uint32_t>().swap(_slots);
      return;
    }
    for (std::size_t position = 0; position < _entries.size(); ++position) place(position, true);
  }

  void eraseSpan(std::size_t at, std::size_t count) {
    if (count == 0) return;
    // Entries cannot be assigned (their keys are constant): those after the span are rebuilt
    // in place, each from the one `count` further on.
    for (std::size_t i = at; i + count < _entries.size(); ++i) {
      std::destroy_at(&_entries[i]);
      std::construct_at(&_entries[i], std::move(_entries[i + count]));
    }
    for (std::size_t i = 0; i < count; ++i) _entries.pop_back();
    if (_slots.empty()) return;
    if (_entries.size() < kIndexFrom) {
      reindex();
      return;
    }
    for (std::uint32_t& slot : _slots) {
      if (slot == kEmpty || slot == kErased) continue;
      const std::size_t position = slot - 1;
      if (position >= at + count) {
        slot -= static_cast<std::uint32_t>(count);
      } else if (position >= at) {
        slot = kErased;
        ++_erased;
      }
    }
    if (_erased > _entries.size()) reindex();
  }

  Entries _entries;
  std::vector<std::uint32_t> _slots;  // empty below kIndexFrom entries, else a power of two
  std::size_t _erased = 0;            // slots marked kErased, which probes pass over
};

}  // namespace korvel::records
