// placeholder until the module lands
#include "ole/types.h"
