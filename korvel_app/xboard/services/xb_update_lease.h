#pragma once

// One update download at a time: whoever holds the gate's lease downloads; the others are told
// it is busy.

#include <memory>

namespace korvel::xboard {

class XbUpdateLease {};

class XbUpdateGate {
 public:
  // A new lease when none is held, else none.
  std::shared_ptr<XbUpdateLease> acquire();
  // Clears the gate only when it still holds `lease`.
  void release(const std::shared_ptr<XbUpdateLease>& lease);
  bool held() const { return _lease != nullptr; }

 private:
  std::shared_ptr<XbUpdateLease> _lease;
};

}  // namespace korvel::xboard
