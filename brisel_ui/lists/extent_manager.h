#pragma once

// The extents of one list, with the hooks through which a list controller asks the list's
// layout where an item would be centred.

#include <cstddef>
#include <optional>

#include "brisel_ui/lists/extent_list.h"

namespace brisel {

class SliverViewport;

// What the extent manager needs of the list that owns it.
class ExtentManagerDelegate {
 public:
  virtual ~ExtentManagerDelegate() = default;
  // The extent to assume for an item not yet laid out; without an index, one extent for
  // every item or 0 when they differ. Valid once the list has been laid out.
  virtual double estimateExtentForItem(std::optional<std::size_t> index) = 0;
  virtual double offsetToRevealItem(std::size_t index) = 0;
  // A reveal that moved nothing: its item need not be corrected.
  virtual void cancelReveal() = 0;
};

class ExtentManager {
 public:
  explicit ExtentManager(ExtentManagerDelegate& delegate) : _delegate(delegate) {}

  void storeExtent(std::size_t index, double extent) { _extentList.storeExtent(index, extent); }
  double offsetOf(std::size_t index) { return _extentList.offsetOf(index); }
  std::optional<std::size_t> itemAtOffset(double offset) { return _extentList.itemAtOffset(offset); }
  double totalExtent() const { return _extentList.totalExtent(); }
  void setLength(std::size_t itemCount);
  double centringOffsetOf(std::size_t index) { return _delegate.offsetToRevealItem(index); }
  void cancelReveal() { _delegate.cancelReveal(); }

  ExtentList& extentList() { return _extentList; }
  const ExtentList& extentList() const { return _extentList; }

 private:
  ExtentManagerDelegate& _delegate;
  ExtentList _extentList;
};

// Jumps a list to an item that may never have been built.
class ListController {
 public:
  bool isAttached() const { return _extentManager != nullptr; }
  ExtentManager* extentManager() const { return _extentManager; }
  void setExtentManager(ExtentManager* manager) { _extentManager = manager; }

  // Centres the item in `viewport`; the target is not clamped, the scroll position settles.
  // Throws std::logic_error on a detached controller.
  void centreOnItem(std::size_t index, SliverViewport& viewport);

 private:
  ExtentManager* _extentManager = nullptr;
};

}  // namespace brisel
