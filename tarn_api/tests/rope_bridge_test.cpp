#include "tarn_api/rope_bridge.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/testsupport/event_loop.h"
#include "tarn_api/errors.h"
#include "tarn_api/handle.h"
#include "tarn_api/ipc_server.h"
#include "tarn_api/tarn_lib.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::tarn {
namespace {

using korvel::testing::runUntilComplete;
using RopeBytes = std::vector<std::uint8_t>;

RopeBytes ropeBytesOf(std::string_view text) { return RopeBytes(text.begin(), text.end()); }

class RopeBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::initTarnLib(); }
};

// The real bindings, with a record of the calls that open ropes from bytes.
class RecordingRopeApi final : public TarnLibApi {
 public:
  explicit RecordingRopeApi(TarnLibApi& real) : _real(real) {}

  std::vector<std::string> calls;

  QCoro::Task<std::shared_ptr<IpcServer>> ipcServerBind(std::string socketPath) override {
    return _real.ipcServerBind(std::move(socketPath));
  }
  QCoro::Task<> ipcServerClose(const OpaqueHandle& server) override { return _real.ipcServerClose(server); }
  Subscription ipcServerEvents(const OpaqueHandle& server, StreamHandlers<IpcEvent> handlers) override {
    return _real.ipcServerEvents(server, std::move(handlers));
  }
  void ipcServerSend(const OpaqueHandle& server, std::span<const std::uint8_t> data) override {
    _real.ipcServerSend(server, data);
  }
  void ipcServerExpectPeer(const OpaqueHandle& server, std::uint32_t pid) override {
    _real.ipcServerExpectPeer(server, pid);
  }
  QCoro::Task<std::string> evaluateScript(std::string script, std::string config) override {
    return _real.evaluateScript(std::move(script), std::move(config));
  }
  Subscription hotKeyEvents(StreamHandlers<std::uint32_t> handlers) override {
    return _real.hotKeyEvents(std::move(handlers));
  }
  QCoro::Task<> initApp() override { return _real.initApp(); }
  QCoro::Task<std::vector<HotKeyFailure>> setHotKeys(std::vector<HotKeySpec> specs) override {
    return _real.setHotKeys(std::move(specs));
  }
  QCoro::Task<std::optional<std::vector<std::uint8_t>>> transcodeCharset(std::vector<std::uint8_t> bytes,
                                                                        std::string label, bool lossy) override {
    return _real.transcodeCharset(std::move(bytes), std::move(label), lossy);
  }
  std::vector<std::string> ropeLines(const OpaqueHandle& rope, std::uint64_t first, std::uint64_t end) override {
    return _real.ropeLines(rope, first, end);
  }
  std::uint64_t ropeCharToLine(const OpaqueHandle& rope, std::uint64_t offset) override {
    return _real.ropeCharToLine(rope, offset);
  }
  std::unique_ptr<RopeBridge> ropeFromText(std::string_view text) override { return _real.ropeFromText(text); }
  QCoro::Task<std::unique_ptr<RopeBridge>> ropeFromBytes(std::vector<std::uint8_t> bytes) override {
    calls.push_back("fromBytes " + std::to_string(bytes.size()));
    return _real.ropeFromBytes(std::move(bytes));
  }
  std::string ropeText(const OpaqueHandle& rope) override { return _real.ropeText(rope); }
  void ropeInsert(const OpaqueHandle& rope, std::uint64_t offset, std::string_view text) override {
    _real.ropeInsert(rope, offset, text);
  }
  std::uint64_t ropeLenChars(const OpaqueHandle& rope) override { return _real.ropeLenChars(rope); }
  std::uint64_t ropeLenLines(const OpaqueHandle& rope) override { return _real.ropeLenLines(rope); }
  std::string ropeLine(const OpaqueHandle& rope, std::uint64_t line) override { return _real.ropeLine(rope, line); }
  std::uint64_t ropeLineToChar(const OpaqueHandle& rope, std::uint64_t line) override {
    return _real.ropeLineToChar(rope, line);
  }
  QCoro::Task<std::unique_ptr<RopeBridge>> ropeFromPath(std::string path) override {
    return _real.ropeFromPath(std::move(path));
  }
  void ropeRemove(const OpaqueHandle& rope, std::uint64_t start, std::uint64_t end) override {
    _real.ropeRemove(rope, start, end);
  }
  bool ropeCompare(const OpaqueHandle& rope, const OpaqueHandle& other, std::uint64_t spliceStart,
                   std::uint64_t spliceLength, std::string_view spliceText) override {
    return _real.ropeCompare(rope, other, spliceStart, spliceLength, spliceText);
  }
  std::string ropeSlice(const OpaqueHandle& rope, std::uint64_t start, std::uint64_t end) override {
    return _real.ropeSlice(rope, start, end);
  }
  std::unique_ptr<RopeBridge> ropeCopy(const OpaqueHandle& rope) override { return _real.ropeCopy(rope); }
  QCoro::Task<std::vector<std::uint8_t>> ropeUtf8(const OpaqueHandle& rope) override { return _real.ropeUtf8(rope); }
  QCoro::Task<std::unique_ptr<RopeBridge>> uploadFinish(const OpaqueHandle& upload) override {
    calls.push_back("finish");
    return _real.uploadFinish(upload);
  }
  std::unique_ptr<RopeUpload> uploadNew(std::uint64_t total) override {
    calls.push_back("begin " + std::to_string(total));
    return _real.uploadNew(total);
  }
  QCoro::Task<> uploadAppend(const OpaqueHandle& upload, std::vector<std::uint8_t> bytes) override {
    calls.push_back("append " + std::to_string(bytes.size()));
    return _real.uploadAppend(upload, std::move(bytes));
  }
  QCoro::Task<std::vector<TarnFoldRange>> ropeFoldRanges(const OpaqueHandle& rope, std::uint64_t indentWidth) override {
    return _real.ropeFoldRanges(rope, indentWidth);
  }
  std::optional<std::uint64_t> ropeMatchingBracket(const OpaqueHandle& rope, std::uint64_t offset) override {
    return _real.ropeMatchingBracket(rope, offset);
  }
  std::vector<GuideBlock> ropeGuideBlocks(const OpaqueHandle& rope, std::uint64_t first, std::uint64_t last,
                                          std::uint64_t indentWidth) override {
    return _real.ropeGuideBlocks(rope, first, last, indentWidth);
  }
  QCoro::Task<std::vector<std::string>> ropeWords(const OpaqueHandle& rope) override { return _real.ropeWords(rope); }

