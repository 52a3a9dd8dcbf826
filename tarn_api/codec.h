#pragma once

// Encoders and decoders of the types that cross the boundary, named after the types as the
// interface definition names them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarn_api/types.h"
#include "tarn_api/wire.h"

namespace korvel::tarn {

inline void sse_encode_String(WireEncoder& out, std::string_view v) { out.putString(v); }
inline std::string sse_decode_String(WireDecoder& in) { return in.readString(); }
inline std::vector<std::string> sse_decode_list_String(WireDecoder& in) {
  return in.readList([](WireDecoder& i) { return i.readString(); });
}

inline void sse_encode_list_prim_u_8(WireEncoder& out, std::span<const std::uint8_t> v) { out.putBytes(v); }
inline std::vector<std::uint8_t> sse_decode_list_prim_u_8(WireDecoder& in) { return in.readBytes(); }

inline void sse_encode_opt_list_prim_u_8(WireEncoder& out, const std::optional<std::vector<std::uint8_t>>& v) {
  out.putOptional(v, [](WireEncoder& o, const std::vector<std::uint8_t>& bytes) { o.putBytes(bytes); });
}
inline std::optional<std::vector<std::uint8_t>> sse_decode_opt_list_prim_u_8(WireDecoder& in) {
  return in.readOptional([](WireDecoder& i) { return i.readBytes(); });
}

inline void sse_encode_ipc_event(WireEncoder& out, const IpcEvent& v) {
  out.putEnum(v.kind);
  out.putOptional(v.connectionId, [](WireEncoder& o, std::uint32_t id) { o.putU32(id); });
  out.putBytes(v.data.items());
  out.putOptional(v.message, [](WireEncoder& o, const std::string& text) { o.putString(text); });
}
inline IpcEvent sse_decode_ipc_event(WireDecoder& in) {
  IpcEvent event;
  event.kind = in.readEnum<IpcEventKind>();
  event.connectionId = in.readOptional([](WireDecoder& i) { return i.readU32(); });
  event.data = in.readBytes();
  event.message = in.readOptional([](WireDecoder& i) { return i.readString(); });
  return event;
}

inline void sse_encode_hot_key_spec(WireEncoder& out, const HotKeySpec& v) {
  out.putI32(v.id);
  out.putI32(v.keyCode);
  out.putList(v.modifiers, [](WireEncoder& o, HotKeyModifier m) { o.putEnum(m); });
}
inline HotKeySpec sse_decode_hot_key_spec(WireDecoder& in) {
  HotKeySpec spec;
  spec.id = in.readI32();
  spec.keyCode = in.readI32();
  spec.modifiers = in.readList([](WireDecoder& i) { return i.readEnum<HotKeyModifier>(); });
  return spec;
}

inline void sse_encode_list_hot_key_spec(WireEncoder& out, const std::vector<HotKeySpec>& v) {
  out.putList(v, [](WireEncoder& o, const HotKeySpec& spec) { sse_encode_hot_key_spec(o, spec); });
}

inline void sse_encode_hot_key_failure(WireEncoder& out, const HotKeyFailure& v) {
  out.putU32(v.id);
  out.putString(v.message);
}
inline HotKeyFailure sse_decode_hot_key_failure(WireDecoder& in) {
  HotKeyFailure failure;
  failure.id = in.readU32();
  failure.message = in.readString();
  return failure;
}
inline std::vector<HotKeyFailure> sse_decode_list_hot_key_failure(WireDecoder& in) {
  return in.readList([](WireDecoder& i) { return sse_decode_hot_key_failure(i); });
}

inline TarnFoldRange sse_decode_tarn_fold_range(WireDecoder& in) {
  TarnFoldRange range;
  range.start = in.readI32();
  range.end = in.readI32();
  return range;
}
inline std::vector<TarnFoldRange> sse_decode_list_tarn_fold_range(WireDecoder& in) {
  return in.readList([](WireDecoder& i) { return sse_decode_tarn_fold_range(i); });
}

inline GuideBlock sse_decode_guide_block(WireDecoder& in) {
  GuideBlock block;
  block.startLine = in.readI32();
  block.endLine = in.readI32();
  block.indentLevel = in.readI32();
  block.leadingColumns = in.readI32();
  return block;
}
inline std::vector<GuideBlock> sse_decode_list_guide_block(WireDecoder& in) {
  return in.readList([](WireDecoder& i) { return sse_decode_guide_block(i); });
}

}  // namespace korvel::tarn
