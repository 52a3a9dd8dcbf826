#include "korvel_app/screens/components/record/record_filter.h"