 private:
  TarnLibApi& _real;
};

TEST_F(RopeBridgeTest, LinesAndOffsetsAtTheEnds) {
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t chars;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"empty", "", 0, {""}},
      {"one line", "abc", 3, {"abc"}},
      {"final break", "a\n", 2, {"a", ""}},
      {"only breaks", "\n\n", 2, {"", "", ""}},
      {"carriage returns stay", "a\r\nb\rc", 6, {"a\r", "b\rc"}},
      {"outside the BMP", "\xF0\x9F\x98\x80x\n\xE4\xB8\xAD", 4, {"\xF0\x9F\x98\x80x", "\xE4\xB8\xAD"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rope = RopeBridge::fromText(c.text);
    EXPECT_EQ(rope->lenChars(), c.chars);
    ASSERT_EQ(rope->lenLines(), c.lines.size());
    EXPECT_EQ(rope->lines(0, c.lines.size()), c.lines);
    EXPECT_EQ(rope->toText(), c.text);
    // The first and the last position, and the line after the last.
    EXPECT_EQ(rope->charToLine(0), 0u);
    EXPECT_EQ(rope->charToLine(c.chars), c.lines.size() - 1);
    EXPECT_EQ(rope->lineToChar(0), 0u);
    EXPECT_EQ(rope->lineToChar(c.lines.size()), c.chars);
    EXPECT_EQ(rope->line(c.lines.size() - 1), c.lines.back());
    EXPECT_EQ(rope->slice(c.chars, c.chars), "");
    EXPECT_EQ(rope->slice(0, c.chars), c.text);
    // One past the ends fails and leaves the rope as it was.
    EXPECT_THROW(rope->charToLine(c.chars + 1), TarnPanicError);
    EXPECT_THROW(rope->lineToChar(c.lines.size() + 1), TarnPanicError);
    EXPECT_THROW(rope->line(c.lines.size()), TarnPanicError);
    EXPECT_THROW(rope->lines(0, c.lines.size() + 1), TarnPanicError);
    EXPECT_THROW(rope->slice(0, c.chars + 1), TarnPanicError);
    EXPECT_THROW(rope->insert(c.chars + 1, "x"), TarnPanicError);
    EXPECT_THROW(rope->remove(0, c.chars + 1), TarnPanicError);
    EXPECT_EQ(rope->toText(), c.text);
  }
}

