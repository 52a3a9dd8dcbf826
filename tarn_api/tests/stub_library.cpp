// A library that claims to come from another interface definition.
#include "tarn_api/content_hash.h"

extern "C" __attribute__((visibility("default"))) int tarn_api_content_hash(void) {
  return tarn_api::kContentHash ^ 0x5a5a5a5a;
}
