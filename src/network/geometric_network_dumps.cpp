// The diagnostic dumps of GeometricNetwork (INetworkMaintenance ops 15-17): text files about the
// features' connectivity, the states of the logical network's elements, and those states with each
// element's owner checked against the network's Desc table. Files are UTF-8 with LF line ends,
// numbers in decimal; a path is converted strictly (an unconvertible one is refused before any file
// is made) and a symbolic link as its last part is refused. The file is made before anything is
// read, so a failure leaves it partly written; it is closed on every path.
//
// The dumps (geometric_network_dumps.cpp) write UTF-8 with LF line ends. The path is converted
// strictly: empty, holding a NUL or an unpaired surrogate, it is refused with E_INVALIDARG before
// any file is made; platform/system's OpenLogFile refuses a symbolic link as the last part; a
// failed write or close answers E_FAIL. The Desc table is the last of
// ListLogicalNetworkTablesByName. A complex edge's chain junctions are in order when each later one
// lies within the tolerance of the edge and no nearer its start than the one before (its distance
// along the edge); the tolerance is ToleranceAtPoint at the last simple edge's start, the base
// point tolerance without simple edges. A failed owner query leaves -1 and writes no BAD line.
#include <cstdio>
#include <string>
#include <string_view>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "dictionary/geometric_network_records.h"
#include "geometry/curves.h"
#include "geometry/points.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/enumerators.h"
#include "interfaces/filters.h"
#include "interfaces/network_features.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/geometric_network.h"
#include "ole/bstr.h"
#include "schema/sql_text.h"
#include "system/files.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/string_array.h"
#include "wendle/variant.h"

namespace network_dump_detail {

// Progress marks of the connectivity dump: a labelled line every 2500 features, a star every 50.
constexpr LONG kProgressLine = 2500;
constexpr LONG kProgressStar = 50;
// A state line holds the characters of 100 element IDs.
constexpr LONG kStatesPerLine = 100;

// One dump's text file, written through a buffered stream and closed by Close or the destructor.
class DumpFile {
 public:
  DumpFile() = default;
  DumpFile(const DumpFile&) = delete;
  DumpFile& operator=(const DumpFile&) = delete;
  ~DumpFile() {
    if (file_) std::fclose(file_);
  }

  // Makes (or truncates) the file at `path`. E_INVALIDARG for an empty path, one holding a NUL or
  // one that is no valid UTF-16 (nothing made); E_FAIL when the file cannot be made.
  HRESULT Open(BSTR path) {
    const std::u16string_view wide(path ? path : u"", path ? SysStringLen(path) : 0);
    size_t bytes = 0;
    if (wide.empty() || wide.find(u'\0') != std::u16string_view::npos || !Utf8LengthStrict(wide, &bytes))
      return E_INVALIDARG;
    file_ = OpenLogFile(wide);
    return file_ ? S_OK : E_FAIL;
  }
  // Closes the file: E_FAIL when a write or the close failed.
  HRESULT Close() {
    const bool failed = std::ferror(file_) != 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return failed || !closed ? E_FAIL : S_OK;
  }

  void Text(std::string_view text) { std::fwrite(text.data(), 1, text.size(), file_); }
  void Number(LONG value) { Text(std::to_string(value)); }
  void Name(BSTR name) { Text(Utf16ToUtf8(std::u16string_view(name ? name : u"", name ? SysStringLen(name) : 0))); }
  // After every hundredth element ID, a new state line labelled with it.
  void LineBreak(LONG id) {
    if (id % kStatesPerLine != 0) return;
    Text("\n");
    Number(id);
    Text(": ");
  }
  // The progress mark after feature `count` of a class.
  void Progress(LONG count) {
    if (count % kProgressLine == 0) {
      Text("\n");
      Number(count);
      Text(": ");
    } else if (count % kProgressStar == 0) {
      Text("*");
    }
  }