TEST_F(RopeBridgeTest, TextThatIsNotUtf8IsRefusedAndChangesNothing) {
  const auto rope = RopeBridge::fromText("keep");
  const char* bad[] = {"\xC3", "\xED\xA0\x80" /* a lone surrogate */, "\xC0\xAF" /* overlong */, "a\xFF"};
  for (const char* text : bad) {
    EXPECT_THROW(rope->insert(2, text), TarnPanicError) << text;
    EXPECT_THROW(RopeBridge::fromText(text), TarnPanicError) << text;
  }
  EXPECT_EQ(rope->toText(), "keep");
  EXPECT_EQ(rope->lenChars(), 4u);
}

TEST_F(RopeBridgeTest, SameTextComparesWithASplice) {
  const auto a = RopeBridge::fromText("abcdefg");
  const auto b = RopeBridge::fromText("abcxyfg");
  EXPECT_FALSE(a->sameText(*b));
  EXPECT_TRUE(a->sameText(*b, 3, 2, "xy"));
  EXPECT_TRUE(a->sameText(*a));
  EXPECT_FALSE(a->sameText(*b, 3, 2, "xz"));
  EXPECT_THROW(a->sameText(*b, 6, 2, ""), TarnPanicError);
  const auto longer = RopeBridge::fromText("ab\xF0\x9F\x98\x80");
  EXPECT_TRUE(longer->sameText(*RopeBridge::fromText("a"), 1, 2, ""));
}

TEST_F(RopeBridgeTest, ADisposedHandleCannotBeUsed) {
  auto rope = RopeBridge::fromText("x");
  const auto other = RopeBridge::fromText("x");
  rope->dispose();
  rope->dispose();
  EXPECT_THROW(rope->lenChars(), TarnStateError);
  EXPECT_THROW(other->sameText(*rope), TarnStateError);
  EXPECT_THROW(rope->duplicate(), TarnStateError);
  // The failed comparison lent nothing that is never given back.
  EXPECT_EQ(other->toText(), "x");
}

