// Clocks: the local wall-clock time as a SYSTEMTIME, and a steady clock for measuring elapsed time.
// The local time follows the process's time zone (TZ). Thread-safe.
#pragma once

#include "ole/types.h"

// Fills `time` with the current local date and time, to the millisecond (ignored when null).
// wDayOfWeek counts from 0 for Sunday.
void GetLocalTime(SYSTEMTIME* time);

// Seconds on a monotonic clock from an arbitrary start; only differences mean anything. Stands in for
// clock()/1000 where the callers want elapsed time (the C clock() counts processor time here).
double SteadySeconds();
