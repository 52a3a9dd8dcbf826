#include "brisel_ui/lists/extent_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brisel {
namespace {

// Sums that should be zero come out of floating point with a tiny residue.
double snapped(double value) { return std::abs(value) < 1e-10 ? 0.0 : value; }

std::size_t lowbit(std::size_t i) { return i & (~i + 1); }

}  // namespace

ResizableFloat64List::ResizableFloat64List() : _storage(new double[kMinCapacity]()) {}

void ResizableFloat64List::reallocate(std::size_t capacity) {
  std::unique_ptr<double[]> storage(new double[capacity]());
  std::memcpy(storage.get(), _storage.get(), std::min(_length, capacity) * sizeof(double));
  _storage = std::move(storage);
  _capacity = capacity;
}

bool ResizableFloat64List::growFor(std::size_t newLength) {
  if (newLength == _length) return false;
  std::size_t capacity = _capacity;
  while (capacity < newLength) capacity *= 2;
  if (capacity != _capacity) reallocate(capacity);
  return true;
}

void ResizableFloat64List::shrinkFor(std::size_t newLength) {
  std::size_t capacity = _capacity;
  while (capacity > kMinCapacity && capacity / 2 >= newLength) capacity /= 2;
  if (capacity != _capacity) reallocate(capacity);
}

void ResizableFloat64List::resize(std::size_t newLength, double value) {
  if (!growFor(newLength)) return;
  for (std::size_t i = _length; i < newLength; ++i) _storage[i] = value;
  _length = newLength;
  shrinkFor(newLength);
}

void ResizableFloat64List::resizeWith(std::size_t newLength,
                                      const std::function<double(std::size_t)>& generator) {
  if (!growFor(newLength)) return;
  for (std::size_t i = _length; i < newLength; ++i) _storage[i] = generator(i);
  _length = newLength;
  shrinkFor(newLength);
}

FenwickTree FenwickTree::from(const double* storage, std::size_t size) {
  FenwickTree tree;
  tree._size = size;
  tree._slots.reset(new double[size + 1]());
  for (std::size_t i = 1; i <= size; ++i) {
    tree._slots[i] += storage[i - 1];
    if (std::size_t j = i + lowbit(i); j <= size) tree._slots[j] += tree._slots[i];
  }
  return tree;
}

void FenwickTree::update(std::size_t index, double delta) {
  for (std::size_t i = index + 1; i <= _size; i += lowbit(i)) _slots[i] += delta;
}

double FenwickTree::prefixSum(std::size_t count) const {
  double sum = 0;
  for (std::size_t i = count; i > 0; i -= lowbit(i)) sum += _slots[i];
  return sum;
}

std::size_t FenwickTree::search(double offset) const {
  std::size_t step = 1;
  while (step * 2 <= _size) step *= 2;
  if (_size == 0) step = 0;
  std::size_t position = 0;
  double remaining = offset;
  for (; step > 0 && position < _size; step /= 2) {
    if (position + step <= _size && _slots[position + step] <= remaining) {
      position += step;
      remaining -= _slots[position];
    }
  }
  return position;
}

FenwickTree& ExtentList::tree() {
  if (!_tree) _tree = std::make_unique<FenwickTree>(FenwickTree::from(_extents.data(), _extents.capacity()));
  return *_tree;
}

void ExtentList::storeExtent(std::size_t index, double extent) {
  const double old = _extents[index];
  // Re-measuring a row to the same extent is the common case of every layout.
  if (extent == old) return;
  _extents[index] = extent;
  _totalExtent = snapped(_totalExtent + (extent - old));
  if (_tree) _tree->update(index, extent - old);
}

double ExtentList::offsetOf(std::size_t index) { return tree().prefixSum(index); }

std::optional<std::size_t> ExtentList::itemAtOffset(double offset) {
  if (offset >= _totalExtent) return std::nullopt;
  return tree().search(offset);
}

void ExtentList::resize(std::size_t newLength, const Estimator& estimator) {
  const std::size_t length = _extents.length();
  if (newLength < length) {
    if (length - newLength < newLength) {
      for (std::size_t i = newLength; i < length; ++i) _totalExtent = snapped(_totalExtent - _extents[i]);
    } else {
      _totalExtent = 0;
      for (std::size_t i = 0; i < newLength; ++i) _totalExtent = snapped(_totalExtent + _extents[i]);
    }
  }
  double added = 0;
  const double uniform = estimator(std::nullopt);
  if (uniform > 0) {
    _extents.resize(newLength, uniform);
    if (newLength > length) added = double(newLength - length) * uniform;
  } else {
    _extents.resizeWith(newLength, [&](std::size_t i) {
      const double estimate = estimator(i);
      added += estimate;
      return estimate;
    });
  }
  if (newLength > length) _totalExtent = snapped(_totalExtent + added);
  _tree.reset();
}

}  // namespace brisel
