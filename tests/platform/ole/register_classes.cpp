// The tests of this program create the COM runtime's classes by class ID: the class table receives
// them before any test runs, as in every module that creates them.
#include "ole/ole_classes.h"

[[maybe_unused]] static const bool registered = (RegisterOleClasses(), true);
