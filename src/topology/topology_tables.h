// The four tables every topology owns, in the order that is their index everywhere in the
// subsystem: 0 dirty areas, 1 point errors, 2 line errors, 3 polygon errors. Each is named
// "T_<topology ID>_<suffix>"; the name is unqualified, whoever opens a table qualifies it with the
// database and owner of the topology's name. Constant data and a formatting function; no state.
#pragma once

#include <cstdint>

#include "ole/unknown.h"
#include "wendle/string.h"

// One field of a topology table: field type (1 integer, 6 object ID, 7 geometry), name, whether it
// accepts NULL and whether it gets an attribute index (read for the dirty-area table only).
struct TopologyFieldDef {
  LONG type;
  const char16_t* name;
  bool nullable;
  bool indexed;
};

// One topology table: its name suffix, its fields, the geometry type of its shape field and the
// class ID of the features its rows are made of.
struct TopologyTableDef {
  const char16_t* suffix;
  const TopologyFieldDef* fields;
  int32_t fieldCount;
  LONG geometryType;
  const CLSID* featureClass;
};

extern const TopologyTableDef kTopologyTables[4];

// "T_" + the topology ID in decimal + "_" + `suffix`. Throws std::bad_alloc.
String FormatTopologyTableName(LONG topologyId, const char16_t* suffix);

struct IGeometryDefinition;
struct ISpatialReference;

// The storage keyword of table `table`: the dirty-area table (0) gets `keyword` + "::DIRTYAREAS", or
// "TOPOLOGY_DEFAULTS" when `keyword` is empty; the error tables get `keyword` unchanged. Throws
// std::bad_alloc.
String TopologyTableKeyword(const String& keyword, int table);

// The spatial-index grid rule of the topology tables: keeps the cells of the grid over the XY
// domain of `reference` at 1000 or fewer. *keep is true when `definition` stays in use (an empty
// domain, or a grid whose sizes already fit); else *adjusted is a copy of `definition` with two grid
// sizes, grown by tens from its first size (or from 0.001 without one). S_OK; E_POINTER; the failure
// of reading the reference or copying the definition; E_FAIL when 30 steps find no fitting size.
// *adjusted is null unless written.
HRESULT FitSpatialGrid(ISpatialReference* reference, IGeometryDefinition* definition, IGeometryDefinition** adjusted,
                       bool* keep);
