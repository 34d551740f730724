// The optimised copies that json_instances.hpp declares for every test object.
#include "json_instances.hpp"

KELVO_JSON_INSTANCES()
