#include "korvel_app/database/rows.h"

#include <cctype>

namespace korvel::database {

std::string columnNameOf(std::string_view field) {
  std::string column;
  column.reserve(field.size() + 4);
  for (char c : field) {
    if (std::isupper(static_cast<unsigned char>(c))) {
      if (!column.empty()) column += '_';
      column += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else {
      column += c;
    }
  }
  return column;
}

}  // namespace korvel::database
