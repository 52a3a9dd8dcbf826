#include "korvel_app/database/mapping/selectable.h"

namespace korvel::database::detail {

std::string watchKey(std::string_view mapperKey, std::string_view typeName, const SelectQuery& query) {
  std::string key;
  key.reserve(mapperKey.size() + typeName.size() + query.sql.size() + 16 * query.args.size() + 4);
  key.append(mapperKey).append("|").append(typeName).append("|").append(query.sql);
  for (const SqlValue& arg : query.args) {
    // Length-prefixed, so that no two argument lists give the same key.
    if (isNull(arg)) key += "|n";
    else if (auto* i = std::get_if<std::int64_t>(&arg)) key += "|i" + std::to_string(*i);
    else if (auto* d = std::get_if<double>(&arg)) key += "|r" + sqlValueText(*d);
    else {
      const auto& text = std::get<std::string>(arg);
      key += "|t" + std::to_string(text.size()) + ":" + text;
    }
  }
  return key;
}

}  // namespace korvel::database::detail
