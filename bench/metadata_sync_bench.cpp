// A full metadata synchronisation of a stored feature class against reading the class's schema
// through the class, both measured in each iteration of one run. Counters: the milliseconds of each
// side and `ratio`, the synchronisation's time over the schema read's (target: at most 30); and
// `store_ms`, the time of reading the document from the file and storing it back alone (a durable
// commit, whose share grows with the disk's flush latency), with `ratio_without_store`.
//
// The data: a scratch geodatabase holding the feature class "Parcels" in UTM zone 33 north with 50
// fields (OBJECTID, SHAPE and 48 attributes of four types) and 1,000 point features (BenchSize). The
// library's side is IMetadataHolder::SynchronizeMetadata(1, 0) of the class: its document read from the file,
// every item of a pass written by the library's own synchronisers (module registered into a
// registry file of the benchmark's own), the document stored back. The baseline reads the same
// facts through the class: each field's name, alias, type, length, precision, scale and
// nullability, the feature count, the extent and the spatial reference's names (system, geographic
// base, projection, unit, datum).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "bench_size.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/coordinate_frames.h"
#include "geometry/envelope.h"
#include "geometry/points.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "interfaces/metadata.h"
#include "interfaces/properties.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "metadata/metadata_synchronizer.h"
#include "module/module_entry.h"
#include "ole/bstr.h"
#include "ole/guid.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"
#include "wendle/reg_key.h"
#include "wendle/variant.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAttributeFields = 48;
constexpr int kFeatures = 1000;

template <class Work>
double Timed(Work&& work) {
  const Clock::time_point start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

template <class I>
InterfacePtr<I> Make(REFCLSID classId) {
  InterfacePtr<I> object;
  object.CreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER);
  return object;
}

InterfacePtr<IFieldDefinition> NewField(const std::u16string& name, LONG type, ISpatialReference* reference = nullptr) {
  auto field = Make<IFieldDefinitionEdit>(CLSID_Field);
  field->SetName(BString(name.c_str()));
  field->SetType(type);
  if (type == kFieldTypeString) field->SetLength(32);
  if (type == kFieldTypeGeometry) {
    auto geometry = Make<IGeometryDefinitionEdit>(CLSID_GeometryDef);
    geometry->SetGeometryType(kGeometryPoint);
    geometry->SetSpatialReference(reference);
    field->SetGeometryDefinition(InterfacePtr<IGeometryDefinition>::ConstructQuery(geometry).Get());
  }
  return InterfacePtr<IFieldDefinition>::ConstructQuery(field);
}

// The scratch geodatabase with "Parcels" made and filled; `featureClass` is empty when a step failed.
struct ParcelsClass {
  test_support::ScratchGeodatabase geodatabase{"bench.geodatabase"};
  InterfacePtr<IGeometryClass> featureClass;

  ParcelsClass() {
    auto reference = Make<ISpatialReference>(CLSID_SpatialReference);
    reference->SetDefinition(BString(u"EPSG:32633"));
    InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference)->SetXYOriginAndUnits(0, -500000, 100);
    auto fields = Make<IFieldListEdit>(CLSID_Fields);
    fields->AddField(NewField(u"OBJECTID", kFieldTypeOID).Get());
    fields->AddField(NewField(u"SHAPE", kFieldTypeGeometry, reference.Get()).Get());
    constexpr LONG kTypes[] = {kFieldTypeInteger, kFieldTypeDouble, kFieldTypeString, kFieldTypeSmallInteger};
    for (int i = 0; i < kAttributeFields; ++i)
      fields->AddField(NewField(u"FIELD_" + Utf8ToUtf16(std::to_string(i)), kTypes[i % 4]).Get());
    auto access = geodatabase.Access();
    if (!access || FAILED(access->CreateFeatureClass(BString(u"Parcels"),
                                                     InterfacePtr<IFieldList>::ConstructQuery(fields).Get(), nullptr,
                                                     nullptr, 1, BString(u"SHAPE"), nullptr, featureClass.Reset())) ||
        !Fill()) {
      featureClass = nullptr;
    }
  }

  bool Fill() {
    auto table = InterfacePtr<IRowTable>::ConstructQuery(featureClass);
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IRowValues> buffer;
    if (!table || FAILED(table->Insert(VARIANT_TRUE, cursor.Reset())) || FAILED(table->CreateRowBuffer(buffer.Reset())))
      return false;
    for (int i = 0, features = BenchSize(kFeatures); i < features; ++i) {
      auto point = Make<IPointCoords>(CLSID_PointGeometry);
      point->PutCoords(500000 + 100 * (i % 40), 100 * (i / 40));
      buffer->PutValue(1, Variant(static_cast<IUnknown*>(point.Get())));
      buffer->PutValue(2, Variant(int32_t(i)));
      if (FAILED(cursor->InsertRow(buffer.Get(), nullptr))) return false;
    }
    return SUCCEEDED(cursor->Flush());
  }
};

