#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tarn_api/codec.h"
#include "tarn_api/wire.h"

namespace korvel::tarn {
namespace {

// Buffers from malloc, with the capacity of every allocation and resize recorded.
struct RecordingBuffers {
  static std::vector<std::uint64_t>& capacities() {
    static std::vector<std::uint64_t> recorded;
    return recorded;
  }
  static std::uint8_t* allocate(std::uint64_t capacity) {
    capacities().push_back(capacity);
    return static_cast<std::uint8_t*>(std::malloc(capacity));
  }
  static std::uint8_t* resize(std::uint8_t* buffer, std::uint64_t capacity) {
    capacities().push_back(capacity);
    return static_cast<std::uint8_t*>(std::realloc(buffer, capacity));
  }
  static void release(std::uint8_t* buffer) { std::free(buffer); }
  static BufferFunctions functions() {
    capacities().clear();
    return {&allocate, &resize, &release};
  }
};

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const WireEncoder& out) { return Bytes(out.bytes().begin(), out.bytes().end()); }

TEST(WireCodec, EncodesEachShapeInMachineOrder) {
  struct Case {
    const char* name;
    void (*encode)(WireEncoder&);
    Bytes expected;
  };
  const Case cases[] = {
      {"empty text is a zero length", [](WireEncoder& o) { o.putString(""); }, {0, 0, 0, 0}},
      {"text is its UTF-8 bytes", [](WireEncoder& o) { o.putString("é"); }, {2, 0, 0, 0, 0xc3, 0xa9}},
      {"absent optional is one zero byte",
       [](WireEncoder& o) { o.putOptional(std::optional<std::uint32_t>(), [](WireEncoder&, std::uint32_t) {}); },
       {0}},
      {"present optional is a flag and the value",
       [](WireEncoder& o) { o.putOptional(std::optional<std::uint32_t>(7), [](WireEncoder& w, std::uint32_t v) { w.putU32(v); }); },
       {1, 7, 0, 0, 0}},
      {"three 32-bit values are a count and twelve bytes",
       [](WireEncoder& o) { o.putList(std::vector<std::int32_t>{1, -1, 2}, [](WireEncoder& w, std::int32_t v) { w.putI32(v); }); },
       {3, 0, 0, 0, 1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 2, 0, 0, 0}},
      {"empty hotkey list is a zero count", [](WireEncoder& o) { sse_encode_list_hot_key_spec(o, {}); }, {0, 0, 0, 0}},
      {"size is eight bytes", [](WireEncoder& o) { o.putSize(0x0102030405060708ull); }, {8, 7, 6, 5, 4, 3, 2, 1}},
      {"enumeration is its index",
       [](WireEncoder& o) { o.putEnum(HotKeyModifier::shift); }, {5, 0, 0, 0}},
      {"hotkey spec is its fields in order",
       [](WireEncoder& o) {
         sse_encode_hot_key_spec(o, {.id = 2, .keyCode = 0x00070019, .modifiers = {HotKeyModifier::control, HotKeyModifier::alt}});
       },
       {2, 0, 0, 0, 0x19, 0, 0x07, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    WireEncoder out(RecordingBuffers::functions());
    c.encode(out);
    EXPECT_EQ(bytesOf(out), c.expected) << c.name;
  }
}

TEST(WireCodec, TextsAndBytesRoundTrip) {
  for (const std::string& text : std::vector<std::string>{"", "a", "Привет, 世界 🎉", std::string(1000, 'x')}) {
    WireEncoder out(RecordingBuffers::functions());
    out.putString(text);
    WireDecoder in(out.bytes());
    EXPECT_EQ(in.readString(), text);
    EXPECT_EQ(in.remaining(), 0u);
  }
}

TEST(WireCodec, RequestBufferGrowsToTwiceItsCapacityOrWhatIsNeeded) {
  WireEncoder out(RecordingBuffers::functions());
  ASSERT_EQ(out.capacity(), WireEncoder::kInitialCapacity);
  out.putSize(1);  // exactly fills the first 8 bytes: no growth
  EXPECT_EQ(out.capacity(), 8u);
  out.putU8(1);  // 9 needed: doubled to 16
  EXPECT_EQ(out.capacity(), 16u);
  out.putBytes(Bytes(100, 7));  // 9 + 4 + 100 = 113 needed, more than twice 16
  EXPECT_EQ(out.capacity(), 113u);
  out.putU8(1);  // 114 needed: doubled to 226
  EXPECT_EQ(out.capacity(), 226u);
  EXPECT_EQ(RecordingBuffers::capacities(), (std::vector<std::uint64_t>{8, 16, 113, 226}));

  // The contents survive every move of the buffer.
  WireDecoder in(out.bytes());
  EXPECT_EQ(in.readSize(), 1u);
  EXPECT_EQ(in.readU8(), 1u);
  EXPECT_EQ(in.readBytes(), Bytes(100, 7));
}

TEST(WireCodec, ReleasedBufferBelongsToTheReceiver) {
  WireEncoder out(RecordingBuffers::functions());
  out.putString("hello");
  auto buffer = out.release();
  EXPECT_EQ(buffer.length, 9u);
  EXPECT_EQ(std::memcmp(buffer.data + 4, "hello", 5), 0);
  EXPECT_TRUE(out.bytes().empty());
  RecordingBuffers::release(buffer.data);
}

TEST(WireCodec, DecodingRejectsMalformedAnswers) {
  struct Case {
    const char* name;
    Bytes answer;
    void (*decode)(WireDecoder&);
  };
  const Case cases[] = {
      {"overlong UTF-8", {2, 0, 0, 0, 0xc0, 0xaf}, [](WireDecoder& in) { in.readString(); }},
      {"lone continuation byte", {1, 0, 0, 0, 0x80}, [](WireDecoder& in) { in.readString(); }},
      {"UTF-16 surrogate", {3, 0, 0, 0, 0xed, 0xa0, 0x80}, [](WireDecoder& in) { in.readString(); }},
      {"cut multi-byte sequence", {2, 0, 0, 0, 0xe4, 0xb8}, [](WireDecoder& in) { in.readString(); }},
      {"beyond U+10FFFF", {4, 0, 0, 0, 0xf4, 0x90, 0x80, 0x80}, [](WireDecoder& in) { in.readString(); }},
      {"length past the end", {9, 0, 0, 0, 'a'}, [](WireDecoder& in) { in.readBytes(); }},
      {"integer cut short", {1, 2}, [](WireDecoder& in) { in.readU32(); }},
      {"unknown enumeration index", {4, 0, 0, 0}, [](WireDecoder& in) { in.readEnum<IpcEventKind>(); }},
      {"negative enumeration index", {0xff, 0xff, 0xff, 0xff}, [](WireDecoder& in) { in.readEnum<IpcEventKind>(); }},
      {"list count past the end", {0xff, 0xff, 0, 0, 1}, [](WireDecoder& in) { sse_decode_list_hot_key_failure(in); }},
  };
  for (const auto& c : cases) {
    WireDecoder in(c.answer);
    EXPECT_THROW(c.decode(in), TarnFormatError) << c.name;
  }
}

TEST(WireCodec, AnyNonZeroByteIsTrue) {
  const Bytes answer{0, 1, 2, 0xff};
  WireDecoder in(answer);
  EXPECT_FALSE(in.readBool());
  EXPECT_TRUE(in.readBool());
  EXPECT_TRUE(in.readBool());
  EXPECT_TRUE(in.readBool());
}

TEST(WireCodec, IpcEventDecodesItsBytesWhenTheOptionalFieldsAreAbsent) {
  // kind message, no connection id, three bytes, no message.
  const Bytes answer{1, 0, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c', 0};
  WireDecoder in(answer);
  const IpcEvent event = sse_decode_ipc_event(in);
  EXPECT_EQ(event, (IpcEvent{.kind = IpcEventKind::message, .connectionId = std::nullopt,
                             .data = List<std::uint8_t>{'a', 'b', 'c'}, .message = std::nullopt}));
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_EQ(records::textOf(IpcEventKind::connected), "IpcEventKind.connected");
}

TEST(WireCodec, RecordsRoundTrip) {
  const IpcEvent event{.kind = IpcEventKind::disconnected, .connectionId = 9, .data = {}, .message = "broken pipe"};
  const HotKeyFailure failure{.id = 4, .message = "taken"};
  WireEncoder out(RecordingBuffers::functions());
  sse_encode_ipc_event(out, event);
  sse_encode_hot_key_failure(out, failure);
  WireDecoder in(out.bytes());
  EXPECT_EQ(sse_decode_ipc_event(in), event);
  EXPECT_EQ(sse_decode_hot_key_failure(in), failure);
}

}  // namespace
}  // namespace korvel::tarn
