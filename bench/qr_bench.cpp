// A version-40 QR code (a 2300-byte text) encoded, and encoded then painted 240 wide as the
// share dialog shows it, by our encoder against libqrencode. Both sides paint the same way:
// the dark modules in one path, filled once. Our encoder scores every mask with a
// penalty of its own; the target is within 2x of libqrencode.
#include <benchmark/benchmark.h>

#include <qrencode.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <memory>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/screens/components/qr/qr_code_view.h"
#include "korvel_app/screens/components/qr/qr_matrix.h"

namespace qr_bench {

using namespace korvel;

constexpr int kTextBytes = 2300;
constexpr int kSide = 240;

const QByteArray& text() {
  static const QByteArray bytes = [] {
    QByteArray out = "https://sub.example.com/api/v1/client/subscribe?token=";
    for (int i = 0; out.size() < kTextBytes; ++i) out += "0123456789abcdefghijklmnopqrstuvwxyz"[(i * 7 + 3) % 36];
    return out.left(kTextBytes);
  }();
  return bytes;
}

// The white rounded square the view draws under the modules.
void paintBackground(QPainter& painter) {
  const screens::QrCodeViewStyle& style = screens::QrCodeView::defaultStyle();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(style.background.toQColor());
  painter.drawRoundedRect(QRectF(0, 0, kSide, kSide), style.cornerRadius, style.cornerRadius);
}

void BM_EncodeOurs(benchmark::State& state) {
  const QString input = QString::fromLatin1(text());
  for (auto _ : state) {
    std::optional<screens::QrMatrix> matrix = screens::QrMatrix::encode(input);
    benchmark::DoNotOptimize(matrix);
  }
  const std::optional<screens::QrMatrix> matrix = screens::QrMatrix::encode(input);
  if (!matrix || matrix->version() != 40) state.SkipWithError("not a version-40 code");
}

void BM_EncodeLibqrencode(benchmark::State& state) {
  const auto* data = reinterpret_cast<const unsigned char*>(text().constData());
  for (auto _ : state) {
    QRcode* code = QRcode_encodeData(int(text().size()), data, 0, QR_ECLEVEL_M);
    benchmark::DoNotOptimize(code);
    QRcode_free(code);
  }
  QRcode* code = QRcode_encodeData(int(text().size()), data, 0, QR_ECLEVEL_M);
  if (!code || code->version != 40) state.SkipWithError("not a version-40 code");
  QRcode_free(code);
}

void BM_EncodeAndPaintOurs(benchmark::State& state) {
  const QString input = QString::fromLatin1(text());
  QImage target(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    std::optional<screens::QrMatrix> matrix = screens::QrMatrix::encode(input);
    screens::detail::QrPainter painter(screens::QrCodeView::defaultStyle());
    painter.setMatrix(std::make_shared<const screens::QrMatrix>(std::move(*matrix)));
    target.fill(Qt::transparent);
    QPainter canvas(&target);
    paintBackground(canvas);
    painter.paint(canvas, QRectF(0, 0, kSide, kSide));
    canvas.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}

void BM_EncodeAndPaintLibqrencode(benchmark::State& state) {
  const auto* data = reinterpret_cast<const unsigned char*>(text().constData());
  QImage target(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QRcode* code = QRcode_encodeData(int(text().size()), data, 0, QR_ECLEVEL_M);
    const int s = code->width;
    const screens::QrCodeViewStyle& style = screens::QrCodeView::defaultStyle();
    const QPainterPath path =
        screens::detail::qrModulesPath(s, double(kSide) / (s + 2 * style.quietZoneModules), style.quietZoneModules,
                                       [&](int r, int c) { return (code->data[r * s + c] & 1) != 0; });
    QRcode_free(code);
    target.fill(Qt::transparent);
    QPainter canvas(&target);
    paintBackground(canvas);
    canvas.fillPath(path, style.foreground.toQColor());
    canvas.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_EncodeOurs)->Unit(benchmark::kMicrosecond);
  KORVEL_BENCHMARK(BM_EncodeLibqrencode)->Unit(benchmark::kMicrosecond);
  KORVEL_BENCHMARK(BM_EncodeAndPaintOurs)->Unit(benchmark::kMicrosecond);
  KORVEL_BENCHMARK(BM_EncodeAndPaintLibqrencode)->Unit(benchmark::kMicrosecond);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"encode, ours / libqrencode", "BM_EncodeOurs", "BM_EncodeLibqrencode"},
       {"encode and paint, ours / libqrencode", "BM_EncodeAndPaintOurs", "BM_EncodeAndPaintLibqrencode"}},
      [] { std::printf("target: a version-40 code encoded, and encoded and painted, within 2x of libqrencode\n"); });
}

KORVEL_BENCH_ENTRY(qr_bench, run);

}  // namespace qr_bench
