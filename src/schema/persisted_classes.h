// The classes that the persisted streams of the library may name in each kind of object slot. A
// loader passes the list of its slot to LoadObject's allow-list form, so that a stream cannot make
// the library create, and run the Load of, any other class linked into the process. Filters, property
// sets and name objects use them; the lists are constant and may be read from any thread.
#pragma once

#include <span>

#include "ole/guid.h"

// Spatial references of the geometry library (an output spatial reference, a geometry definition's).
std::span<const CLSID> SpatialReferenceClasses() noexcept;
// Geometries of the geometry library (a spatial filter's query geometry).
std::span<const CLSID> GeometryClasses() noexcept;
// The ID sets that answer IObjectIdSet (a query filter's ID set).
std::span<const CLSID> IdSetClasses() noexcept;
// What a property value may hold: all of the above, property sets and name objects.
std::span<const CLSID> PropertyValueClasses() noexcept;

// The slots of the name objects' streams: a workspace name, a feature-dataset name, the
// connection properties of a workspace name, and the topology name of a feature class's name.
std::span<const CLSID> WorkspaceNameClasses() noexcept;
std::span<const CLSID> FeatureDatasetNameClasses() noexcept;
std::span<const CLSID> PropertySetClasses() noexcept;
std::span<const CLSID> TopologyNameClasses() noexcept;

// The names of object classes (tables, feature classes, query classes, joined tables): the class
// names of an in-memory relationship class's name.
std::span<const CLSID> ObjectClassNameClasses() noexcept;

// Every name object class (workspaces, datasets, classes, networks, topologies): the dataset names
// of a replica description.
std::span<const CLSID> NameObjectClasses() noexcept;

// The slots of a relationship query table's name: its relationship class's name (stored or in
// memory), its source filter and its source selection.
std::span<const CLSID> RelationshipClassNameClasses() noexcept;
std::span<const CLSID> FilterClasses() noexcept;
std::span<const CLSID> SelectionClasses() noexcept;
