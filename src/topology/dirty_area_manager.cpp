// DirtyAreaManager: construction, Init, the dirty-area class, the recording switch and the
// enumerations of dirty-area rows.
#include "topology/dirty_area_manager.h"

#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "geometry/parts.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/filters.h"
#include "interfaces/tables.h"
#include "interfaces/topology_features.h"
#include "schema/sql_text.h"
#include "topology/enum_dirty_area.h"
#include "topology/topology_settings.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/reg_key.h"

namespace dirty_area_manager_detail {

constexpr int32_t kDefaultMaxVertexCount = 250;

}  // namespace dirty_area_manager_detail

namespace damd = dirty_area_manager_detail;

DirtyAreaManager::DirtyAreaManager(IUnknown* outer)
    : ComObjectOn(outer),
      maxVertexCount_(GetRegInt(kTopologySettingsKey, u"MaxDirtyAreaVertexCount", damd::kDefaultMaxVertexCount)) {}

ComObjectBase* CreateDirtyAreaManager(IUnknown* outer) { return NewComObject<DirtyAreaManager>(outer); }

// ---- Set-up and the class ----

HRESULT DirtyAreaManager::Init(IUnknown* featureDataset, BSTR tableName, double expansion, LONG) {
  if (!featureDataset) return E_POINTER;
  return GuardOutOfMemory(IID_IDirtyAreaManager, [&]() -> HRESULT {
    tableName_ = TextOf(tableName);
    expansion_ = expansion;
    // The name and the dataset are kept before the look-up, so after a failed one a later
    // GetDirtyAreaClass can try again with them.
    featureDataset_ = featureDataset;
    // A new table is looked up anew.
    tableOpened_ = false;
    dirtyAreaClass_ = nullptr;
    spatialReference_ = nullptr;
    // A dataset without this interface is accepted and leaves the spatial reference null; only a
    // failing answer stops Init.
    if (auto extent = InterfacePtr<ISpatialExtentSource>::ConstructQuery(featureDataset)) {
      const HRESULT hr = extent->SpatialReference(spatialReference_.Reset());
      if (FAILED(hr)) return hr;
    }
    return EnsureDirtyAreaClass();
  });
}

// Runs the look-up at most once successfully per Init; later calls return at the first test. The
// class pointer and tableOpened_ are set together at the very end, so a failure at any step leaves
// both as they were and the next call starts over.
HRESULT DirtyAreaManager::EnsureDirtyAreaClass() {
  if (tableOpened_) return S_OK;
  if (!featureDataset_) return E_FAIL;
  auto lookup = InterfacePtr<IUnfilteredClassLookup>::ConstructQuery(featureDataset_);
  if (!lookup) return E_NOINTERFACE;
  InterfacePtr<IGeometryClass> opened;
  HRESULT hr = lookup->UnfilteredClassByName(BString(tableName_), opened.Reset());
  // The dataset answers a missing table without a report: this is where its name is known.
  if (hr == kTableNotFound) return ReportError(hr, &IID_IDirtyAreaManager, tableName_.c_str());
  if (FAILED(hr)) return hr;
  if (!opened) return E_FAIL;
  // The class's searches consult this flag; the class keeps no other setting for the manager.
  auto settings = InterfacePtr<ITopologyMemberSettings>::ConstructQuery(opened);
  // A class without the settings interface is accepted as it is, but one that refuses the flag is
  // not kept, since its searches would run without the option.
  if (settings && FAILED(hr = settings->SetInMemoryQueryOptionA(VARIANT_TRUE))) return hr;
  dirtyAreaClass_ = opened.Get();  // not held: the dataset keeps the class
  tableOpened_ = true;
  return S_OK;
}

