// The bodies of the records that cross to the native library.

#include "tarn_api/types.h"

namespace korvel::tarn {

KORVEL_RECORD_IMPL(IpcEvent)
KORVEL_RECORD_IMPL(HotKeySpec)
KORVEL_RECORD_IMPL(HotKeyFailure)

}  // namespace korvel::tarn
