// placeholder
#include "ole/types.h"