// Opens the class on first need. The stored pointer carries no count, so it is wrapped to add a
// reference, which Detach then passes to the caller to release.
HRESULT DirtyAreaManager::GetDirtyAreaClass(IGeometryClass** dirtyAreaClass) {
  if (!dirtyAreaClass) return E_POINTER;
  *dirtyAreaClass = nullptr;
  const HRESULT hr = EnsureDirtyAreaClass();
  if (FAILED(hr)) return hr;
  *dirtyAreaClass = InterfacePtr<IGeometryClass>(dirtyAreaClass_).Detach();
  return S_OK;
}

// ---- Recording switch ----

HRESULT DirtyAreaManager::SuspendRecording() {
  // The switch is a flag and not a counter: after two suspensions a single ResumeRecording turns
  // recording on again.
  recording_ = VARIANT_FALSE;
  return S_OK;
}

HRESULT DirtyAreaManager::ResumeRecording() {
  recording_ = VARIANT_TRUE;
  return S_OK;
}

HRESULT DirtyAreaManager::IsRecording(VARIANT_BOOL* recording) { return HandOutValue(recording_, recording); }

HRESULT DirtyAreaManager::IsRecordingAgain(VARIANT_BOOL* recording) { return IsRecording(recording); }

// ---- Enumerations ----

HRESULT DirtyAreaManager::EnumAllDirtyAreas(IEnumDirtyArea** areas) { return EnumDirtyAreasByFilter(nullptr, areas); }

// Turns the geometry into a polygon, wraps it in a spatial filter and leaves the search to
// EnumDirtyAreasByFilter. An envelope becomes a new rectangle polygon; a polygon is used as it is.
HRESULT DirtyAreaManager::EnumDirtyAreas(IImportedGeometry* geometry, LONG spatialRelation, IEnumDirtyArea** areas) {
  if (!areas) return E_POINTER;
  *areas = nullptr;
  if (!geometry) return E_INVALIDARG;
  InterfacePtr<IImportedGeometry> polygon;
  if (auto envelope = InterfacePtr<IImportedShape>::ConstructQuery(geometry)) {
    HRESULT hr = polygon.CreateInstance(CLSID_PolygonGeometry, nullptr, CLSCTX_INPROC_SERVER);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = InterfacePtr<IPolygonShape>::ConstructQuery(polygon)->SetRectangle(envelope.Get()))) return hr;
    InterfacePtr<ISpatialReference> reference;
    // The rectangle gets the geometry's own spatial reference, not the manager's, so its
    // coordinates keep the meaning they came with.
    if (FAILED(hr = geometry->SpatialReference(reference.Reset()))) return hr;
    if (FAILED(hr = polygon->SetSpatialReference(reference.Get()))) return hr;
  } else if (InterfacePtr<IPolygonShape>::ConstructQuery(geometry)) {
    polygon.Assign(geometry);
  } else {
    return E_INVALIDARG;
  }
  InterfacePtr<IRowFilter> filter;
  const HRESULT hr = MakeSpatialFilter(polygon.Get(), spatialRelation, filter.Reset());
  if (FAILED(hr)) return hr;
  return EnumDirtyAreasByFilter(filter.Get(), areas);
}

// Builds the filter in steps, each skipped once one has failed, so the first failure is the one
// answered.
HRESULT DirtyAreaManager::MakeSpatialFilter(IImportedGeometry* geometry, LONG relation, IRowFilter** filter) {
  auto spatial = InterfacePtr<ISpatialRowFilter>::ConstructCreate(CLSID_SpatialFilter, nullptr, CLSCTX_INPROC_SERVER);
  if (!spatial) return E_OUTOFMEMORY;
  HRESULT hr = spatial->SetGeometry(geometry);
  if (SUCCEEDED(hr)) hr = spatial->SetSpatialRelation(relation);
  if (SUCCEEDED(hr)) hr = spatial->SetGeometryField(BString(u"DirtyArea"));
  if (FAILED(hr)) return hr;
  // The query adds the reference the caller receives; the local pointer gives up its own on
  // return.
  return spatial->QueryInterface(IID_IRowFilter, reinterpret_cast<void**>(filter));
}

