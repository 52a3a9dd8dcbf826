#pragma once

#include "codeloom/controller.h"

namespace korvel::codeloom {

// The system clipboard for the editor, over QClipboard. Writes and reads are synchronous and
// so come in order; a text of any length is handed over as it is, since the platform converts
// it only when another program asks for it.
ClipboardAccess systemClipboard();

}  // namespace korvel::codeloom
