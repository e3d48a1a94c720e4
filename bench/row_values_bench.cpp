// Value reads and writes of bound features (IRowValues::GetValue and PutValue of the library's
// Feature, made by its class ID and bound to its cells by the class's InitRowValueCells) against
// the same copies and conversions on plain VARIANT arrays, both measured in each iteration of one
// run. The class is a ten-field feature class of the SQLite provider (OBJECTID, SHAPE and eight
// attribute fields of every value type); each side holds 500 features and, per pass, puts one value
// into each attribute field of each feature (half of them of another type, converted to the field's
// type by VariantChangeType) and reads each back (a VariantCopy the caller clears): 125 passes make
// 1,000,000 operations. `row_ms` and `plain_ms` are the medians per 1,000,000 operations (`_min`
// the minimum); `ratio` is the rows' median over the plain arrays'.
//
// Target, printed in the label: ratio <= 3.
//
// KESTRUM_BENCH_SMALL divides the count of passes by 100.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <utility>
#include <vector>

#include "bench_objects.h"
#include "bench_samples.h"
#include "bench_size.h"
#include "classes/object_class_base.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/geometry.h"
#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "ole/bstr.h"
#include "ole/variant.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"

namespace {

constexpr int kFeatures = 500;
constexpr int kAttributes = 8;
constexpr LONG kFirstAttribute = 2;  // after OBJECTID and SHAPE
const int kPasses = BenchSize(125);

// The attribute fields: name, field type, the VARTYPE the field holds and the type of the value put.
struct AttributeSpec {
  const char16_t* name;
  LONG fieldType;
  VARTYPE cellType;
  VARTYPE putType;
};
constexpr std::array<AttributeSpec, kAttributes> kSpecs = {{
    {u"NAME", kFieldTypeString, VT_BSTR, VT_BSTR},
    {u"CODE", kFieldTypeInteger, VT_I4, VT_R8},
    {u"SMALL", kFieldTypeSmallInteger, VT_I2, VT_I4},
    {u"AMOUNT", kFieldTypeDouble, VT_R8, VT_I4},
    {u"RATIO", kFieldTypeSingle, VT_R4, VT_R8},
    {u"WHEN", kFieldTypeDate, VT_DATE, VT_DATE},
    {u"NOTE", kFieldTypeString, VT_BSTR, VT_BSTR},
    {u"TOTAL", kFieldTypeInteger, VT_I4, VT_I4},
}};

// The value put into attribute `a` in pass `pass` (the BSTRs are the caller's, borrowed).
VARIANT PutValueOf(int a, int pass, const std::array<BSTR, 2>& texts) {
  VARIANT value;
  value.vt = kSpecs[a].putType;
  switch (value.vt) {
    case VT_BSTR: value.bstrVal = texts[pass % 2]; break;
    case VT_R8: value.dblVal = 0.5 + pass; break;
    case VT_DATE: value.date = 40000.25 + pass; break;
    default: value.lVal = pass * 7 + a; break;
  }
  return value;
}

// The feature class and the features bound to it; `features` short when a step failed.
struct BoundFeatures {
  test_support::ScratchGeodatabase geodatabase{"row_values.geodatabase"};
  std::vector<InterfacePtr<IRowValues>> features;

  BoundFeatures() {
    auto fields = Make<IFieldListEdit>(CLSID_Fields);
    fields->AddField(NewField(u"OBJECTID", kFieldTypeOID).Get());
    fields->AddField(NewField(u"SHAPE", kFieldTypeGeometry).Get());
    for (const auto& spec : kSpecs) fields->AddField(NewField(spec.name, spec.fieldType).Get());
    InterfacePtr<IGeometryClass> made;
    auto access = geodatabase.Access();
    if (!access || FAILED(access->CreateFeatureClass(BString(u"Parcels"), InterfacePtr<IFieldList>::ConstructQuery(fields).Get(),
                                                     nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, made.Reset())))
      return;
    auto* objectClass = dynamic_cast<ObjectClassBase*>(made.Get());
    for (int i = 0; objectClass && i < kFeatures; ++i) {
      auto feature = Make<IRowValues>(CLSID_Feature);
      if (!feature || FAILED(objectClass->InitRowValueCells(feature.Get()))) return;
      features.push_back(std::move(feature));
    }
  }
};

// One pass over the features: a put and a get per attribute field. Answers false when one failed.
bool RowPass(const std::vector<InterfacePtr<IRowValues>>& features, int pass, const std::array<BSTR, 2>& texts) {
  bool ok = true;
  for (const auto& feature : features) {
    for (int a = 0; a < kAttributes; ++a) {
      ok &= SUCCEEDED(feature->PutValue(kFirstAttribute + a, PutValueOf(a, pass, texts)));
      VARIANT read;
      ok &= SUCCEEDED(feature->GetValue(kFirstAttribute + a, &read));
      VariantClear(&read);
    }
  }
  return ok;
}

// The same work on plain arrays of cells: the value converted to (or copied as) the cell's type,
// moved into the cell, then copied out for the caller.
bool PlainPass(std::vector<std::array<VARIANT, kAttributes>>& cells, int pass, const std::array<BSTR, 2>& texts) {
  bool ok = true;
  for (auto& row : cells) {
    for (int a = 0; a < kAttributes; ++a) {
      const VARIANT value = PutValueOf(a, pass, texts);
      VARIANT stored;
      VariantInit(&stored);
      ok &= SUCCEEDED(value.vt == kSpecs[a].cellType ? VariantCopy(&stored, &value)
                                                      : VariantChangeType(&stored, &value, 0, kSpecs[a].cellType));
      VariantClear(&row[a]);
      row[a] = stored;
      VARIANT read;
      VariantInit(&read);
      ok &= SUCCEEDED(VariantCopy(&read, &row[a]));
      VariantClear(&read);
    }
  }
  return ok;
}

void BM_FeatureValuesVsPlainVariants(benchmark::State& state) {
  static BoundFeatures bound;
  if (bound.features.size() != size_t(kFeatures)) {
    state.SkipWithError("the features could not be bound");
    return;
  }
  std::vector<std::array<VARIANT, kAttributes>> cells(kFeatures);
  for (auto& row : cells)
    for (auto& cell : row) VariantInit(&cell);
  const std::array<BSTR, 2> texts = {SysAllocString(u"North parcel 12"), SysAllocString(u"South parcel 7")};
  BenchSamples rowTimes, plainTimes;
  for (auto _ : state) {
    bool ok = true;
    auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < kPasses; ++pass) ok &= RowPass(bound.features, pass, texts);
    rowTimes.Add(MillisecondsSince(start));
    start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < kPasses; ++pass) ok &= PlainPass(cells, pass, texts);
    plainTimes.Add(MillisecondsSince(start));
    if (!ok) state.SkipWithError("a value could not be put or read");
  }
  for (auto& row : cells)
    for (auto& cell : row) VariantClear(&cell);
  for (BSTR text : texts) SysFreeString(text);
  rowTimes.Report(state, "row_ms");
  plainTimes.Report(state, "plain_ms");
  state.counters["ratio"] = plainTimes.Median() > 0 ? rowTimes.Median() / plainTimes.Median() : 0;
  state.SetLabel("target: ratio <= 3");
}
BENCHMARK(BM_FeatureValuesVsPlainVariants)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
