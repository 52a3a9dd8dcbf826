#include "platform/records/collections.h"

namespace korvel::records::detail {

void HashIndex::reserve(std::size_t count) {
  std::size_t size = 16;
  while (size < count * 2) size *= 2;
  if (size <= _slots.size()) return;
  std::vector<Slot> old(size);
  old.swap(_slots);
  _used = 0;
  for (const Slot& s : old)
    if (s.position != kNone) insert(s.hash, s.position);
}

// Fibonacci hashing: the top bits of the product, as element hashes may be the identity.
std::size_t HashIndex::home(std::size_t hash) const {
  return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * 0x9e3779b97f4a7c15ull) >> 32) &
         (_slots.size() - 1);
}

std::size_t HashIndex::find(std::size_t hash, const void* key, const void* owner, Matches matches) const {
  if (_slots.empty()) return kNone;
  const std::size_t mask = _slots.size() - 1;
  for (std::size_t i = home(hash);; i = (i + 1) & mask) {
    const Slot& s = _slots[i];
    if (s.position == kNone) return kNone;
    if (s.hash == hash && matches(owner, s.position, key)) return s.position;
  }
}

void HashIndex::insert(std::size_t hash, std::size_t position) {
  if ((_used + 1) * 2 > _slots.size()) reserve(_used + 1);
  const std::size_t mask = _slots.size() - 1;
  std::size_t i = home(hash);
  while (_slots[i].position != kNone) i = (i + 1) & mask;
  _slots[i] = Slot{hash, position};
  ++_used;
}

}  // namespace korvel::records::detail
