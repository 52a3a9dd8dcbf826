// The bodies of the records that cross to the native library.

#include "tarn_api/types.h"

namespace korvel::tarn {

KORVEL_RECORD_IMPL(IpcEvent)
KORVEL_RECORD_IMPL(HotKeySpec)
KORVEL_RECORD_IMPL(HotKeyFailure)
KORVEL_RECORD_IMPL(TarnFoldRange)
KORVEL_RECORD_IMPL(GuideBlock)

}  // namespace korvel::tarn
