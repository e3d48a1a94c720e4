#include "statistics/statistics_classes.h"

#include "ole/ole_classes.h"
#include "ole/platform_factory.h"
#include "statistics/statistics_results.h"

namespace {

IUnknown* MakeStatisticsResults() { return static_cast<IStatisticsAccumulator*>(StatisticsResults::Create()); }

}  // namespace

void RegisterStatisticsClasses() {
  RegisterOleClasses();
  // Built on the first call; destroyed, and so revoked, when the library unloads.
  static const ole::PlatformFactory factory(CLSID_StatisticsResults, MakeStatisticsResults);
}
