#include "korvel_app/common/subscription.h"
