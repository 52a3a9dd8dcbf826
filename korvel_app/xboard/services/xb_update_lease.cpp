#include "korvel_app/xboard/services/xb_update_lease.h"

namespace korvel::xboard {

std::shared_ptr<XbUpdateLease> XbUpdateGate::acquire() {
  if (_lease) return nullptr;
  _lease = std::make_shared<XbUpdateLease>();
  return _lease;
}

void XbUpdateGate::release(const std::shared_ptr<XbUpdateLease>& lease) {
  if (lease && _lease == lease) _lease.reset();
}

}  // namespace korvel::xboard
