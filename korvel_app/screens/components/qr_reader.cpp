// The QR code reader, a module of its own that the picker opens on first use: the barcode
// library is large, and few sessions read a code.

#include "korvel_app/screens/components/qr_reader.h"

#include <ZXing/ReadBarcode.h>

#include <type_traits>

// The module's one export; it must keep the type the picker binds it as.
static_assert(std::is_same_v<decltype(&korvel_read_qr_codes), korvel::screens::ReadQrCodes>);

extern "C" __attribute__((visibility("default"))) int korvel_read_qr_codes(
    const unsigned char* luminance, int width, int height, int stride,
    void (*found)(void* context, const char* text, std::size_t length), void* context) noexcept {
  try {
    const ZXing::ImageView view(luminance, width, height, ZXing::ImageFormat::Lum, stride);
    const ZXing::Results results =
        ZXing::ReadBarcodes(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    for (const ZXing::Result& result : results) {
      if (!result.isValid()) continue;
      const std::string text = result.text();
      found(context, text.data(), text.size());
    }
    return 0;
  } catch (...) {
    return -1;
  }
}
