#pragma once

// One main-axis extent per item of a variable-extent list: measured where the item has been
// laid out, estimated elsewhere. Offsets, the item at an offset and the total come from a
// Fenwick tree of partial sums in logarithmic time.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace brisel {

// A growable array of doubles whose capacity is a power of two, never below 16; it doubles
// and halves so that alternating small size changes do not reallocate.
class ResizableFloat64List {
 public:
  static constexpr std::size_t kMinCapacity = 16;

  ResizableFloat64List();

  double operator[](std::size_t i) const { return _storage[i]; }
  double& operator[](std::size_t i) { return _storage[i]; }
  std::size_t length() const { return _length; }
  std::size_t capacity() const { return _capacity; }
  const double* data() const { return _storage.get(); }

  void resize(std::size_t newLength, double value);
  void resizeWith(std::size_t newLength, const std::function<double(std::size_t)>& generator);

 private:
  // Returns false when the length does not change.
  bool growFor(std::size_t newLength);
  void shrinkFor(std::size_t newLength);
  void reallocate(std::size_t capacity);

  std::size_t _length = 0;
  std::size_t _capacity = kMinCapacity;
  std::unique_ptr<double[]> _storage;
};

class FenwickTree {
 public:
  // Built over all `size` entries of the storage, in one linear pass.
  static FenwickTree from(const double* storage, std::size_t size);

  std::size_t size() const { return _size; }
  void update(std::size_t index, double delta);
  // Sum of the entries 0 .. count - 1.
  double prefixSum(std::size_t count) const;
  // The largest count k with prefixSum(k) <= offset (entries non-negative).
  std::size_t search(double offset) const;

 private:
  std::size_t _size = 0;
  std::unique_ptr<double[]> _slots;
};

class ExtentList {
 public:
  // Called without an index: one extent for every item, or 0 (or less) when items differ.
  using Estimator = std::function<double(std::optional<std::size_t> index)>;

  double operator[](std::size_t index) const { return _extents[index]; }
  std::size_t length() const { return _extents.length(); }
  double totalExtent() const { return _totalExtent; }
  std::size_t capacity() const { return _extents.capacity(); }
  bool hasTree() const { return _tree != nullptr; }

  void storeExtent(std::size_t index, double extent);
  double offsetOf(std::size_t index);
  std::optional<std::size_t> itemAtOffset(double offset);
  void resize(std::size_t newLength, const Estimator& estimator);

 private:
  FenwickTree& tree();

  ResizableFloat64List _extents;
  double _totalExtent = 0;
  std::unique_ptr<FenwickTree> _tree;
};

}  // namespace brisel
