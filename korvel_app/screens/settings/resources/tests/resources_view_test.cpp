#include "korvel_app/screens/settings/resources/resources_view.h"
