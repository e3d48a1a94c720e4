// The tests of this program create the statistics component by class ID: the class table receives it
// before any test runs, as in every module that creates them.
#include "statistics/statistics_classes.h"

[[maybe_unused]] static const bool registered = (RegisterStatisticsClasses(), true);
