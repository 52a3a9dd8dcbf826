#include "korvel_app/screens/components/polling/active_polling.h"
