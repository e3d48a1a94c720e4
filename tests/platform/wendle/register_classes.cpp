// The tests of this program create the core utility library's classes by class ID: the class table
// receives them before any test runs, as in every module that creates them.
#include "wendle/wendle_classes.h"

[[maybe_unused]] static const bool registered = (RegisterWendleClasses(), true);
