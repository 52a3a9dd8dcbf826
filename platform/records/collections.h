#pragma once

// Immutable, shared collections for record fields. Copies share one storage, so copying a
// record that holds 50,000 rules costs a reference-count increment, and comparing two copies
// stops at the identity test. Contents never change after construction; a change is a new
// collection.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/records/values.h"

namespace korvel {

namespace records::detail {

// Content hash computed once per storage (storage is immutable, so it never goes stale).
class CachedHash {
 public:
  template <class F>
  std::size_t get(F&& compute) const {
    std::size_t h = _hash.load(std::memory_order_relaxed);
    if (h != 0) return h;
    h = compute();
    if (h == 0) h = 0x9e3779b9u;  // 0 means "not computed yet"
    _hash.store(h, std::memory_order_relaxed);
    return h;
  }

 private:
  mutable std::atomic<std::size_t> _hash{0};
};

// The storage that copies of a collection share, counted in place: an element type then adds
// only its storage's destructor, not a shared_ptr control block and its templates.
class SharedStorage {
 public:
  SharedStorage() = default;
  SharedStorage(const SharedStorage&) = delete;
  SharedStorage& operator=(const SharedStorage&) = delete;
  virtual ~SharedStorage() = default;

 private:
  friend class StorageHandle;
  mutable std::atomic<std::size_t> _refs{1};
};

// One counted reference to a SharedStorage, or none.
class StorageHandle {
 public:
  StorageHandle() = default;
  // Takes over the one reference that a new storage starts with.
  explicit StorageHandle(SharedStorage* storage) noexcept : _storage(storage) {}
  StorageHandle(const StorageHandle& other) noexcept : _storage(other._storage) {
    if (_storage) _storage->_refs.fetch_add(1, std::memory_order_relaxed);
  }
  StorageHandle(StorageHandle&& other) noexcept : _storage(other._storage) { other._storage = nullptr; }
  StorageHandle& operator=(StorageHandle other) noexcept {
    std::swap(_storage, other._storage);
    return *this;
  }
  ~StorageHandle() {
    if (_storage && _storage->_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete _storage;
  }

  const SharedStorage* get() const { return _storage; }
  // The storage to change, when this is the only handle on it; null otherwise.
  SharedStorage* sole() const {
    return _storage && _storage->_refs.load(std::memory_order_acquire) == 1 ? _storage : nullptr;
  }
  explicit operator bool() const { return _storage != nullptr; }
  friend bool operator==(const StorageHandle& a, const StorageHandle& b) { return a._storage == b._storage; }

 private:
  SharedStorage* _storage = nullptr;
};

// Below this size a linear scan beats building a hash index.
inline constexpr std::size_t kIndexThreshold = 8;

// The positions of a large set's or map's elements by their hash. Untyped, so that its table
// compiles once in the library; an element type brings only its hash and equality.
class HashIndex {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // Whether the element at `position` of `owner` equals `*key`.
  using Matches = bool (*)(const void* owner, std::size_t position, const void* key);

  bool empty() const { return _slots.empty(); }
  // Room for `count` positions without growing.
  void reserve(std::size_t count);
  // The position of the element equal to `*key`, or kNone.
  std::size_t find(std::size_t hash, const void* key, const void* owner, Matches matches) const;
  // Adds a position whose element is not in the index yet.
  void insert(std::size_t hash, std::size_t position);

 private:
  struct Slot {
    std::size_t hash = 0;
    std::size_t position = kNone;  // kNone: free
  };
  std::size_t home(std::size_t hash) const;
  std::vector<Slot> _slots;  // a power of two in size, at most half full
  std::size_t _used = 0;
};

}  // namespace records::detail

// An ordered, immutable list.
template <class T>
class List {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;
  using iterator = const_iterator;

  List() = default;
  List(std::vector<T> items)  // NOLINT: a vector converts implicitly, as a list literal would
      : _data(items.empty() ? nullptr : new Storage(std::move(items))) {}
  List(std::initializer_list<T> items) : List(std::vector<T>(items)) {}
  template <class It>
  List(It first, It last) : List(std::vector<T>(first, last)) {}

