#include "platform/records/json_instances.h"

KORVEL_JSON_INSTANCES()
