// Reading a captured 10 MB body of Protocol Buffers messages sent with gzip: Base64, gzip,
// and the schema-less rendering together (readMitmBody), against zlib's inflate of the same
// gzip bytes alone. After the runs the ratio of the medians is printed, with the sizes.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <QByteArray>
#include <cstdio>
#include <string>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/common/mitm_body.h"
#include "korvel_app/models/core.h"

namespace mitm_body_bench {

constexpr std::size_t kBodyBytes = 10'000'000;

void putVarint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7f) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

void putBytes(std::string& out, int field, const std::string& bytes) {
  putVarint(out, (static_cast<std::uint64_t>(field) << 3) | 2);
  putVarint(out, bytes.size());
  out += bytes;
}

// A feed of items, each with an id, a title, a price (fixed64), tags and a nested author.
std::string protobufMessages() {
  std::string out;
  for (std::uint64_t i = 0; out.size() < kBodyBytes; ++i) {
    std::string author;
    putBytes(author, 1, "author " + std::to_string(i % 977));
    putVarint(author, 2 << 3);
    putVarint(author, i * 31);
    std::string item;
    putVarint(item, 1 << 3);
    putVarint(item, i);
    putBytes(item, 2, "Item number " + std::to_string(i) + " of the feed");
    putVarint(item, (3 << 3) | 1);
    for (int k = 0; k < 8; ++k) item += static_cast<char>((i >> (k * 8)) & 0xff);
    putBytes(item, 4, "tag-" + std::to_string(i % 13));
    putBytes(item, 5, author);
    putBytes(out, 1, item);
  }
  return out;
}

std::string gzipped(const std::string& bytes) {
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, bytes.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

const std::string& plain() {
  static const std::string bytes = protobufMessages();
  return bytes;
}
const std::string& compressed() {
  static const std::string bytes = gzipped(plain());
  return bytes;
}
const korvel::models::MitmBody& body() {
  static const korvel::models::MitmBody captured{
      .data = QByteArray::fromStdString(compressed()).toBase64().toStdString(), .encoding = "gzip"};
  return captured;
}

void BM_ReadMitmBody(benchmark::State& state) {
  for (auto _ : state) {
    auto content = korvel::common::readMitmBody(body(), "application/x-protobuf");
    benchmark::DoNotOptimize(content);
  }
}

void BM_ZlibInflate(benchmark::State& state) {
  std::string out(plain().size(), '\0');
  for (auto _ : state) {
    z_stream stream{};
    inflateInit2(&stream, 31);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed().data()));
    stream.avail_in = static_cast<uInt>(compressed().size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (inflate(&stream, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
    inflateEnd(&stream);
    benchmark::DoNotOptimize(out.data());
  }
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_ReadMitmBody)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
  return korvel::bench::runWithRatios(
      argc, argv, {{"readMitmBody vs zlib inflate alone", "BM_ReadMitmBody", "BM_ZlibInflate"}}, [] {
        const auto content = korvel::common::readMitmBody(body(), "application/x-protobuf");
        std::printf("body: %zu bytes of messages, %zu bytes gzip, %zu of Base64; rendered %s, %zu bytes of text\n",
                    plain().size(), compressed().size(), body().data.size(),
                    content.format == korvel::common::MitmBodyFormat::protobuf ? "as Protocol Buffers" : "NOT",
                    content.text.size());
      });
}

KORVEL_BENCH_ENTRY(mitm_body_bench, run);

}  // namespace mitm_body_bench
