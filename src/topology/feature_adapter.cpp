// The feature adapter's write side: class records, feature records, shape buffers with their curve
// runs and attribute sets, the coordinate adaptation of runs and the process-wide state.
#include "topology/feature_adapter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "geometry/awareness.h"
#include "geometry/points.h"
#include "geometry/segments.h"
#include "geometry/shape_buffer.h"
#include "interfaces/topology_features.h"
#include "interfaces/workspace.h"
#include "ole/task_memory.h"
#include "topoengine/gk_engine.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/string.h"

namespace feature_adapter_detail {

// The registry and the scratch points A, B and C of every restoration.
struct AdapterState {
  // Each entry added by the builders below carries a curve reference that the registry takes over;
  // a run record refers to its entry by the value Add returned.
  CurveRegistry registry;
  InterfacePtr<IPointCoords> scratch[3];
};

// Made on first use and never destroyed by static destruction: the module's unload empties it
// (ReleaseFeatureAdapter), and a static destructor could run before that and leave it to a freed
// object.
AdapterState& State() noexcept {
  static AdapterState* state = new AdapterState;
  return *state;
}

constexpr size_t kClassNameBytes = GK_NAME_SIZE - 1;  // text bytes of a name field, its zero aside

// Copies `text` into a name field: at most 128 bytes, never splitting a UTF-8 character.
void CopyName(char (&field)[GK_NAME_SIZE], std::string_view text) noexcept {
  size_t length = std::min(text.size(), kClassNameBytes);
  // The byte at the cut is the first one left out. While it is a UTF-8 continuation byte the cut
  // lies inside a character, so it moves back to that character's start. With 127 ASCII bytes
  // followed by a two-byte character, the cut at 128 moves to 127 and the character is dropped
  // whole.
  if (length < text.size())
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

void FillNames(GK_ClassName* record, const GK_GraphName& names) noexcept {
  // Clears the whole record, so this has to run before the kind, the weights and the class name
  // are filled in.
  std::memset(record, 0, sizeof(*record));
  std::memcpy(record->first_name, names.first_name, GK_NAME_SIZE);
  std::memcpy(record->second_name, names.second_name, GK_NAME_SIZE);
  // The names were copied as raw fields, so the last byte is forced to zero in case a source field
  // was full.
  record->first_name[kClassNameBytes] = record->second_name[kClassNameBytes] = '\0';
}

// The kind of a class of shape type `shapeType`; 0 for a type the engine does not take.
int32_t KindOfShapeType(LONG shapeType, bool isErrorClass) {
  switch (shapeType) {
    case kGeometryPolyline: return isErrorClass ? GK_CLASS_LINE_ERRORS : GK_CLASS_POLYLINE;
    case kGeometryPolygon: return isErrorClass ? GK_CLASS_POLYGON_ERRORS : GK_CLASS_POLYGON;
    case kGeometryPoint:
    case kGeometryMultipoint: return isErrorClass ? GK_CLASS_POINT_ERRORS : GK_CLASS_POINT;
    default: return 0;
  }
}

// Weight and rank weights: a topology member's own, else 1.0 and 63; an error class 0.0 and 1.
HRESULT FillWeights(GK_ClassName* record, bool isErrorClass, IGeometryClass* featureClass) {
  if (isErrorClass) {
    record->weight = 0.0;
    record->xy_rank_weight = record->z_rank_weight = 1;
    return S_OK;
  }
  record->weight = 1.0;
  record->xy_rank_weight = record->z_rank_weight = 63;
  auto member = InterfacePtr<ITopologyMemberClass>::ConstructQuery(featureClass);
  VARIANT_BOOL inTopology = VARIANT_FALSE;
  // A class that cannot say it is in a topology keeps the defaults set above and counts as
  // success. Once it says so, a failure to read its weight or ranks is returned.
  if (!member || FAILED(member->IsInTopology(&inTopology)) || inTopology != VARIANT_TRUE) return S_OK;
  double weight = 0;
  LONG xyRank = 0, zRank = 0;
  HRESULT hr = member->TopologyWeight(&weight);
  if (SUCCEEDED(hr)) hr = member->TopologyXYRank(&xyRank);
  if (SUCCEEDED(hr)) hr = member->TopologyZRank(&zRank);
  if (FAILED(hr)) return hr;
  record->weight = weight;
  // A lower rank number weighs more: rank 1 gives 63, the same as the default above, and rank 5
  // gives 59.
  record->xy_rank_weight = 64 - xyRank;
  record->z_rank_weight = 64 - zRank;
  return S_OK;
}

HRESULT FillDatasetName(GK_ClassName* record, IGeometryClass* featureClass) {
  InterfacePtr<IDataset> dataset;
  HRESULT hr = dataset.QueryFrom(featureClass);
  BString name;
  if (SUCCEEDED(hr)) hr = dataset->Name(&name);
  if (FAILED(hr)) return hr;
  CopyName(record->class_name, String(static_cast<BSTR>(name)).ToUtf8());
  return S_OK;
}

// Allocations of the engine's records: the C heap, zeroed.
template <class T>
T* Allocate(size_t count = 1) noexcept {
  // The zeroed memory also supplies the null terminators of the pointer arrays at which
  // FreeAttributeSets stops. Blocks made here must be released with std::free.
  return static_cast<T*>(std::calloc(count, sizeof(T)));
}

GK_Attribute* MakeAttribute(const char* name, uintptr_t value, int32_t valueSize) noexcept {
  auto* attribute = Allocate<GK_Attribute>();
  if (!attribute) return nullptr;
  // Copies at most one byte less than the field holds; the last byte is still zero from Allocate,
  // so the name ends there even when cut.
  std::strncpy(attribute->name, name, GK_ATTRIBUTE_NAME_SIZE - 1);
  attribute->value_type = 2;
  attribute->value_size = valueSize;
  attribute->value = value;
  return attribute;
}

void FreeAttributeSets(GK_AttributeSet** sets) noexcept {
  if (!sets) return;
  // Goes by the null terminators and not by count, so a set that BuildFeatureAttributes abandoned
  // halfway, with its count still 0, is released as well.
  for (GK_AttributeSet** set = sets; *set; ++set) {
    if ((*set)->attributes)
      for (GK_Attribute** attribute = (*set)->attributes; *attribute; ++attribute) std::free(*attribute);
    std::free((*set)->attributes);
    std::free(*set);
  }
  std::free(sets);
}

GK_CurveRunList* NewRunList(int32_t count) noexcept {
  auto* list = Allocate<GK_CurveRunList>();
  if (!list) return nullptr;
  // Room for at least one run, because an allocation of zero elements may answer null and would be
  // taken for lack of memory. The count below still says 0.
  list->runs = Allocate<GK_CurveRun>(size_t(std::max(count, 1)));
  if (!list->runs) {
    std::free(list);
    return nullptr;
  }
  list->count = count;
  return list;
}

void FreeRunList(GK_CurveRunList* list) noexcept {
  if (!list) return;
  std::free(list->runs);
  std::free(list);
}

// A new C-heap buffer holding `geometry`'s shape.
HRESULT ExportShape(IImportedGeometry* geometry, uint8_t** shape, int32_t* size) {
  InterfacePtr<IShapeBuffer> buffer;
  HRESULT hr = buffer.QueryFrom(geometry);
  int32_t bytes = 0;
  if (SUCCEEDED(hr)) hr = buffer->Size(&bytes);
  if (FAILED(hr)) return hr;
  // At least one byte, for the same reason as in NewRunList: a null answer must mean that memory
  // ran out.
  auto* block = static_cast<uint8_t*>(std::malloc(size_t(std::max(bytes, 1))));
  if (!block) return ReportError(E_OUTOFMEMORY, &IID_IShapeBuffer, nullptr);
  hr = buffer->Export(block, &bytes);
  if (FAILED(hr)) {
    std::free(block);
    return hr;
  }
  *shape = block;
  *size = bytes;
  return S_OK;
}

template <class I>
bool Flag(IImportedGeometry* geometry, HRESULT (I::*get)(VARIANT_BOOL*)) {
  // A geometry without the interface, or one whose getter fails, counts as not aware, so
  // PerSegmentMode has no errors to pass on.
  auto awareness = InterfacePtr<I>::ConstructQuery(geometry);
  VARIANT_BOOL value = VARIANT_FALSE;
  return awareness && SUCCEEDED(((*awareness.Get()).*get)(&value)) && value == VARIANT_TRUE;
}

// Per-segment registration: in validation mode for polygons aware of Z or M; in graph mode for
// every polyline and every attribute-aware shape.
bool PerSegmentMode(bool validationMode, int32_t type, IImportedGeometry* geometry) {
  const bool aware = Flag<IZAwareGeometry>(geometry, &IZAwareGeometry::ZAware) ||
                     Flag<IMAwareGeometry>(geometry, &IMAwareGeometry::MAware);
  // A plain polyline without Z, M or IDs is thus registered per segment in graph mode but not in
  // validation mode, and a polygon with Z is in both.
  if (validationMode) return type == kGeometryPolygon && aware;
  return type == kGeometryPolyline || aware || Flag<IIDAwareGeometry>(geometry, &IIDAwareGeometry::IDAware);
}

// Curves densified on a copy of `geometry`: the copy's buffer and one run per reported curve, each
// curve registered. The reported array is freed; curves not yet registered are released.
HRESULT BuildDensified(const CurveRegistryEntry& feature, IImportedGeometry* geometry, double tolerance,
                       uint8_t** shape, int32_t* size, GK_CurveRunList** runs) {
  // The buffer is exported from the densified copy, so the feature's own geometry keeps its
  // curves.
  InterfacePtr<IDuplicable> source;
  InterfacePtr<IUnknown> copyObject;
  HRESULT hr = source.QueryFrom(geometry);
  if (SUCCEEDED(hr)) hr = source->Duplicate(copyObject.Reset());
  InterfacePtr<ICurveDensify> copy;
  if (SUCCEEDED(hr)) hr = copy.QueryFrom(copyObject);
  int32_t count = 0;
  DensifiedCurve* curves = nullptr;
  if (SUCCEEDED(hr))
    hr = copy->Densify(0, 0, tolerance, feature.perSegment ? VARIANT_TRUE : VARIANT_FALSE, &count, &curves);
  if (FAILED(hr)) return hr;
  // From here to the release of the array there is no early return: the curve references and the
  // array belong to this function, and each failure has to pass through the clean-up below.
  GK_CurveRunList* list = NewRunList(count);
  uint8_t* block = nullptr;
  int32_t bytes = 0;
  hr = list ? ExportShape(InterfacePtr<IImportedGeometry>::ConstructQuery(copy).Get(), &block, &bytes)
            : ReportError(E_OUTOFMEMORY, &IID_ICurveDensify, nullptr);
  // Counts the curves whose reference the registry has taken. It advances after Add returns, so a
  // curve whose Add threw still lies in the range released below.
  int32_t taken = 0;
  try {
    for (; SUCCEEDED(hr) && taken < count; ++taken) {
      const DensifiedCurve& curve = curves[taken];
      CurveRegistryEntry entry = feature;
      entry.segment = curve.curve;
      entry.firstPosition = curve.firstPosition;
      entry.secondPosition = curve.secondPosition;
      // The run starts with a vertex number made from the two positions: a curve at positions 0
      // and 2 that was densified into 5 segments gives vertex 3 and length 5.
      list->runs[taken] = {curve.firstPosition + curve.secondPosition + 1, curve.segmentCount,
                           FeatureAdapterRegistry().Add(entry)};
    }
  } catch (...) {
    hr = ReportError(E_OUTOFMEMORY, &IID_ICurveDensify, nullptr);
  }
  for (int32_t i = taken; i < count; ++i) curves[i].curve->Release();
  CoTaskMemFree(curves);
  if (FAILED(hr)) {
    std::free(block);
    FreeRunList(list);
    return hr;
  }
  *shape = block;
  *size = bytes;
  *runs = list;
  return S_OK;
}

// Every segment of a straight shape registered as a run of one, named by its end vertex.
HRESULT BuildPerSegment(const CurveRegistryEntry& feature, IImportedGeometry* geometry, GK_CurveRunList** runs) {
  InterfacePtr<ISegmentSequence> segments;
  HRESULT hr = segments.QueryFrom(geometry);
  int32_t count = 0;
  if (SUCCEEDED(hr)) hr = segments->SegmentCount(&count);
  InterfacePtr<ISegmentCursor> cursor;
  if (SUCCEEDED(hr)) hr = segments->EnumSegments(VARIANT_TRUE, cursor.Reset());
  if (FAILED(hr)) return hr;
  GK_CurveRunList* list = NewRunList(count);
  if (!list) return ReportError(E_OUTOFMEMORY, &IID_ISegmentSequence, nullptr);
  // vertex counts across the whole shape from 0, and the step at a new part skips that part's
  // start vertex. For parts of 2 and 3 segments the runs are named 1 and 2, then 4, 5 and 6, since
  // vertex 3 starts the second part.
  int32_t vertex = 0, lastPart = -1, taken = 0;
  try {
    InterfacePtr<ICurveShape> segment;
    int32_t part = 0, index = 0;
    // A cursor that ends early with S_FALSE leaves the loop without an error; a failure code is
    // caught after the try block.
    while (taken < count && (hr = cursor->Next(segment.Reset(), &part, &index)) == S_OK) {
      if (part != lastPart) {
        lastPart = part;
        ++vertex;
      }
      CurveRegistryEntry entry = feature;
      entry.segment = segment.Get();
      entry.firstPosition = part;
      entry.secondPosition = index;
      list->runs[taken++] = {vertex, 1, FeatureAdapterRegistry().Add(entry)};
      // Detached only after Add has returned: had it thrown, the smart pointer would still release
      // the segment.
      segment.Detach();  // the registry holds the reference now
      ++vertex;
    }
  } catch (...) {
    hr = ReportError(E_OUTOFMEMORY, &IID_ISegmentSequence, nullptr);
  }
  if (FAILED(hr)) {
    FreeRunList(list);
    return hr;
  }
  // The number of segments really read, which may be below the count the list was allocated for.
  list->count = taken;
  *runs = list;
  return S_OK;
}

// The class identity of a feature: the geometry class of its object class (a topology table
// feature, which refuses its own class query, answers its wrapped feature's through its row writer).
HRESULT ClassOfFeature(IFeatureRow* feature, InterfacePtr<IGeometryClass>* featureClass) {
  InterfacePtr<IObjectClassSchema> objectClass;
  InterfacePtr<ITopologyRowWriter> writer;
  HRESULT hr = SUCCEEDED(writer.QueryFrom(feature)) ? writer->Class(objectClass.Reset())
                                                    : feature->Class(objectClass.Reset());
  if (SUCCEEDED(hr)) hr = featureClass->QueryFrom(objectClass);
  return hr;
}

HRESULT MakeFeature(GK_Feature* record, IFeatureRow* feature, bool validationMode, int32_t classNumber,
                    double tolerance) {
  if (!record || !feature) return E_POINTER;
  // Cleared before anything can fail, so after a failure the caller holds an empty record that
  // FreeAdapterFeature accepts.
  std::memset(record, 0, sizeof(*record));
  InterfacePtr<IGeometryClass> featureClass;
  HRESULT hr = ClassOfFeature(feature, &featureClass);
  InterfacePtr<IImportedGeometry> shape;
  LONG objectId = 0;
  if (SUCCEEDED(hr)) hr = feature->Shape(shape.Reset());
  if (SUCCEEDED(hr)) hr = feature->OID(&objectId);
  if (FAILED(hr)) return hr;
  // The class pointer as a plain number. The record holds no reference, so the number identifies
  // the class only as long as something else keeps the class alive.
  const auto identity = reinterpret_cast<uintptr_t>(featureClass.Get());
  // Built apart and copied to the caller's record once complete, so a half-made feature is not
  // seen outside.
  GK_Feature made{};
  made.object_id = made.object_id_again = objectId;
  made.class_number = validationMode ? classNumber : 0;
  hr = BuildShapeBuffer(validationMode, identity, objectId, shape.Get(), tolerance, &made.shape, &made.shape_size,
                        &made.curve_runs);
  // Nothing to free here, as BuildShapeBuffer sets its outputs only on success. After it has
  // succeeded, a failure must go through FreeAdapterFeature.
  if (FAILED(hr)) return hr;
  made.attribute_sets = BuildFeatureAttributes(identity, objectId);
  if (!made.attribute_sets) {
    FreeAdapterFeature(&made);
    return ReportError(E_OUTOFMEMORY, &IID_IFeatureRow, nullptr);
  }
  *record = made;
  return S_OK;
}

}  // namespace feature_adapter_detail

using namespace feature_adapter_detail;

CurveRegistry& FeatureAdapterRegistry() noexcept { return State().registry; }

HRESULT ResetFeatureAdapter() noexcept {
  AdapterState& state = State();
  // Drops the entries of the conversation before, so run records made earlier no longer lead to
  // their curves and must not be compared any more.
  state.registry.Clear();
  for (auto& point : state.scratch) {
    point = nullptr;
    point.CreateInstance(CLSID_PointGeometry, nullptr, CLSCTX_INPROC_SERVER);
  }
  return S_OK;
}

// Empties the state but keeps the object itself, so a later ResetFeatureAdapter can fill it again.
void ReleaseFeatureAdapter() noexcept {
  AdapterState& state = State();
  state.registry.Clear();
  for (int i = 2; i >= 0; --i) state.scratch[i] = nullptr;
}

// Fills the record in a fixed order: FillNames clears it, then come kind, weights and dataset
// name. On a failure the fields filled so far stay, so the record is complete only with a success
// code.
HRESULT FillClassName(GK_ClassName* record, const GK_GraphName& names, bool isErrorClass,
                      IGeometryClass* featureClass) noexcept {
  if (!record || !featureClass) return E_POINTER;
  FillNames(record, names);
  LONG shapeType = 0;
  HRESULT hr = featureClass->ShapeType(&shapeType);
  if (FAILED(hr)) return hr;
  const int32_t kind = KindOfShapeType(shapeType, isErrorClass);
  if (kind == 0) return ReportError(E_FAIL, &IID_IGeometryClass, u"unrecognized shape type");
  record->kind = kind;
  hr = FillWeights(record, isErrorClass, featureClass);
  if (SUCCEEDED(hr)) hr = FillDatasetName(record, featureClass);
  return hr;
}

// For a class described by kind and name alone, without a class object to ask: the weight and both
// rank weights stay 0 from the clearing, and a null name becomes an empty one.
void FillNamedClassName(GK_ClassName* record, const GK_GraphName& names, int32_t kind, const char* className) noexcept {
  FillNames(record, names);
  record->kind = kind;
  CopyName(record->class_name, className ? className : "");
}

HRESULT MakeGraphFeature(GK_Feature* record, IFeatureRow* feature, double tolerance) noexcept {
  return GuardOutOfMemory(IID_IFeatureRow, [&] { return MakeFeature(record, feature, false, 0, tolerance); });
}

HRESULT MakeValidationFeature(GK_Feature* record, IFeatureRow* feature, int32_t classNumber,
                              double tolerance) noexcept {
  return GuardOutOfMemory(IID_IFeatureRow,
                          [&] { return MakeFeature(record, feature, true, classNumber, tolerance); });
}

HRESULT MakeAreaShape(IImportedGeometry* geometry, double tolerance, uint8_t** shape, int32_t* size) noexcept {
  if (!shape || !size) return E_POINTER;
  GK_CurveRunList* runs = nullptr;
  // Uses validation mode with class and object 0, as the area belongs to no feature. The caller
  // wants just the buffer, so the run list is freed; curves registered on the way stay in the
  // registry until it is cleared. After a failure runs is still null, which FreeRunList accepts.
  HRESULT hr = BuildShapeBuffer(true, 0, 0, geometry, tolerance, shape, size, &runs);
  FreeRunList(runs);
  return hr;
}

HRESULT MakeRawFeature(GK_Feature* record) noexcept {
  if (record) std::memset(record, 0, sizeof(*record));
  return ReportError(E_NOTIMPL, &IID_IFeatureRow, u"not yet implemented");
}

// Exports the shape and, for lines and polygons, registers its segments. A shape with curves is
// replaced by its densified form with one run per curve; a straight one gets one run per segment
// if PerSegmentMode asks for it, else a null run list. Points and multipoints get no runs. The
// outputs are written only on success, and the caller then owns the buffer and the list, which
// FreeAdapterFeature releases for a feature record.
HRESULT BuildShapeBuffer(bool validationMode, uintptr_t featureClass, int32_t objectId, IImportedGeometry* geometry,
                         double tolerance, uint8_t** shape, int32_t* size, GK_CurveRunList** runs) noexcept {
  if (!geometry || !shape || !size || !runs) return E_POINTER;
  return GuardOutOfMemory(IID_IShapeBuffer, [&]() -> HRESULT {
    int32_t type = 0;
    HRESULT hr = geometry->GeometryType(&type);
    uint8_t* block = nullptr;
    int32_t bytes = 0;
    if (SUCCEEDED(hr)) hr = ExportShape(geometry, &block, &bytes);
    if (FAILED(hr)) return hr;
    GK_CurveRunList* list = nullptr;
    if (type != kGeometryPoint && type != kGeometryMultipoint) {
      // The part shared by the entries of this shape; the builders copy it and add the segment and
      // its two positions.
      const CurveRegistryEntry feature{featureClass, nullptr, objectId, 0, 0,
                                       PerSegmentMode(validationMode, type, geometry)};
      uint32_t typeWord = 0;
      std::memcpy(&typeWord, block, sizeof(typeWord));
      if (typeWord & kShapeHasCurves) {
        std::free(block);
        // The first export still has the curves and is discarded. The pointer is set to null
        // because BuildDensified leaves it alone on failure, and the clean-up below would
        // otherwise free the block twice.
        block = nullptr;
        hr = BuildDensified(feature, geometry, tolerance, &block, &bytes, &list);
        if (SUCCEEDED(hr) && validationMode) AdaptCurveVertices(block, bytes, *list);
      } else if (feature.perSegment) {
        hr = BuildPerSegment(feature, geometry, &list);
      }
    }
    if (FAILED(hr)) {
      std::free(block);
      return hr;
    }
    *shape = block;
    *size = bytes;
    *runs = list;
    return S_OK;
  });
}

GK_AttributeSet** BuildFeatureAttributes(uintptr_t featureClass, int32_t objectId) noexcept {
  // One slot for the single set and one for the null terminator; the attribute array likewise has
  // three slots for two attributes.
  auto** sets = Allocate<GK_AttributeSet*>(2);
  if (!sets) return nullptr;
  sets[0] = Allocate<GK_AttributeSet>();
  GK_Attribute** attributes = sets[0] ? Allocate<GK_Attribute*>(3) : nullptr;
  // Attached before the attributes are made, so that FreeAttributeSets finds the array and
  // whatever it holds if a later allocation fails.
  if (sets[0]) sets[0]->attributes = attributes;
  if (attributes) {
    // Has to stay first, because FeatureClassOf reads the class from attribute 0 without checking
    // the name.
    attributes[0] = MakeAttribute("pFC", featureClass, int32_t(sizeof(uintptr_t)));
    // The cast to unsigned keeps a negative ID from filling the upper half of a 64-bit value: -1
    // is stored as 4294967295.
    attributes[1] = attributes[0] ? MakeAttribute("FID", uint32_t(objectId), 4) : nullptr;
  }
  // The second attribute is made only if the first was, so testing it covers both.
  if (!attributes || !attributes[1]) {
    FreeAttributeSets(sets);
    return nullptr;
  }
  sets[0]->count = 2;
  return sets;
}

void FreeFeatureAttributes(GK_Feature* record) noexcept {
  if (!record) return;
  FreeAttributeSets(record->attribute_sets);
  // Set to null so that a later FreeAdapterFeature on the same record does not free the sets
  // again.
  record->attribute_sets = nullptr;
}

void FreeAdapterFeature(GK_Feature* record) noexcept {
  if (!record) return;
  FreeFeatureAttributes(record);
  std::free(record->shape);
  FreeRunList(record->curve_runs);
  // Leaves null pointers behind, so a second call on the record frees nothing. The registry
  // entries named by the runs are not touched here.
  std::memset(record, 0, sizeof(*record));
}

uintptr_t FeatureClassOf(const GK_Feature& record) noexcept {
  const GK_AttributeSet* set = record.attribute_sets ? record.attribute_sets[0] : nullptr;
  // Answers 0 for a record without attributes, for example one already passed to
  // FreeFeatureAttributes.
  if (!set || set->count < 1 || !set->attributes || !set->attributes[0]) return 0;
  return set->attributes[0]->value;
}

int CompareCurveRuns(const GK_CurveRun& a, const GK_CurveRun& b) noexcept {
  // Both runs must come from the present conversation, since their entries are looked up in the
  // process-wide registry that ResetFeatureAdapter clears.
  return CompareCurveRuns(FeatureAdapterRegistry(), a, b);
}
