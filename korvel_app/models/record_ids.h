#pragma once

// Identifiers of records that the models make themselves (a parsed rule, a decoded proxy
// group without an id). The application hands its one identifier generator to the models
// at start-up; until then, and in tests, a generator of the models' own is used, whose
// identifiers carry a worker number of their own and so never equal the application's.

#include <cstdint>

namespace korvel::models {

using RecordIdSource = std::int64_t (*)();

// Installs the generator; returns the one it replaces (nullptr: the models' own).
RecordIdSource setRecordIdSource(RecordIdSource source);

// A new identifier from the installed generator.
std::int64_t newRecordId();

}  // namespace korvel::models
