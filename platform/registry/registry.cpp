// placeholder until the registry lands
#include "registry/registry.h"
