#pragma once

// The rope functions of the dispatchers (see tarn_api/function_table.h).

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "outside/tarn/wire.h"

namespace tarn {

using Answer = std::vector<std::uint8_t>;

// The answer of a rope function that is served on the calling thread; nothing when
// `function` is none of them. Throws on a malformed request or a bad argument.
std::optional<Answer> runRopeSync(tarn_api::FunctionId function, Reader& request);

// For a rope function answered on a port: reads the request (and takes what it reads from a
// rope or an upload) on the calling thread, so that calls keep their order and see the rope
// as it was; the work it answers runs on a worker. Nothing when `function` is none of them.
std::optional<std::function<Answer()>> prepareRopeLater(tarn_api::FunctionId function, Reader& request);

// The reference counts of the two handle types.
void retainRope(const void* rope);
void releaseRope(const void* rope);
void retainUpload(const void* upload);
void releaseUpload(const void* upload);

}  // namespace tarn