 private:
  FILE* file_ = nullptr;
};

// Runs `body` on a new dump file at `path` and closes it: the body's failure, else the close's.
template <class Body>
HRESULT WriteDump(BSTR path, Body&& body) {
  try {
    DumpFile file;
    HRESULT hr = file.Open(path);
    if (FAILED(hr)) return hr;
    hr = body(file);
    const HRESULT closed = file.Close();
    return FAILED(hr) ? hr : closed;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// The logical network's interfaces the element dumps read.
struct ElementReaders {
  InterfacePtr<ILogicalNetwork> elements;
  InterfacePtr<INetworkElementAttributes> attributes;
  InterfacePtr<ILogicalNetworkSubElements> subElements;
  HRESULT Bind(IUnknown* logicalNetwork) {
    elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logicalNetwork);
    attributes = InterfacePtr<INetworkElementAttributes>::ConstructQuery(logicalNetwork);
    subElements = InterfacePtr<ILogicalNetworkSubElements>::ConstructQuery(logicalNetwork);
    if (!logicalNetwork) return E_FAIL;
    return elements && attributes && subElements ? S_OK : E_NOINTERFACE;
  }
  HRESULT Count(LONG type, LONG* count) const {
    return type == 1 ? elements->JunctionCount(count) : elements->EdgeCount(count);
  }
  // The state character of element `eid`: 'X' not valid, '-' disabled, '.' enabled.
  HRESULT State(LONG eid, LONG type, char* state) const {
    VARIANT_BOOL valid = VARIANT_FALSE, disabled = VARIANT_FALSE;
    HRESULT hr = elements->ElementExists(eid, type, &valid);
    if (SUCCEEDED(hr) && valid) hr = attributes->GetDisabled(eid, type, &disabled);
    if (FAILED(hr)) return hr;
    *state = !valid ? 'X' : disabled ? '-' : '.';
    return S_OK;
  }
};

// The counters of one element section of the logical-network dump.
struct SectionCounts {
  LONG valid = 0, invalid = 0, enabled = 0, disabled = 0, badNormal = 0, bad = 0;
  void Write(DumpFile& file) const {
    const std::pair<const char*, LONG> lines[] = {{"\n\n-----------\n   valid ", valid}, {"\n invalid ", invalid},
                                                  {"\n enabled ", enabled},         {"\ndisabled ", disabled},
                                                  {"\nBAD norm ", badNormal},       {"\n     BAD ", bad}};
    for (const auto& [label, value] : lines) {
      file.Text(label);
      file.Number(value);
    }
    file.Text("\n");
  }
};

// The 32-bit integer of field `position` of `row` into *value.
HRESULT ReadLong(IStoredRow* row, LONG position, LONG* value) {
  Variant held, converted;
  HRESULT hr = row->GetValue(position, &held);
  if (SUCCEEDED(hr)) hr = VariantChangeType(&converted, &held, 0, VT_I4);
  if (SUCCEEDED(hr)) *value = converted.lVal;
  return hr;
}

// The start point of an edge feature's shape, in `reference` when it has no spatial reference of its
// own (the points-coincide test reads its grid from it).
HRESULT StartPoint(IFeatureRow* feature, ISpatialReference* reference, InterfacePtr<IPointCoords>* start) {
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = feature->Shape(shape.Reset());
  if (FAILED(hr)) return hr;
  auto curve = InterfacePtr<ICurveShape>::ConstructQuery(shape);
  if (!curve) return E_NOINTERFACE;
  if (FAILED(hr = curve->FromPoint(start->Reset()))) return hr;
  auto point = InterfacePtr<IImportedGeometry>::ConstructQuery(*start);
  InterfacePtr<ISpatialReference> own;
  if (!point || FAILED(hr = point->SpatialReference(own.Reset()))) return FAILED(hr) ? hr : E_NOINTERFACE;
  return own || !reference ? S_OK : point->SetSpatialReference(reference);
}

// The point of junction feature `junction` (its element 0).
HRESULT JunctionPoint(IJunctionFeatureAccess* junction, InterfacePtr<IPointCoords>* point) {
  InterfacePtr<IImportedGeometry> geometry;
  const HRESULT hr = junction->JunctionGeometry(0, geometry.Reset());
  if (FAILED(hr)) return hr;
  *point = InterfacePtr<IPointCoords>::ConstructQuery(geometry);
  return *point ? S_OK : E_NOINTERFACE;
}

HRESULT ClassName(IGeometryClass* featureClass, BSTR* name) {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(featureClass);
  return dataset ? dataset->Name(name) : E_NOINTERFACE;
}

// The features of `featureType` class by class (in member order), each class under a line with its
// name and closed by its feature count, each feature handed to `visit` with its class's spatial
// reference and its number in the class.
template <class Visit>
HRESULT ForEachFeatureOfType(GeometricNetwork& network, LONG featureType, IRowFilter* filter, DumpFile& file,
                             Visit&& visit) {
  InterfacePtr<IEnumDatasetClasses> classes;
  HRESULT hr = network.GetMemberClassesOfType(featureType, classes.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IGeometryClass> featureClass;
  while ((hr = classes->Next(featureClass.Reset())) == S_OK && featureClass) {
    BString className;
    InterfacePtr<IFeatureRowCursor> cursor;
    if (FAILED(hr = ClassName(featureClass.Get(), &className)) ||
        FAILED(hr = featureClass->SearchFeatures(filter, VARIANT_TRUE, cursor.Reset())))
      return hr;
    InterfacePtr<ISpatialReference> reference;
    if (auto extent = InterfacePtr<ISpatialExtentSource>::ConstructQuery(featureClass))
      if (FAILED(hr = extent->SpatialReference(reference.Reset()))) return hr;
    file.Text("\n\n");
    file.Name(className);
    file.Text("\n");
    LONG count = 0;
    InterfacePtr<IFeatureRow> feature;
    while ((hr = cursor->NextFeature(feature.Reset())) == S_OK && feature)
      if (FAILED(hr = visit(feature.Get(), reference.Get(), ++count))) return hr;
    if (FAILED(hr)) return hr;
    file.Text("\nedge count: ");
    file.Number(count);
    file.Text("\n");
  }
  return FAILED(hr) ? hr : S_OK;
}

// The OID of `edge` after a blank or two: the edge fails the check.
HRESULT ListEdge(DumpFile& file, IFeatureRow* edge, const char* gap) {
  LONG oid = -1;
  const HRESULT hr = edge->OID(&oid);
  if (FAILED(hr)) return hr;
  file.Text(gap);
  file.Number(oid);
  return S_OK;
}

// Each simple edge whose start point is not where its from-junction is (a complex junction is not
// tested); *lastStart the start point of the last edge read.
HRESULT DumpSimpleEdgeEnds(GeometricNetwork& network, DumpFile& file, IRowFilter* filter,
                           InterfacePtr<IPointCoords>* lastStart) {
  return ForEachFeatureOfType(network, 8, filter, file,
                              [&](IFeatureRow* edge, ISpatialReference* reference, LONG count) -> HRESULT {
    auto ends = InterfacePtr<IEdgeFeatureAccess>::ConstructQuery(edge);
    if (!ends) return E_NOINTERFACE;
    InterfacePtr<IJunctionFeatureAccess> junction;
    HRESULT hr = StartPoint(edge, reference, lastStart);
    if (SUCCEEDED(hr)) hr = ends->FromEndFeature(junction.Reset());
    if (FAILED(hr)) return hr;
    if (!InterfacePtr<IComplexJunctionAccess>::ConstructQuery(junction)) {
      InterfacePtr<IPointCoords> point;
      bool coincide = false;
      if (FAILED(hr = JunctionPoint(junction.Get(), &point)) ||
          FAILED(hr = GeometricNetwork::PointsCoincide(lastStart->Get(), point.Get(), &coincide)))
        return hr;
      if (!coincide) return ListEdge(file, edge, "  ");
    }
    file.Progress(count);
    return S_OK;
  });
}

// Each complex edge whose first chain junction is not at its start, or whose later chain junctions
// do not lie ever further along it within `tolerance`.
HRESULT DumpComplexEdgeChains(GeometricNetwork& network, DumpFile& file, IRowFilter* filter, double tolerance) {
  return ForEachFeatureOfType(network, 10, filter, file,
                              [&](IFeatureRow* edge, ISpatialReference* reference, LONG count) -> HRESULT {
    auto chain = InterfacePtr<IComplexEdgeAccess>::ConstructQuery(edge);
    InterfacePtr<IImportedGeometry> shape;
    InterfacePtr<IPointCoords> start;
    HRESULT hr = edge->Shape(shape.Reset());
    if (SUCCEEDED(hr)) hr = StartPoint(edge, reference, &start);
    if (FAILED(hr)) return hr;
    auto curve = InterfacePtr<ICurveShape>::ConstructQuery(shape);
    if (!chain || !curve) return E_NOINTERFACE;
    LONG junctions = 0;
    if (FAILED(hr = chain->ChainJunctionCount(&junctions))) return hr;
    double furthest = 0;
    for (LONG at = 0; at < junctions; ++at) {
      InterfacePtr<IJunctionFeatureAccess> junction;
      InterfacePtr<IPointCoords> point;
      if (FAILED(hr = chain->ChainJunctionAt(at, junction.Reset())) || FAILED(hr = JunctionPoint(junction.Get(), &point)))
        return hr;
      bool inOrder = false;
      if (at == 0) {
        if (FAILED(hr = GeometricNetwork::PointsCoincide(start.Get(), point.Get(), &inOrder))) return hr;
      } else {
        // The junction's place along the edge: the junctions of a chain in order lie ever further along.
        InterfacePtr<IPointCoords> nearest;
        double along = 0, away = 0;
        VARIANT_BOOL right = VARIANT_FALSE;
        if (FAILED(hr = curve->QueryPointAndDistance(kExtendNone, point.Get(), VARIANT_FALSE, nearest.Reset(), &along,
                                                     &away, &right)))
          return hr;
        inOrder = away <= tolerance && along >= furthest;
        if (inOrder) furthest = along;
      }
      if (!inOrder) return ListEdge(file, edge, " ");
      file.Progress(count);
    }
    return S_OK;
  });
}

// The network's Desc table: the last of its logical network's tables, qualified as a dataset.
HRESULT OpenDescTable(GeometricNetwork& network, IRowTable** table) {
  InterfacePtr<IWorkspace> workspace;
  BString name;
  StringArray names;
  auto* dataset = static_cast<IDataset*>(&network);
  HRESULT hr = dataset->Workspace(workspace.Reset());
  if (SUCCEEDED(hr)) hr = dataset->Name(&name);
  if (SUCCEEDED(hr)) hr = ListLogicalNetworkTablesByName(workspace.Get(), name, &names);
  if (FAILED(hr)) return hr;
  if (names.Count() == 0) return E_FAIL;
  return network.OpenSystemTable(BString(names[names.Count() - 1]), table, false);
}

// One element of the logical-network dump: its state character, a BAD line when its owner's class
// or user ID is 0 (with the Desc row's owner when there is one), the line break rule.
HRESULT DumpElementEntry(DumpFile& file, const ElementReaders& readers, IRowTable* desc, LONG eid, LONG type,
                         SectionCounts& counts) {
  char state = 0;
  HRESULT hr = readers.State(eid, type, &state);
  if (FAILED(hr)) return hr;
  // A failed owner query leaves -1, which names no missing owner.
  LONG classId = -1, userId = -1, subId = -1;
  if (state == 'X') {
    ++counts.invalid;
    readers.subElements->DeletedElementOwner(eid, type, &classId, &userId, &subId);
  } else {
    ++counts.valid;
    ++(state == '-' ? counts.disabled : counts.enabled);
    readers.elements->ElementOwner(eid, type, &classId, &userId, &subId);
  }
  file.Text(std::string_view(&state, 1));
  if (classId == 0 || userId == 0) {
    LONG descClassId = -1, descUserId = -1;
    const bool described = GeometricNetwork::FindDescRow(desc, eid, type, &descClassId, &descUserId);
    ++(described ? counts.badNormal : counts.bad);
    file.Text(type == 1 ? "\n\nBAD Junction (deleted JDESC" : "\n\nBAD Edge (deleted EDESC");
    file.Text(described ? " [DESC exists] eid " : " [NO DESC exists] eid ");
    file.Number(eid);
    file.Text("): ");
    file.Number(classId);
    file.Text(", ");
    file.Number(userId);
    if (described) {
      file.Text(" [");
      file.Number(descClassId);
      file.Text(", ");
      file.Number(descUserId);
      file.Text("]\n------------\n");
    } else {
      file.Text(" [-, -]\n------------\n");
    }
  }
  file.LineBreak(eid);
  return S_OK;
}

}  // namespace network_dump_detail

namespace ndd = network_dump_detail;

// ---- DumpFeatureConnectivity ----

HRESULT GeometricNetwork::DumpFeatureConnectivity(BSTR fileName) {
  return ndd::WriteDump(fileName, [&](ndd::DumpFile& file) -> HRESULT {
    InterfacePtr<IRowFilter> filter;
    HRESULT hr = filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER);
    InterfacePtr<IPointCoords> lastStart;
    if (SUCCEEDED(hr)) hr = ndd::DumpSimpleEdgeEnds(*this, file, filter.Get(), &lastStart);
    if (FAILED(hr)) return hr;
    double tolerance = basePointTolerance;
    if (lastStart && FAILED(hr = ToleranceAtPoint(lastStart.Get(), &tolerance))) return hr;
    return ndd::DumpComplexEdgeChains(*this, file, filter.Get(), tolerance);
  });
}

// ---- DumpElementStates ----

HRESULT GeometricNetwork::DumpElementStates(BSTR fileName) {
  return ndd::WriteDump(fileName, [&](ndd::DumpFile& file) -> HRESULT {
    ndd::ElementReaders readers;
    HRESULT hr = readers.Bind(logicalNetwork.Get());
    for (LONG type : {1L, 2L}) {
      LONG count = 0;
      if (FAILED(hr) || FAILED(hr = readers.Count(type, &count))) return hr;
      file.Text(type == 1 ? "Junctions (" : "\n\nEdges (");
      file.Number(count);
      file.Text(type == 1 ? ")\n---------\n  0: " : ")\n-----\n  0: ");
      for (LONG eid = 1; eid <= count; ++eid) {
        char state = 0;
        if (FAILED(hr = readers.State(eid, type, &state))) return hr;
        file.Text(std::string_view(&state, 1));
        file.LineBreak(eid);
      }
    }
    return hr;
  });
}

// ---- DumpLogicalNetwork ----

HRESULT GeometricNetwork::DumpLogicalNetwork(BSTR fileName) {
  return ndd::WriteDump(fileName, [&](ndd::DumpFile& file) -> HRESULT {
    InterfacePtr<IRowTable> desc;
    HRESULT hr = ndd::OpenDescTable(*this, desc.Reset());
    ndd::ElementReaders readers;
    if (SUCCEEDED(hr)) hr = readers.Bind(logicalNetwork.Get());
    LONG count = 0;
    if (SUCCEEDED(hr)) hr = readers.Count(1, &count);
    if (FAILED(hr)) return hr;
    file.Text("Key:\n---\n .  enabled\n -  disabled\n X  deleted (invalid)\n\n");
    for (LONG type : {1L, 2L}) {
      if (type == 2 && FAILED(hr = readers.Count(2, &count))) return hr;
      file.Text(type == 1 ? "Junctions (" : "\n\nEdges (");
      file.Number(count);
      file.Text(type == 1 ? ")\n---------\n  0: " : ")\n-----\n  0: ");
      ndd::SectionCounts counts;
      for (LONG eid = 1; eid <= count; ++eid)
        if (FAILED(hr = ndd::DumpElementEntry(file, readers, desc.Get(), eid, type, counts))) return hr;
      counts.Write(file);
    }
    return S_OK;
  });
}

bool GeometricNetwork::FindDescRow(IRowTable* desc, LONG eid, LONG type, LONG* userClassId, LONG* userId) {
  *userClassId = -1;
  *userId = -1;
  InterfacePtr<IRowFilter> filter;
  if (FAILED(filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER))) return false;
  const SqlNameQuoter quoter = SqlNameQuoter::ForDataset(desc);
  String where, number;
  where += quoter.Identifier(u"EID");
  number.Format(u" = %d AND ", eid);
  where += number;
  where += quoter.Identifier(u"ELEMENTTYPE");
  number.Format(u" = %d", type);
  where += number;
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IStoredRow> row;
  if (FAILED(filter->SetWhereClause(BString(where))) || FAILED(desc->Search(filter.Get(), VARIANT_TRUE, cursor.Reset())) ||
      cursor->NextRow(row.Reset()) != S_OK || !row)
    return false;
  LONG classPosition = -1, userPosition = -1, classValue = -1, userValue = -1;
  if (FAILED(cursor->FindField(BString(u"USERCLASSID"), &classPosition)) ||
      FAILED(cursor->FindField(BString(u"USERID"), &userPosition)) || classPosition < 0 || userPosition < 0 ||
      FAILED(ndd::ReadLong(row.Get(), classPosition, &classValue)) ||
      FAILED(ndd::ReadLong(row.Get(), userPosition, &userValue)))
    return false;
  *userClassId = classValue;
  *userId = userValue;
  return true;
}
