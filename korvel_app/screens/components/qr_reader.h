#pragma once

// The entry of the QR code reader module (libkorvel_qr_reader.so), which the picker opens on first
// use. It reads the QR codes of a grey image of `width` × `height` pixels, `stride` bytes a
// line, and calls `found` with the text of each; 0 when it read, -1 when it failed.

#include <cstddef>

namespace korvel::screens {

inline constexpr const char* kReadQrCodesEntry = "korvel_read_qr_codes";
using ReadQrCodes = int (*)(const unsigned char* luminance, int width, int height, int stride,
                            void (*found)(void* context, const char* text, std::size_t length),
                            void* context) noexcept;

}  // namespace korvel::screens

extern "C" int korvel_read_qr_codes(const unsigned char* luminance, int width, int height, int stride,
                                    void (*found)(void* context, const char* text, std::size_t length),
                                    void* context) noexcept;
