#include "korvel_app/providers/terms_gate.h"

namespace korvel::providers {

const container::NotifierProvider<TermsPending> termsPendingProvider("termsPendingProvider");

}  // namespace korvel::providers
