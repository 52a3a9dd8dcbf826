#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace korvel::container {

// A bounded history buffer that keeps the newest entries (bound 0: unbounded). Successive
// values share one storage: copyWithAdded() and copyWithReplaced() change it in place and
// return a new value with version + 1, so every change yields a value unequal to the old one
// while nothing is copied. Two values are equal when they share the storage and the version;
// a holder always replaces its state with the newest value and never reads an older one (it
// would show the newer entries). Appending at the bound overwrites the oldest slot of a ring,
// O(1) whatever the bound. Not thread-safe: one event loop owns it.
template <class T>
class FixedList {
 public:
  // Keeps the newest `maxLength` entries of `list` (all when maxLength is 0); version 0.
  explicit FixedList(std::size_t maxLength = 0, std::vector<T> list = {})
      : _storage(std::make_shared<Storage>(maxLength, std::move(list))) {}

  // Appends in place, dropping the oldest entry when the bound is reached.
  void add(T item) { _storage->push(std::move(item)); }

  // add(), then a new value over the same storage with version + 1.
  FixedList copyWithAdded(T item) {
    add(std::move(item));
    return FixedList(_storage, _version + 1);
  }

  // Writes each entry at its index (0 is the oldest), then a new value with version + 1.
  // An index outside the list is a caller's error and changes nothing.
  FixedList copyWithReplaced(const std::map<std::size_t, T>& items) {
    for (const auto& [index, item] : items)
      if (index >= size()) throw std::out_of_range("FixedList index " + std::to_string(index) + " out of range");
    for (const auto& [index, item] : items) _storage->at(index) = item;
    _storage->view.reset();
    return FixedList(_storage, _version + 1);
  }

  // A new list over a copy of the entries, version 0; unequal to this one.
  FixedList clone() const { return FixedList(_storage->maxLength, _storage->ordered()); }

  // Empties the storage in place.
  void clear() { _storage->clear(); }

  // A read-only copy of the entries, oldest first, made once per change of the storage.
  std::shared_ptr<const std::vector<T>> list() const {
    if (!_storage->view) _storage->view = std::make_shared<const std::vector<T>>(_storage->ordered());
    return _storage->view;
  }

  const T& operator[](std::size_t index) const { return _storage->at(index); }
  std::size_t size() const { return _storage->ring.size(); }
  bool empty() const { return _storage->ring.empty(); }
  std::size_t maxLength() const { return _storage->maxLength; }
  std::int64_t version() const { return _version; }

  std::size_t hashValue() const {
    return std::hash<const void*>{}(_storage.get()) ^ (std::hash<std::int64_t>{}(_version) * 31);
  }

  friend bool operator==(const FixedList& a, const FixedList& b) {
    return a._storage == b._storage && a._version == b._version;
  }

 private:
  struct Storage {
    Storage(std::size_t bound, std::vector<T> list) : maxLength(bound), ring(std::move(list)) {
      if (maxLength != 0 && ring.size() > maxLength)
        ring.erase(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(ring.size() - maxLength));
    }

    // Until the bound is reached the ring is a plain vector (head 0); after that `head` is
    // the oldest slot and each append overwrites it.
    void push(T item) {
      if (maxLength == 0 || ring.size() < maxLength) {
        ring.push_back(std::move(item));
      } else {
        ring[head] = std::move(item);
        head = (head + 1) % maxLength;
      }
      view.reset();
    }
    T& at(std::size_t index) {
      if (index >= ring.size()) throw std::out_of_range("FixedList index " + std::to_string(index) + " out of range");
      return ring[head == 0 ? index : (head + index) % ring.size()];
    }
    std::vector<T> ordered() const {
      std::vector<T> out;
      out.reserve(ring.size());
      for (std::size_t i = 0; i < ring.size(); ++i) out.push_back(ring[(head + i) % ring.size()]);
      return out;
    }
    void clear() {
      ring.clear();
      head = 0;
      view.reset();
    }

    std::size_t maxLength;
    std::vector<T> ring;
    std::size_t head = 0;
    std::shared_ptr<const std::vector<T>> view;
  };

  FixedList(std::shared_ptr<Storage> storage, std::int64_t version)
      : _storage(std::move(storage)), _version(version) {}

  std::shared_ptr<Storage> _storage;
  std::int64_t _version = 0;
};

}  // namespace korvel::container

template <class T>
struct std::hash<korvel::container::FixedList<T>> {
  std::size_t operator()(const korvel::container::FixedList<T>& list) const { return list.hashValue(); }
};
