// The statistics component's interfaces: IStatisticsAccumulator, through which a client feeds it
// numbers run by run, and IStatisticsResults, through which it reads the count, minimum, maximum,
// sum, mean and standard deviation of the last finished run. The component is created by class ID
// (CLSID_StatisticsResults, through the class table); StatisticsResults (statistics_results.h)
// implements it. Declarations only.
#pragma once

#include "ole/unknown.h"

KES_INTERFACE(IStatisticsAccumulator, "6914f225-e308-4ee8-9e30-cdf871c43104");
struct IStatisticsAccumulator : IUnknown {
  // Adds one value to the running accumulation. S_OK.
  virtual HRESULT AddValue(double value) = 0;
  // Publishes the statistics of the values added since the last Finish or Reset, and starts a new,
  // empty accumulation. S_OK.
  virtual HRESULT Finish() = 0;
  // Drops the values added since the last Finish or Reset; the published statistics stay. S_OK.
  virtual HRESULT Reset() = 0;
};

// The published statistics. Every getter answers E_POINTER for a null out-pointer. Count and Sum
// answer S_OK (0 before anything was published); the others answer S_FALSE with 0 while the last
// run had no value.
KES_INTERFACE(IStatisticsResults, "c4a79dbb-6fd4-4144-8e71-c433a8d8688b");
struct IStatisticsResults : IUnknown {
  virtual HRESULT Count(LONG* count) = 0;
  virtual HRESULT Minimum(double* minimum) = 0;
  virtual HRESULT Maximum(double* maximum) = 0;
  virtual HRESULT Sum(double* sum) = 0;
  virtual HRESULT Mean(double* mean) = 0;
  // The population standard deviation (divided by the count, not by the count - 1).
  virtual HRESULT StandardDeviation(double* deviation) = 0;
};

// The class ID; RegisterStatisticsClasses (statistics_classes.h) enters its factory in the class table.
KES_CLSID(StatisticsResults, "323d656d-2a85-4405-b7c6-0e80a6334fea");