TEST_F(RopeBridgeTest, BytesOpenInOneCallUpToTheChunkSizeAndInPiecesAbove) {
  struct Case {
    std::size_t size;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {262'144, {"fromBytes 262144"}},
      {262'145, {"begin 262145", "append 262144", "append 1", "finish"}},
      {2 * 262'144 + 10, {"begin 524298", "append 262144", "append 262144", "append 10", "finish"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // A two-byte character ends the first piece or straddles its end.
    std::string text(c.size, 'a');
    const std::size_t split = c.size == 262'144 ? 262'142 : 262'143;
    text[split] = '\xC3';
    text[split + 1] = '\xA9';
    text[10] = '\r';
    text[11] = '\n';
    RecordingRopeApi api(TarnLib::instance().api());
    const auto rope = runUntilComplete(openRopeFromBytes(api, ropeBytesOf(text)));
    EXPECT_EQ(api.calls, c.calls);
    std::string expected = text;
    expected.erase(10, 1);  // "\r\n" became "\n"
    EXPECT_EQ(rope->toText(), expected);
    EXPECT_EQ(rope->lenLines(), 2u);
  }
}

TEST_F(RopeBridgeTest, BytesThatAreNotUtf8FailWhateverTheirSize) {
  for (const std::size_t size : {std::size_t(5), std::size_t(262'145), std::size_t(600'000)}) {
    SCOPED_TRACE(size);
    RopeBytes bytes(size, 'a');
    bytes[size - 1] = 0xFF;
    try {
      runUntilComplete(openRopeFromBytes(ropeBytesOf(std::string(bytes.begin(), bytes.end()))));
      ADD_FAILURE() << "opened";
    } catch (const EditorOpenError& e) {
      EXPECT_EQ(e.kind(), EditorOpenErrorKind::notUtf8);
      EXPECT_NE(e.message().find(std::to_string(size - 1)), std::string::npos) << e.message();
    }
  }
}

TEST_F(RopeBridgeTest, AnUploadTakesNoMoreThanItsTotalAndMustBeComplete) {
  const auto upload = RopeUpload::begin(4);
  runUntilComplete(upload->append(ropeBytesOf("ab")));
  EXPECT_THROW(runUntilComplete(upload->append(ropeBytesOf("cde"))), TarnPanicError);
  try {
    runUntilComplete(upload->finish());
    ADD_FAILURE() << "finished";
  } catch (const EditorOpenError& e) {
    EXPECT_EQ(e.kind(), EditorOpenErrorKind::unreadable);
  }
  EXPECT_THROW(runUntilComplete(upload->finish()), TarnPanicError);
}

TEST_F(RopeBridgeTest, OpeningAFileGivesItsTextOrWhyNot) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string folder = dir.path().toStdString();
  auto write = [&](const std::string& name, std::string_view bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
    return folder + "/" + name;
  };
  const std::string good = write("good.yaml", "a: 1\r\nb: \xE4\xB8\xAD\n");
  const auto rope = runUntilComplete(RopeBridge::openFile(good));
  EXPECT_EQ(rope->toText(), "a: 1\nb: \xE4\xB8\xAD\n");

  auto failure = [](const std::string& path) -> std::optional<EditorOpenErrorKind> {
    try {
      runUntilComplete(RopeBridge::openFile(path));
    } catch (const EditorOpenError& e) {
      EXPECT_FALSE(e.message().empty());
      return e.kind();
    }
    return std::nullopt;
  };
  EXPECT_EQ(failure(folder + "/missing.yaml"), EditorOpenErrorKind::notFound);
  EXPECT_EQ(failure(good + "/below-a-file"), EditorOpenErrorKind::notFound);
  EXPECT_EQ(failure(""), EditorOpenErrorKind::notFound);
  EXPECT_EQ(failure(write("latin1.txt", "caf\xE9")), EditorOpenErrorKind::notUtf8);
  EXPECT_EQ(failure(folder), EditorOpenErrorKind::unreadable);
  const std::string fifo = folder + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(failure(fifo), EditorOpenErrorKind::unreadable);
}

TEST_F(RopeBridgeTest, AFileWithoutReadPermissionIsUnreadable) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root, which reads any file whatever its mode";
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/secret.yaml";
  std::ofstream(path) << "a: 1\n";
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  try {
    runUntilComplete(RopeBridge::openFile(path));
    ADD_FAILURE() << "opened";
  } catch (const EditorOpenError& e) {
    EXPECT_EQ(e.kind(), EditorOpenErrorKind::unreadable);
  }
  ::chmod(path.c_str(), 0600);
}

TEST_F(RopeBridgeTest, EditorOpenErrorIsAValue) {
  const EditorOpenError a(EditorOpenErrorKind::notUtf8, "m");
  EXPECT_EQ(a, EditorOpenError(EditorOpenErrorKind::notUtf8, "m"));
  EXPECT_FALSE(a == EditorOpenError(EditorOpenErrorKind::unreadable, "m"));
  EXPECT_EQ(a.hash(), EditorOpenError(EditorOpenErrorKind::notUtf8, "m").hash());
  EXPECT_STREQ(a.what(), "EditorOpenError(kind: EditorOpenErrorKind.notUtf8, message: m)");
}

}  // namespace
}  // namespace korvel::tarn
