#include "brisel_ui/lists/extent_manager.h"

#include <cmath>
#include <stdexcept>

#include "brisel_ui/lists/layout_pass.h"

namespace brisel {

void ExtentManager::setLength(std::size_t itemCount) {
  if (itemCount == _extentList.length()) return;
  _extentList.resize(itemCount, [this](std::optional<std::size_t> index) {
    return _delegate.estimateExtentForItem(index);
  });
}

void ListController::centreOnItem(std::size_t index, SliverViewport& viewport) {
  if (!_extentManager) throw std::logic_error("ListController.centreOnItem: the controller is not attached");
  const double target = _extentManager->centringOffsetOf(index);
  const double pixels = viewport.pixels();
  const bool stays = !std::isfinite(target) ||
                     (target <= viewport.minScrollExtent() && pixels == viewport.minScrollExtent()) ||
                     (target >= viewport.maxScrollExtent() && pixels == viewport.maxScrollExtent());
  if (stays) {
    // Left pending, the reveal would make a later layout far away build every item up to it.
    _extentManager->cancelReveal();
    return;
  }
  viewport.jumpTo(target);
}

}  // namespace brisel
