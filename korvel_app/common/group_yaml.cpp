#include "korvel_app/common/group_yaml.h"

#include "korvel_app/common/yaml_writer.h"
#include "korvel_app/models/proxy_group.h"
#include "platform/records/json.h"

namespace korvel::common {

std::string proxyGroupYaml(const models::ProxyGroup& group) { return encodeYaml(group.toConfigMap()); }

}  // namespace korvel::common
