#include "outside/tarn/transcode.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

#include <climits>
#include <memory>

namespace tarn {

namespace {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// Some converters substitute U+001A by default; lossy conversion always marks with U+FFFD.
void substituteReplacementCharacter(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                                    UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close or clone: nothing was lost
  static const UChar kReplacement = 0xFFFD;
  *error = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, error);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> transcodeToUtf8(const std::vector<std::uint8_t>& bytes,
                                                         const std::string& label, bool lossy) {
  // ICU opens its default converter for an empty name, which is not what anyone asked for.
  if (label.empty() || label.find('\0') != std::string::npos) return std::nullopt;
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX / 2)) return std::nullopt;

  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(label.c_str(), &status));
  if (U_FAILURE(status) || !converter) return std::nullopt;
  ucnv_setToUCallBack(converter.get(), lossy ? substituteReplacementCharacter : UCNV_TO_U_CALLBACK_STOP, nullptr,
                      nullptr, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;

  const auto* source = reinterpret_cast<const char*>(bytes.data());
  const auto sourceLength = static_cast<int32_t>(bytes.size());
  status = U_ZERO_ERROR;
  const int32_t utf16Length = ucnv_toUChars(converter.get(), nullptr, 0, source, sourceLength, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::u16string utf16(static_cast<std::size_t>(utf16Length), u'\0');
  status = U_ZERO_ERROR;
  ucnv_reset(converter.get());
  ucnv_toUChars(converter.get(), utf16.data(), utf16Length, source, sourceLength, &status);
  if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
  if (U_FAILURE(status)) return std::nullopt;

  status = U_ZERO_ERROR;
  int32_t utf8Length = 0;
  u_strToUTF8(nullptr, 0, &utf8Length, utf16.data(), utf16Length, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(utf8Length));
  status = U_ZERO_ERROR;
  u_strToUTF8(reinterpret_cast<char*>(out.data()), utf8Length, nullptr, utf16.data(), utf16Length, &status);
  if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

}  // namespace tarn
