// The member check of a coded-value domain (IAttributeDomain::MemberOf of the library's
// CodedValueDomain, made by its class ID) against the loop a caller would write over the same codes
// kept as a vector of VARIANTs (compare the type, then the value of that type), both measured in
// each iteration of one run. The domain holds 1,000 integer codes (0, 10, 20, ...); each side checks
// 2,000 values, every code and a value between each code and the next, so half are found (after half
// the list on average) and half walk the whole list. `domain_ms` and `loop_ms` are the medians per
// pass (`_min` the minimum); `ratio` is the domain's median over the loop's.
//
// Target, printed in the label: ratio <= 1.5.
//
// KESTRUM_BENCH_SMALL divides the count of codes by 100.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench_samples.h"
#include "bench_size.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "interfaces/domains.h"
#include "interfaces/fields.h"
#include "ole/bstr.h"
#include "ole/variant.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

const int32_t kCodes = BenchSize<int32_t>(1000);

// The value of code `i`.
int32_t CodeValue(int32_t i) { return i * 10; }

// A coded-value domain of integers holding the kCodes codes; null when a step failed.
InterfacePtr<IAttributeDomain> NewDomain() {
  InterfacePtr<IAttributeDomain> domain;
  if (FAILED(domain.CreateInstance(CLSID_CodedValueDomain, nullptr, CLSCTX_SERVER_CONTEXTS)) ||
      FAILED(domain->SetFieldType(kFieldTypeInteger)))
    return nullptr;
  auto codes = InterfacePtr<ICodedValueSet>::ConstructQuery(domain);
  for (int32_t i = 0; codes && i < kCodes; ++i)
    if (FAILED(codes->AddCode(Variant(CodeValue(i)), BString(u"code")))) return nullptr;
  return codes ? domain : nullptr;
}

// The values both sides check: every code, then a value between it and the next.
std::vector<Variant> Probes() {
  std::vector<Variant> probes;
  for (int32_t i = 0; i < kCodes; ++i) {
    probes.emplace_back(CodeValue(i));
    probes.emplace_back(CodeValue(i) + 5);
  }
  return probes;
}

// The comparison a caller writes for two values of a domain: the same type, then the same value.
bool SameValue(const VARIANT& a, const VARIANT& b) {
  if (a.vt != b.vt) return false;
  switch (a.vt) {
    case VT_I2: return a.iVal == b.iVal;
    case VT_I4: return a.lVal == b.lVal;
    case VT_R4: return a.fltVal == b.fltVal;
    case VT_R8: case VT_DATE: return a.dblVal == b.dblVal;
    case VT_BSTR:
      return SysStringByteLen(a.bstrVal) == SysStringByteLen(b.bstrVal) &&
             std::memcmp(a.bstrVal, b.bstrVal, SysStringByteLen(a.bstrVal)) == 0;
    default: return false;
  }
}

// The members among `probes` by the domain's check; -1 when a check failed.
int MembersByDomain(IAttributeDomain* domain, const std::vector<Variant>& probes) {
  int members = 0;
  for (const Variant& probe : probes) {
    VARIANT_BOOL member = VARIANT_FALSE;
    if (FAILED(domain->MemberOf(probe, &member))) return -1;
    members += member == VARIANT_TRUE;
  }
  return members;
}

// The members among `probes` by a plain walk over `codes`.
int MembersByLoop(const std::vector<Variant>& codes, const std::vector<Variant>& probes) {
  int members = 0;
  for (const Variant& probe : probes)
    for (const Variant& code : codes)
      if (SameValue(probe, code)) {
        ++members;
        break;
      }
  return members;
}

void BM_CodedValueMemberOfVsLoop(benchmark::State& state) {
  const InterfacePtr<IAttributeDomain> domain = NewDomain();
  if (!domain) {
    state.SkipWithError("the domain could not be built");
    return;
  }
  std::vector<Variant> codes;
  for (int32_t i = 0; i < kCodes; ++i) codes.emplace_back(CodeValue(i));
  const std::vector<Variant> probes = Probes();
  BenchSamples domainTimes, loopTimes;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const int byDomain = MembersByDomain(domain.Get(), probes);
    domainTimes.Add(MillisecondsSince(start));
    start = std::chrono::steady_clock::now();
    const int byLoop = MembersByLoop(codes, probes);
    benchmark::DoNotOptimize(byLoop);
    loopTimes.Add(MillisecondsSince(start));
    if (byDomain != kCodes || byLoop != kCodes) state.SkipWithError("a side did not find every code");
  }
  domainTimes.Report(state, "domain_ms");
  loopTimes.Report(state, "loop_ms");
  state.counters["ratio"] = loopTimes.Median() > 0 ? domainTimes.Median() / loopTimes.Median() : 0;
  state.SetLabel("target: ratio <= 1.5");
}
BENCHMARK(BM_CodedValueMemberOfVsLoop)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