  std::size_t size() const { return _data ? data()->items.size() : 0; }
  bool empty() const { return size() == 0; }
  const_iterator begin() const { return items().begin(); }
  const_iterator end() const { return items().end(); }
  // const_reference, not const T&: a list of bools hands out values.
  using const_reference = typename std::vector<T>::const_reference;
  const_reference operator[](std::size_t i) const { return items()[i]; }
  const_reference at(std::size_t i) const { return items().at(i); }
  const_reference front() const { return items().front(); }
  const_reference back() const { return items().back(); }
  // The stored elements, read-only.
  const std::vector<T>& items() const { return _data ? data()->items : emptyItems(); }
  // A mutable copy, to build a changed list from.
  std::vector<T> toVector() const { return items(); }
  // The same, moved out when this list is the only one holding its elements; the list is
  // left empty.
  std::vector<T> takeVector() && {
    std::vector<T> taken =
        _data.sole() ? std::move(static_cast<Storage*>(_data.sole())->items) : items();
    _data = {};
    return taken;
  }

  bool sharesStorageWith(const List& other) const { return _data == other._data; }

  friend bool operator==(const List& a, const List& b) {
    if (a._data == b._data) return true;
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!records::valueEquals(a[i], b[i])) return false;
    return true;
  }

  std::size_t contentHash() const {
    if (!_data) return records::kEmptyListHash;
    return data()->hash.get([this] {
      std::size_t h = records::kEmptyListHash;
      for (const auto& v : data()->items) h = records::hashCombine(h, records::hashOf(v));
      return h;
    });
  }

 private:
  struct Storage final : records::detail::SharedStorage {
    explicit Storage(std::vector<T> v) : items(std::move(v)) {}
    std::vector<T> items;
    records::detail::CachedHash hash;
  };
  static const std::vector<T>& emptyItems() {
    static const std::vector<T> empty;
    return empty;
  }
  const Storage* data() const { return static_cast<const Storage*>(_data.get()); }
  records::detail::StorageHandle _data;
};

// An immutable set that keeps insertion order for iteration; equality ignores order.
template <class T>
class Set {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;
  using iterator = const_iterator;

  Set() = default;
  // Later duplicates are dropped; the first occurrence keeps its place.
  Set(std::vector<T> items) {  // NOLINT
    if (!items.empty()) _data = records::detail::StorageHandle(new Storage(std::move(items)));
  }
  Set(std::initializer_list<T> items) : Set(std::vector<T>(items)) {}
  template <class It>
  Set(It first, It last) : Set(std::vector<T>(first, last)) {}

  std::size_t size() const { return _data ? data()->items.size() : 0; }
  bool empty() const { return size() == 0; }
  const_iterator begin() const { return items().begin(); }
  const_iterator end() const { return items().end(); }
  const std::vector<T>& items() const { return _data ? data()->items : emptyItems(); }
  std::vector<T> toVector() const { return items(); }

  bool contains(const T& v) const { return _data && data()->find(v); }

  friend bool operator==(const Set& a, const Set& b) {
    if (a._data == b._data) return true;
    if (a.size() != b.size()) return false;
    for (const auto& v : a)
      if (!b.contains(v)) return false;
    return true;
  }

  std::size_t contentHash() const {
    if (!_data) return records::kEmptySetHash;
    return data()->hash.get([this] {
      std::size_t h = records::kEmptySetHash;
      for (const auto& v : data()->items) h += records::mixHash(records::hashOf(v));
      return h;
    });
  }

 private:
  struct Storage final : records::detail::SharedStorage {
    explicit Storage(std::vector<T> v) {
      items.reserve(v.size());
      if (v.size() > records::detail::kIndexThreshold) {
        index.reserve(v.size());
        for (auto& x : v) {
          const std::size_t h = records::hashOf(x);
          if (index.find(h, &x, this, &matches) != records::detail::HashIndex::kNone) continue;
          index.insert(h, items.size());
          items.push_back(std::move(x));
        }
      } else {
        for (auto& x : v)
          if (!findLinear(x)) items.push_back(std::move(x));
      }
    }
    bool findLinear(const T& v) const {
      for (const auto& x : items)
        if (records::valueEquals(x, v)) return true;
      return false;
    }
    static bool matches(const void* owner, std::size_t position, const void* key) {
      return records::valueEquals(static_cast<const Storage*>(owner)->items[position], *static_cast<const T*>(key));
    }
    bool find(const T& v) const {
      return index.empty() ? findLinear(v)
                           : index.find(records::hashOf(v), &v, this, &matches) != records::detail::HashIndex::kNone;
    }

