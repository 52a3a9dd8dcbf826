#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "korvel_app/models/lenient.h"

namespace korvel::models::testing {

// Collects the damage warnings written while it lives.
class DamageLog {
 public:
  DamageLog() : _previous(setDamageWarningSink(&record)) { storage().clear(); }
  ~DamageLog() { setDamageWarningSink(_previous); }
  DamageLog(const DamageLog&) = delete;
  DamageLog& operator=(const DamageLog&) = delete;

  const std::vector<std::string>& lines() const { return storage(); }

 private:
  static std::vector<std::string>& storage() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void record(std::string_view text) { storage().emplace_back(text); }

  DamageWarningSink _previous;
};

}  // namespace korvel::models::testing
