// StatisticsResults: the statistics component (statistics.h). A client creates it by class ID
// (CLSID_StatisticsResults, through the class table), feeds it numbers through
// IStatisticsAccumulator and reads the statistics of the last finished run through
// IStatisticsResults. DataStatistics of the library keeps one and hands it out. It owns nothing but
// its numbers; one object is used by one thread at a time.
#pragma once

#include <cstdint>

#include "ole/platform_object.h"
#include "statistics/statistics.h"

class StatisticsResults final
    : public PlatformObject<StatisticsResults, IStatisticsAccumulator, IStatisticsResults> {
 public:
  // IStatisticsAccumulator.
  HRESULT AddValue(double value) override;
  HRESULT Finish() override;
  HRESULT Reset() override;

  // IStatisticsResults.
  HRESULT Count(LONG* count) override;
  HRESULT Minimum(double* minimum) override;
  HRESULT Maximum(double* maximum) override;
  HRESULT Sum(double* sum) override;
  HRESULT Mean(double* mean) override;
  HRESULT StandardDeviation(double* deviation) override;

 private:
  // A run of values: count, extremes, sum, and the mean and the sum of squared deviations kept by
  // Welford's update, which stays exact where summing squares would cancel.
  struct Run {
    int64_t count = 0;
    double minimum = 0;
    double maximum = 0;
    double sum = 0;
    double mean = 0;
    double squaredDeviations = 0;

    void Add(double value) noexcept;
  };

  // S_OK with `value`, or S_FALSE with 0 when the published run is empty.
  HRESULT HandOut(double value, double* out) const noexcept;

  Run running_;
  Run published_;
};
