#pragma once

// The Protocol Buffers vectors that protoc encoded for the inspection tests, and Base64.

#include <QByteArray>
#include <fstream>
#include <iterator>
#include <string>

namespace korvel::common::testing {

inline std::string mitmVector(const std::string& name) {
  std::ifstream file(std::string(KORVEL_MITM_VECTORS) + "/" + name + ".bin", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::string toBase64(const std::string& bytes) {
  return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

}  // namespace korvel::common::testing
