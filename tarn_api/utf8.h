#pragma once

// UTF-8 validation, shared by the bindings and the native library.

#include "platform/base/utf8.h"

namespace tarn_api {

using korvel::firstInvalidUtf8;

}  // namespace tarn_api