// The library's own synchronisers, registered into a registry file in the scratch folder.
bool RegisterSynchronizers(const std::string& folder) {
  setenv("KESTRUM_REGISTRY", (folder + "/registry.db").c_str(), 1);
  if (FAILED(DllRegisterServer())) return false;
  CRegKey key;
  return key.Create(HKEY_CURRENT_USER, kSynchronizerSwitchesKey) == ERROR_SUCCESS &&
         key.SetDWORDValue(ole::GuidToText(CLSID_FGDCSynchronizer).c_str(), 1) == ERROR_SUCCESS;
}

// A name of a frame part, freed at once; counts the characters read so nothing is optimised away.
template <class Part>
size_t NameLength(Part* part) {
  BString name;
  if (!part || FAILED(part->Name(&name))) return 0;
  return size_t(SysStringLen(name));
}

// The baseline: the schema facts a pass describes, read through the class. Answers a checksum.
size_t ReadSchema(IGeometryClass* featureClass) {
  size_t read = 0;
  InterfacePtr<IFieldList> fields;
  featureClass->Fields(fields.Reset());
  LONG count = 0;
  fields->FieldCount(&count);
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> field;
    fields->FieldAt(i, field.Reset());
    BString name, alias;
    LONG type = 0, length = 0, precision = 0, scale = 0;
    VARIANT_BOOL nullable = VARIANT_FALSE;
    field->Name(&name);
    field->AliasName(&alias);
    field->Type(&type);
    field->Length(&length);
    field->Precision(&precision);
    field->Scale(&scale);
    field->IsNullable(&nullable);
    read += SysStringLen(name) + SysStringLen(alias) + size_t(type + length + precision + scale + nullable);
  }
  LONG features = 0;
  featureClass->FeatureCount(nullptr, &features);
  read += size_t(features);
  auto source = InterfacePtr<ISpatialExtentSource>::ConstructQuery(featureClass);
  InterfacePtr<IImportedShape> extent;
  InterfacePtr<ISpatialReference> reference;
  source->Extent(extent.Reset());
  source->SpatialReference(reference.Reset());
  double xMax = 0;
  if (extent) extent->XMax(&xMax);
  read += size_t(xMax);
  if (auto projected = InterfacePtr<IProjectedFrame>::ConstructQuery(reference)) {
    InterfacePtr<IGeographicFrame> base;
    InterfacePtr<IFrameItem> projection, unit;
    InterfacePtr<IFrameDatum> datum;
    projected->GeographicBase(base.Reset());
    projected->Projection(projection.Reset());
    projected->LinearUnit(unit.Reset());
    if (base) base->Datum(datum.Reset());
    read += NameLength(projected.Get()) + NameLength(base.Get()) + NameLength(projection.Get()) +
            NameLength(unit.Get()) + NameLength(datum.Get());
  }
  return read;
}

void FullSynchronizationVsSchemaRead(benchmark::State& state) {
  ParcelsClass parcels;
  if (!parcels.featureClass || !RegisterSynchronizers(parcels.geodatabase.folder.path())) {
    state.SkipWithError("the feature class or the registration could not be made");
    return;
  }
  auto holder = InterfacePtr<IMetadataHolder>::ConstructQuery(parcels.featureClass);
  if (!holder || holder->SynchronizeMetadata(1, 0) != S_OK || ReadSchema(parcels.featureClass.Get()) == 0) {
    state.SkipWithError("the first synchronisation or schema read failed");
    return;
  }
  double librarySeconds = 0, baselineSeconds = 0, storeSeconds = 0;
  for (auto _ : state) {
    librarySeconds += Timed([&] { benchmark::DoNotOptimize(holder->SynchronizeMetadata(1, 0)); });
    baselineSeconds += Timed([&] { benchmark::DoNotOptimize(ReadSchema(parcels.featureClass.Get())); });
    storeSeconds += Timed([&] {
      InterfacePtr<IPropertyCollection> document;
      if (SUCCEEDED(holder->GetMetadata(document.Reset())) && document) holder->PutMetadata(document.Get());
    });
  }
  const double n = double(state.iterations());
  state.counters["sync_ms"] = librarySeconds / n * 1e3;
  state.counters["schema_ms"] = baselineSeconds / n * 1e3;
  state.counters["store_ms"] = storeSeconds / n * 1e3;
  state.counters["ratio"] = librarySeconds / baselineSeconds;
  state.counters["ratio_without_store"] = (librarySeconds - storeSeconds) / baselineSeconds;
}

}  // namespace

BENCHMARK(FullSynchronizationVsSchemaRead)->Unit(benchmark::kMillisecond);
