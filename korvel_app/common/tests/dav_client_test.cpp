#include "korvel_app/common/dav_client.h"