// Gathers all rows before the enumerator is made, so a failure halfway hands out nothing, and the
// stored rows' search cursor is already released when the caller starts to walk and perhaps change
// rows.
HRESULT DirtyAreaManager::EnumDirtyAreasByFilter(IRowFilter* filter, IEnumDirtyArea** areas) {
  if (!areas) return E_POINTER;
  *areas = nullptr;
  return GuardOutOfMemory(IID_IDirtyAreaManager, [&]() -> HRESULT {
    std::vector<InterfacePtr<IDirtyAreaFeature>> rows;
    // While changes are tracked the table lags behind the session, so the rows then come from the
    // cache instead of straight from the search.
    const HRESULT hr = changeTracking_ ? CollectTrackedRows(filter, rows) : CollectStoredRows(filter, rows);
    if (FAILED(hr)) return hr;
    return EnumDirtyArea::Create(std::move(rows), areas);
  });
}

HRESULT DirtyAreaManager::CollectStoredRows(IRowFilter* filter, std::vector<InterfacePtr<IDirtyAreaFeature>>& rows) {
  InterfacePtr<IGeometryClass> dirtyAreas;
  HRESULT hr = GetDirtyAreaClass(dirtyAreas.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IFeatureRowCursor> cursor;
  if (FAILED(hr = dirtyAreas->SearchFeatures(filter, VARIANT_FALSE, cursor.Reset()))) return hr;
  if (!cursor) return E_FAIL;
  InterfacePtr<IFeatureRow> feature;
  // The walk stops at the first answer other than S_OK or at a null feature.
  while ((hr = cursor->NextFeature(feature.Reset())) == S_OK && feature) {
    auto row = InterfacePtr<IDirtyAreaFeature>::ConstructQuery(feature);
    // One row that is not a dirty-area feature fails the whole collection rather than being left
    // out.
    if (!row) return E_NOINTERFACE;
    rows.push_back(std::move(row));
  }
  // A success code such as S_FALSE at the end of the cursor becomes S_OK; a real failure passes
  // through.
  return FAILED(hr) ? hr : S_OK;
}

// Searches the table itself, not the session's cached rows, and takes the first row the cursor
// gives when several are open. Finding none is a success with a null row, so callers must test the
// pointer as well as the result.
HRESULT DirtyAreaManager::FindOpenRow(IFeatureRow** row) {
  *row = nullptr;
  return GuardOutOfMemory(IID_IDirtyAreaManager, [&]() -> HRESULT {
    InterfacePtr<IGeometryClass> dirtyAreas;
    HRESULT hr = GetDirtyAreaClass(dirtyAreas.Reset());
    if (FAILED(hr)) return hr;
    auto filter = InterfacePtr<IRowFilter>::ConstructCreate(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER);
    if (!filter) return E_OUTOFMEMORY;
    // The column name is written by the quoter made for this class, as delimiters differ between
    // databases; without delimiters the clause reads IsRetired = 0.
    String where = SqlNameQuoter::ForDataset(dirtyAreas.Get()).Identifier(u"IsRetired");
    where += u" = 0";
    if (FAILED(hr = filter->SetWhereClause(BString(where)))) return hr;
    InterfacePtr<IFeatureRowCursor> cursor;
    if (FAILED(hr = dirtyAreas->SearchFeatures(filter.Get(), VARIANT_FALSE, cursor.Reset()))) return hr;
    if (!cursor) return E_FAIL;
    hr = cursor->NextFeature(row);
    return FAILED(hr) ? hr : S_OK;
  });
}

// Reads the stored class pointer directly and so never triggers the look-up. A failure of the
// dataset is not passed on; callers see it only as an empty pointer.
InterfacePtr<IWorkspace> DirtyAreaManager::ClassWorkspace() const {
  InterfacePtr<IWorkspace> workspace;
  if (auto dataset = InterfacePtr<IDataset>::ConstructQuery(dirtyAreaClass_)) dataset->Workspace(workspace.Reset());
  return workspace;
}
