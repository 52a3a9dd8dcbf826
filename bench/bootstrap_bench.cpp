// Recognising a 10 MiB bootstrap document served as bare base64 and opening it, against
// base64 decoding and AES-256-GCM of the same bytes alone, in turns; and recognising the same
// document inside an HTML page, against decoding its base64 text alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <QByteArray>
#include <openssl/evp.h>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/xboard/services/bootstrap_fetcher.h"

namespace bootstrap_bench {

using korvel::xboard::DocumentKey;

constexpr std::size_t kDocumentChars = 10 * 1024 * 1024;
const std::string kNonce = "0123456789ab";

DocumentKey key() {
  DocumentKey k{};
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(i + 3);
  return k;
}

const auto u = [](const auto& s) { return reinterpret_cast<const unsigned char*>(s.data()); };

// AES-256-GCM over nonce | ciphertext | tag; false when the tag does not verify.
bool open(const std::string& sealed, std::string& plain) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> c(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  const DocumentKey k = key();
  const std::string_view aad = korvel::xboard::kBootstrapContext;
  const std::size_t bodyBytes = sealed.size() - 28;
  plain.resize(bodyBytes);
  std::string tag = sealed.substr(sealed.size() - 16);
  int n = 0;
  EVP_DecryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, k.data(), u(sealed));
  EVP_DecryptUpdate(c.get(), nullptr, &n, u(aad), static_cast<int>(aad.size()));
  EVP_DecryptUpdate(c.get(), reinterpret_cast<unsigned char*>(plain.data()), &n, u(sealed) + 12,
                    static_cast<int>(bodyBytes));
  EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data());
  return EVP_DecryptFinal_ex(c.get(), reinterpret_cast<unsigned char*>(plain.data()) + n, &n) == 1;
}

// The document's base64 text: 10 MiB of characters.
const std::string& document() {
  static const std::string text = [] {
    const std::size_t sealedBytes = kDocumentChars / 4 * 3;
    const std::string plain(sealedBytes - 28, 'p');
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> c(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const DocumentKey k = key();
    const std::string_view aad = korvel::xboard::kBootstrapContext;
    std::string out(plain.size(), '\0');
    int n = 0;
    EVP_EncryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, k.data(), u(kNonce));
    EVP_EncryptUpdate(c.get(), nullptr, &n, u(aad), static_cast<int>(aad.size()));
    EVP_EncryptUpdate(c.get(), reinterpret_cast<unsigned char*>(out.data()), &n, u(plain), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(c.get(), nullptr, &n);
    std::string tag(16, '\0');
    EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data());
    const std::string sealed = kNonce + out + tag;
    return QByteArray(sealed.data(), qsizetype(sealed.size())).toBase64().toStdString();
  }();
  return text;
}

void RawDocument(benchmark::State& state) {
  const std::string& text = document();
  const korvel::xboard::BootstrapDecryptor decryptor(key());
  const auto [projectSeconds, floorSeconds] = korvel::bench::timeInTurn(
      state,
      [&] {
        const auto parsed = korvel::xboard::BootstrapFetcher::parseBody(text);
        if (!parsed || parsed->parsePath != "raw_base64") return state.SkipWithError("not recognised");
        const auto opened = decryptor.decryptNow(korvel::xboard::kBootstrapContext, parsed->envelope.encrypted);
        if (!opened.ok()) state.SkipWithError("not opened");
        benchmark::DoNotOptimize(opened);
      },
      [&] {
        // OpenSSL's block decoder: no alphabet folding, no checks beyond its own.
        std::string sealed(text.size() / 4 * 3, '\0');
        const int decoded = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(sealed.data()), u(text),
                                            static_cast<int>(text.size()));
        if (decoded < 0) return state.SkipWithError("not decoded");
        const std::size_t pads = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
        sealed.resize(static_cast<std::size_t>(decoded) - pads);
        std::string plain;
        if (!open(sealed, plain)) state.SkipWithError("not opened");
        benchmark::DoNotOptimize(plain);
      });
  const double n = static_cast<double>(state.iterations());
  state.counters["recognise and open ms"] = projectSeconds * 1000 / n;
  state.counters["base64 and AES-GCM ms"] = floorSeconds * 1000 / n;
  state.counters[korvel::bench::kRatioCounter] = projectSeconds / floorSeconds;
}

// OpenSSL's block decoder over the whole text: the floor of any reading of it.
void decodeBase64(benchmark::State& state, const std::string& text) {
  std::string sealed(text.size() / 4 * 3, '\0');
  const int decoded =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(sealed.data()), u(text), static_cast<int>(text.size()));
  if (decoded < 0) return state.SkipWithError("not decoded");
  benchmark::DoNotOptimize(sealed);
}

void HtmlDocument(benchmark::State& state) {
  const std::string& text = document();
  const std::string page = "<!doctype html><html><head><title>config</title></head><body><pre>\n" + text +
                           "\n</pre></body></html>";
  const auto [projectSeconds, floorSeconds] = korvel::bench::timeInTurn(
      state,
      [&] {
        const auto parsed = korvel::xboard::BootstrapFetcher::parseBody(page);
        if (!parsed || parsed->parsePath != "html_wrapped") return state.SkipWithError("not recognised");
        benchmark::DoNotOptimize(parsed);
      },
      [&] { decodeBase64(state, text); });
  const double n = static_cast<double>(state.iterations());
  state.counters["recognise in HTML ms"] = projectSeconds * 1000 / n;
  state.counters["base64 alone ms"] = floorSeconds * 1000 / n;
  state.counters[korvel::bench::kRatioCounter] = projectSeconds / floorSeconds;
}

int run(int argc, char** argv) {
  korvel::bench::repeated(KORVEL_BENCHMARK(RawDocument)->Unit(benchmark::kMillisecond));
  korvel::bench::repeated(KORVEL_BENCHMARK(HtmlDocument)->Unit(benchmark::kMillisecond));
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"a 10 MiB raw-base64 bootstrap document recognised and opened vs base64 decoding and AES-GCM alone "
        "(goal <= 1.5)",
        "RawDocument", ""},
       {"a 10 MiB bootstrap document recognised inside an HTML page vs decoding its base64 text alone "
        "(goal <= 3)",
        "HtmlDocument", ""}});
}

KORVEL_BENCH_ENTRY(bootstrap_bench, run);

}  // namespace bootstrap_bench
