#pragma once

// Records whose JSON form departs from the generic one declare it here, next to the record,
// so that every file that reads or writes a record containing them uses the same form.
// The members are defined in the record's .cpp file with KORVEL_MODELS_DEFINE_OWN_JSON_FORM.

#include "platform/records/any_value.h"

namespace korvel::records {
template <class T>
struct JsonCodec;
}

#define KORVEL_MODELS_DECLARE_OWN_JSON_FORM(Type)                   \
  template <>                                                       \
  struct korvel::records::JsonCodec<korvel::models::Type> {         \
    static ::korvel::Json encode(const korvel::models::Type& value); \
    static korvel::models::Type decode(const ::korvel::Json& json);  \
  };

// Forwards to the record's own toJson and fromJson.
#define KORVEL_MODELS_DEFINE_OWN_JSON_FORM(Type)                                                               \
  ::korvel::Json korvel::records::JsonCodec<korvel::models::Type>::encode(const korvel::models::Type& value) { \
    return value.toJson();                                                                                   \
  }                                                                                                          \
  korvel::models::Type korvel::records::JsonCodec<korvel::models::Type>::decode(const ::korvel::Json& json) {  \
    return korvel::models::Type::fromJson(json);                                                             \
  }
