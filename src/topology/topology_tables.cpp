// The definition of the topology tables: names, fields, geometry types and feature classes.
#include "topology/topology_tables.h"

#include <cmath>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/spatial_reference.h"
#include "interfaces/fields.h"
#include "wendle/duplicable.h"

namespace topology_tables_detail {

constexpr TopologyFieldDef kDirtyAreaFields[] = {
    {6, u"ObjectID", false, true},
    {1, u"IsRetired", false, true},
    {7, u"DirtyArea", false, true},
};

constexpr TopologyFieldDef kErrorFields[] = {
    {6, u"ObjectID", false, true},     {1, u"OriginClassID", false, true}, {1, u"OriginID", true, true},
    {1, u"DestClassID", true, true},   {1, u"DestID", true, true},         {1, u"TopoRuleType", false, true},
    {1, u"TopoRuleID", false, true},   {7, u"Shape", false, true},         {1, u"IsException", false, true},
};

}  // namespace topology_tables_detail

namespace ttd = topology_tables_detail;

const TopologyTableDef kTopologyTables[4] = {
    {u"DirtyAreas", ttd::kDirtyAreaFields, 3, 4, &CLSID_DirtyAreaFeature},
    {u"PointErrors", ttd::kErrorFields, 9, 1, &CLSID_TopologyErrorFeature},
    {u"LineErrors", ttd::kErrorFields, 9, 3, &CLSID_TopologyErrorFeature},
    {u"PolyErrors", ttd::kErrorFields, 9, 4, &CLSID_TopologyErrorFeature},
};

String FormatTopologyTableName(LONG topologyId, const char16_t* suffix) {
  String tableName;
  tableName.Format(u"%s%d%s%s", u"T_", topologyId, u"_", suffix);
  return tableName;
}

String TopologyTableKeyword(const String& keyword, int table) {
  if (table != 0) return keyword;
  if (keyword.IsEmpty()) return String(u"TOPOLOGY_DEFAULTS");
  String dirtyAreas = keyword;
  dirtyAreas += u"::DIRTYAREAS";
  return dirtyAreas;
}

namespace topology_tables_detail {

// The most steps the grid rule takes before it gives up.
constexpr int kMaxGridSteps = 30;
constexpr double kMaxGridCells = 1000;

// The precision grid of the reference: false origin and units per map unit.
struct StorageGrid {
  double falseX = 0, falseY = 0, units = 1;

  // (value - false origin) x units + 0.5, truncated; -1 for a negative result.
  int64_t ToStorageUnits(double value, bool isX) const {
    const double stored = (value - (isX ? falseX : falseY)) * units + 0.5;
    return stored < 0 ? -1 : static_cast<int64_t>(stored);
  }
};

// The domain in storage units.
struct StorageEnvelope {
  int64_t xMin, yMin, xMax, yMax;
};

// Whether cells of `size` map units cover `domain` in at most 1000 cells.
bool SizeFits(const StorageGrid& grid, double size, const StorageEnvelope& domain) {
  const double q = grid.units * size;
  if (!(q > 0)) return false;
  const double columns = std::floor(domain.xMax / q) - std::floor(domain.xMin / q) + 1;
  const double rows = std::floor(domain.yMax / q) - std::floor(domain.yMin / q) + 1;
  return columns * rows <= kMaxGridCells;
}

// The first size that fits decides; a later size is tried only when the one before fails and the
// later one is not 0.
bool GridFitsDomain(const StorageGrid& grid, double a, double b, double c, const StorageEnvelope& domain) {
  if (SizeFits(grid, a, domain)) return true;
  if (b == 0) return false;
  if (SizeFits(grid, b, domain)) return true;
  if (c == 0) return false;
  return SizeFits(grid, c, domain);
}

// The two grid sizes the rule chooses for a grid that does not fit: S_OK, or E_FAIL after 30 steps.
HRESULT ChooseGridSizes(const StorageGrid& grid, double g0, const StorageEnvelope& domain, double* first,
                        double* second) {
  if (g0 > 0) {
    double v = g0;
    for (int step = 0; step < kMaxGridSteps; ++step) {
      v *= 10;
      if (GridFitsDomain(grid, g0, v, 0, domain)) {
        *first = g0;
        *second = v;
        return S_OK;
      }
    }
    return E_FAIL;
  }
  double g = 0.001;
  for (int step = 0; step < kMaxGridSteps; ++step, g *= 10) {
    if (GridFitsDomain(grid, g, 0, 0, domain)) {
      *first = g * 0.001;
      *second = g;
      return S_OK;
    }
  }
  return E_FAIL;
}

}  // namespace topology_tables_detail

HRESULT FitSpatialGrid(ISpatialReference* reference, IGeometryDefinition* definition, IGeometryDefinition** adjusted,
                       bool* keep) {
  if (!reference || !definition || !adjusted || !keep) return E_POINTER;
  *adjusted = nullptr;
  *keep = true;
  auto precision = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference);
  if (!precision) return E_NOINTERFACE;
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  HRESULT hr = precision->XYDomain(&xMin, &xMax, &yMin, &yMax);
  if (FAILED(hr)) return hr;
  if (xMin > xMax || yMin > yMax) return S_OK;
  ttd::StorageGrid grid;
  if (FAILED(hr = precision->XYOriginAndUnits(&grid.falseX, &grid.falseY, &grid.units))) return hr;
  const ttd::StorageEnvelope domain{grid.ToStorageUnits(xMin, true), grid.ToStorageUnits(yMin, false),
                                    grid.ToStorageUnits(xMax, true), grid.ToStorageUnits(yMax, false)};
  LONG count = 0;
  if (FAILED(hr = definition->GridCount(&count))) return hr;
  double sizes[3] = {0, 0, 0};
  for (LONG i = 0; i < 3 && i < count; ++i)
    if (FAILED(hr = definition->GridSize(i, &sizes[i]))) return hr;
  if (sizes[0] > 0 && ttd::GridFitsDomain(grid, sizes[0], sizes[1], sizes[2], domain)) return S_OK;
  double first = 0, second = 0;
  if (FAILED(hr = ttd::ChooseGridSizes(grid, sizes[0], domain, &first, &second))) return hr;
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(definition);
  if (!duplicable) return E_NOINTERFACE;
  InterfacePtr<IUnknown> copy;
  if (FAILED(hr = duplicable->Duplicate(copy.Reset()))) return hr;
  auto edit = InterfacePtr<IGeometryDefinitionEdit>::ConstructQuery(copy);
  if (!edit) return E_NOINTERFACE;
  if (FAILED(hr = edit->SetGridCount(2)) || FAILED(hr = edit->SetGridSize(0, first)) ||
      FAILED(hr = edit->SetGridSize(1, second)))
    return hr;
  *keep = false;
  *adjusted = edit.Detach();
  return S_OK;
}
