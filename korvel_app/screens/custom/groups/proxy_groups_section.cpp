#include "korvel_app/screens/custom/groups/proxy_groups_section.h"
