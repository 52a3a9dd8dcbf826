# korvel_c_string_literal(<out> <text>): <text> as a C++ string literal, quotes included, with
# what would end or change the literal escaped (backslashes, quotes, line breaks).
function(korvel_c_string_literal out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()