    std::vector<T> items;
    records::detail::HashIndex index;
    records::detail::CachedHash hash;
  };
  static const std::vector<T>& emptyItems() {
    static const std::vector<T> empty;
    return empty;
  }
  const Storage* data() const { return static_cast<const Storage*>(_data.get()); }
  records::detail::StorageHandle _data;
};

// An immutable map that keeps insertion order for iteration (and for JSON output);
// equality ignores order.
template <class K, class V>
class Map {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;
  using const_iterator = typename std::vector<value_type>::const_iterator;
  using iterator = const_iterator;

  Map() = default;
  // A repeated key keeps its first place and takes the last value, as a map literal does.
  Map(std::vector<value_type> entries) {  // NOLINT
    if (!entries.empty()) _data = records::detail::StorageHandle(new Storage(std::move(entries)));
  }
  Map(std::initializer_list<value_type> entries) : Map(std::vector<value_type>(entries)) {}

  std::size_t size() const { return _data ? data()->entries.size() : 0; }
  bool empty() const { return size() == 0; }
  const_iterator begin() const { return entries().begin(); }
  const_iterator end() const { return entries().end(); }
  const std::vector<value_type>& entries() const { return _data ? data()->entries : emptyEntries(); }
  std::vector<value_type> toVector() const { return entries(); }

  // The value under `key`, or nullptr.
  const V* find(const K& key) const {
    if (!_data) return nullptr;
    auto i = data()->indexOf(key);
    return i == kNone ? nullptr : &data()->entries[i].second;
  }
  bool contains(const K& key) const { return find(key) != nullptr; }
  const V& at(const K& key) const {
    if (auto* v = find(key)) return *v;
    throw std::out_of_range("key not in map");
  }

  friend bool operator==(const Map& a, const Map& b) {
    if (a._data == b._data) return true;
    if (a.size() != b.size()) return false;
    for (const auto& [k, v] : a) {
      const V* other = b.find(k);
      if (!other || !records::valueEquals(v, *other)) return false;
    }
    return true;
  }

  std::size_t contentHash() const {
    if (!_data) return records::kEmptyMapHash;
    return data()->hash.get([this] {
      std::size_t h = records::kEmptyMapHash;
      for (const auto& [k, v] : data()->entries)
        h += records::mixHash(records::hashCombine(records::hashOf(k), records::hashOf(v)));
      return h;
    });
  }

 private:
  static constexpr std::size_t kNone = records::detail::HashIndex::kNone;
  struct Storage final : records::detail::SharedStorage {
    explicit Storage(std::vector<value_type> in) {
      entries.reserve(in.size());
      const bool indexed = in.size() > records::detail::kIndexThreshold;
      if (indexed) index.reserve(in.size());
      for (auto& e : in) {
        const std::size_t h = indexed ? records::hashOf(e.first) : 0;
        std::size_t at = indexed ? index.find(h, &e.first, this, &matches) : linear(e.first);
        if (at != kNone) {
          entries[at].second = std::move(e.second);
          continue;
        }
        if (indexed) index.insert(h, entries.size());
        entries.push_back(std::move(e));
      }
    }
    static bool matches(const void* owner, std::size_t position, const void* key) {
      return records::valueEquals(static_cast<const Storage*>(owner)->entries[position].first,
                                  *static_cast<const K*>(key));
    }
    std::size_t linear(const K& key) const {
      for (std::size_t i = 0; i < entries.size(); ++i)
        if (records::valueEquals(entries[i].first, key)) return i;
      return kNone;
    }
    std::size_t indexOf(const K& key) const {
      return index.empty() ? linear(key) : index.find(records::hashOf(key), &key, this, &matches);
    }

    std::vector<value_type> entries;
    records::detail::HashIndex index;
    records::detail::CachedHash hash;
  };
  static const std::vector<value_type>& emptyEntries() {
    static const std::vector<value_type> empty;
    return empty;
  }
  const Storage* data() const { return static_cast<const Storage*>(_data.get()); }
  records::detail::StorageHandle _data;
};

namespace records {
template <class T>
inline constexpr bool isList = false;
template <class T>
inline constexpr bool isList<List<T>> = true;
template <class T>
inline constexpr bool isSet = false;
template <class T>
inline constexpr bool isSet<Set<T>> = true;
template <class T>
inline constexpr bool isMap = false;
template <class K, class V>
inline constexpr bool isMap<Map<K, V>> = true;
}  // namespace records

}  // namespace korvel
