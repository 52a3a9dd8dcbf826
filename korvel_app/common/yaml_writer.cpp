#include "korvel_app/common/yaml_writer.h"

#include <nlohmann/json.hpp>

namespace korvel::common {

// Placeholder until the emitter lands: JSON is valid YAML.
std::string encodeYaml(const Json& value) { return value.dump() + "\n"; }

}  // namespace korvel::common
