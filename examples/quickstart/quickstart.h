// What the quickstart's files share: the helpers every step uses, and the steps of the tour that
// feature_classes.cpp, feature_datasets.cpp and relationships.cpp hold, which quickstart.cpp runs in
// turn.
#pragma once

#include <string>

#include "com/interface_ptr.h"
#include "geometry/geometry.h"
#include "interfaces/fields.h"
#include "interfaces/provider.h"
#include "interfaces/workspace.h"
#include "ole/bstr.h"

struct IClassContainer;
struct IGeometricNetworkAccess;
struct IGeometryClass;

namespace quickstart {

// A BSTR as UTF-8 (a null one as the empty text).
std::string Utf8(BSTR text);

// True when `hr` succeeded; otherwise prints which step failed with its code and answers false.
bool Check(HRESULT hr, const char* step);

// The name of the class with ID `classId` among the classes of `members` ("class <ID>" when it cannot
// be read).
std::string MemberName(IClassContainer* members, LONG classId);

// A new field `name` of `type`; a geometry field holds `geometryType`.
InterfacePtr<IFieldDefinitionEdit> NewField(const char16_t* name, LONG type, LONG length = 0,
                                            LONG geometryType = kGeometryPoint);

// The fields OBJECTID and SHAPE, the shape holding `geometryType` (null when they cannot be made).
InterfacePtr<IFieldListEdit> ShapeFields(LONG geometryType);

// The fields of a table of towns: object ID, name, population and location (null when they cannot
// be made).
InterfacePtr<IFieldList> TownFields();

// Where the tour makes its geodatabases, set once by main: files in the current folder (SQLite) or
// databases on a PostgreSQL server.
struct TourDatabase {
  bool postgres = false;
};
TourDatabase& Tour();

// A new geodatabase `name`, opened: the file `name`.geodatabase in the current folder (an earlier
// one of that name is replaced), or the database `name` on the PostgreSQL server (which must not
// hold it yet); null (the failure printed) when it cannot be made.
InterfacePtr<IWorkspace> CreateGeodatabase(const char16_t* name);

// The geodatabase of `workspace` opened again, in a workspace of its own, through its factory and
// connection properties; null (the failure printed) when it cannot be.
InterfacePtr<IWorkspace> OpenAgain(IWorkspace* workspace);

// A new feature dataset `name` of `workspace` with `reference`, opened into *dataset. No workspace
// interface creates a feature dataset: each provider's workspace offers the operation as its own.
// Its answer; E_NOINTERFACE for a workspace of neither provider.
HRESULT CreateFeatureDataset(IWorkspace* workspace, const char16_t* name, ISpatialReference* reference,
                             IFeatureDataset** dataset);

// feature_classes.cpp: the point (x, y) (null when it cannot be made).
InterfacePtr<IImportedGeometry> PointAt(double x, double y);

// feature_classes.cpp: the rectangle (xMin, yMin)-(xMax, yMax) as a polygon of one ring (null when
// it cannot be made).
InterfacePtr<IImportedGeometry> Rectangle(double xMin, double yMin, double xMax, double yMax);

// feature_classes.cpp: the wells, hydrants and parcels feature classes.
bool LoadAndSearchWells(IWorkspaceTableAccess* access);
bool LockAndDeleteWells(IWorkspaceTableAccess* access);
bool SubtypeHydrants(IWorkspaceTableAccess* access);
bool ReshapeParcels(IWorkspaceTableAccess* access);

// feature_datasets.cpp: the coordinate system of the dataset Water (UTM zone 31 north) on a grid of a
// millimetre; null when it cannot be made.
InterfacePtr<ISpatialReference> WaterReference();
// feature_datasets.cpp: a feature dataset and its classes, and the workspace and its datasets
// opened again from name objects.
bool BuildWaterDataset(IWorkspace* workspace, IWorkspaceTableAccess* access);
bool ReopenFromNames(IWorkspace* workspace);
// The feature classes of Utilities listed as name objects; the first saved into a stream, loaded
// into a new name and its class opened from it.
bool ListClassNames(IWorkspaceTableAccess* access);

// relationships.cpp: schools related to the towns of Towns through a stored relationship class, and
// the schools of one town found through it.
bool RelateTownsAndSchools(IWorkspaceTableAccess* access);
// memory_relationships.cpp: the table Markets related to Towns through an in-memory relationship
// class, and the markets of one town.
bool RelateInMemory(IWorkspaceTableAccess* access);
// query_tables.cpp: a query joining Towns to a new table Mayors opened as a query table, its rows
// printed with the object IDs the table gives them.
bool OpenQueryTable(IWorkspace* workspace, IWorkspaceTableAccess* access);
// joins.cpp: Towns joined to Schools through TownSchools, searched with a where clause naming fields
// of both, and the rows it selects.
bool SearchJoin(IWorkspaceTableAccess* access);
// metadata.cpp: a title and an abstract written into the metadata of Towns by path, stored, and the
// document read back and printed; then the metadata of the Utilities dataset and its Valves class
// synchronised from them (the library's classes registered first, as an installer would) and some
// elements written printed.
bool DescribeTowns(IWorkspaceTableAccess* access);
// edit_session.cpp: a table Repairs edited through the workspace's editing in three operations, the
// last one undone, the edited view searched, the edits saved, and the rows and change-log rows
// printed.
bool EditRepairs(IWorkspace* workspace, IWorkspaceTableAccess* access);

// geometric_network.cpp: a feature dataset Drains with the network classes Manholes and Sewers, the
// utility network DrainNet built over them with a default junction rule, and the network's members
// and rules printed from the geodatabase opened again.
bool BuildGeometricNetwork(IWorkspace* workspace);

// network_moves.cpp: manhole `oid` of `manholes` moved by (dx, dy) through `network`'s MoveFeatures
// (in an edit session), and the new ends of the sewers at it printed.
bool MoveManhole(IGeometricNetworkAccess* network, IGeometryClass* manholes, LONG oid, double dx, double dy);

// network_rebuild.cpp: DrainNet's connectivity rebuilt over its extent, its element states dumped
// and printed, its metadata synchronised and the network type recorded there printed.
bool RebuildDrainNet(IWorkspace* workspace, IGeometricNetworkAccess* network);

// complex_network.cpp: a feature dataset Supply with the network SupplyNet over valves, water mains
// (complex edges) and pump stations (a client's custom complex junction); a main laid over valves
// and a pump station set on its end, the main's elements printed after each step.
bool BuildComplexNetwork(IWorkspace* workspace);

// topology.cpp: a feature dataset Plots with the polygon classes Lots and Houses, the topology
// Plots_Topology over them with a rule, and its members, rule, tables, state and dirty area printed
// from the geodatabase opened again; a house moved in an edit session with the dirty area printed before
// and after the operation is undone; a second house stored across its lot's edge, the topology
// validated and its errors printed; the corner two lots share moved through the topology's graph
// and posted, the lots' new shapes printed; the topology renamed.
bool BuildTopology(IWorkspace* workspace);

// replicas.cpp: a child geodatabase beside the tour's file holding a copy of Towns; a replica of
// Towns generated for it (the child side), registered in the child, found again there by name, its
// datasets listed from the child's records, and the connection text of its parent printed.
bool ReplicateTowns(IWorkspace* workspace, IWorkspaceTableAccess* access);

}  // namespace quickstart
