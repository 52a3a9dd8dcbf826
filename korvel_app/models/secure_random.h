#pragma once

// Bytes from the operating system's secure random source, for keys and secrets.

#include <cstddef>
#include <string>
#include <vector>

namespace korvel::models::detail {

// Throws std::runtime_error when the source cannot deliver.
std::vector<unsigned char> secureRandomBytes(std::size_t count);

}  // namespace korvel::models::detail

namespace korvel::models {

// `length` characters drawn uniformly from A-Z, a-z and 0-9: generated keys, secrets and
// credentials.
std::string secureRandomString(std::size_t length);

}  // namespace korvel::models
