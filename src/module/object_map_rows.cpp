// The rows of the module's object map. A subsystem makes a class creatable by declaring its creation
// function below (defined beside the class, normally as CreateComObject<Class>) and adding its row to
// ObjectMapRows at the row's place in ObjectMapOrder. The factory kind and category of a row:
//   RowObjectRow: Feature (kind 2, CATID_GeoObjects), Object (1, CATID_GeoObjects), Row (0, none).
//   CATID_GeoObjects: SimpleJunctionFeature, SimpleEdgeFeature, ComplexJunctionFeature, ComplexEdgeFeature.
//   CATID_GeoObjectClassDescriptions: ObjectClassDescription, FeatureClassDescription,
//     SimpleJunctionClassDescription, SimpleEdgeClassDescription, ComplexEdgeClassDescription.
//   CATID_MetadataSynchronizers: FGDCSynchronizer.
//   SingletonRow: VxtErrorManager, MetadataSynchronizer, MemoryRelationshipClassFactory,
//     RelQueryTableFactory, QueryTableFactory.
//   TableName and ObjectClassName: two plain rows with one creation function (the TableName class).
//   Every other class: a plain row without category.
#include "module/object_map_rows.h"

#include <vector>

#include "com/class_ids.h"

// Creation functions of the classes in the map.

// Error reporting (error_manager.h, geodatabase_error.h).
ComObjectBase* CreateGeoDatabaseError(IUnknown* outer);
ComObjectBase* CreateVxtErrorManager(IUnknown* outer);

// Schema values (schema/field.h, schema/index.h, schema/geometry_def.h).
ComObjectBase* CreateField(IUnknown* outer);
ComObjectBase* CreateFields(IUnknown* outer);
ComObjectBase* CreateIndex(IUnknown* outer);
ComObjectBase* CreateIndexes(IUnknown* outer);
ComObjectBase* CreateGeometryDef(IUnknown* outer);

// Filters (schema/query_filter.h) and property sets (schema/property_set.h).
ComObjectBase* CreateQueryFilter(IUnknown* outer);
ComObjectBase* CreateSpatialFilter(IUnknown* outer);
ComObjectBase* CreatePropertySet(IUnknown* outer);

// Table sort (schema/table_sort.h).
ComObjectBase* CreateTableSort(IUnknown* outer);

// Spatial cache (schema/spatial_cache.h).
ComObjectBase* CreateSpatialCache(IUnknown* outer);
// The per-class edit session (editing/edit_session.h).
ComObjectBase* CreateEditSession(IUnknown* outer);
// The collector of table pairs (editing/enum_table_version_changes.h).
ComObjectBase* CreateEnumTableVersionChanges(IUnknown* outer);

// Selection sets (schema/selection.h, schema/file_selection.h).
ComObjectBase* CreateSelection(IUnknown* outer);
ComObjectBase* CreateFileSelection(IUnknown* outer);

// ID sets (schema/fid_set.h, schema/record_number_set.h, schema/indexed_id_sets.h).
ComObjectBase* CreateFIDSet(IUnknown* outer);
ComObjectBase* CreateRecordNumberSet(IUnknown* outer);
ComObjectBase* CreateIndexedObjectSet(IUnknown* outer);
ComObjectBase* CreateIndexedFIDSets(IUnknown* outer);
ComObjectBase* CreateIndexedIDMapping(IUnknown* outer);

// Cursors, object lists, statistics and shape enumerators (schema/object_cursor.h, schema/objects.h,
// schema/names_enumerator.h, schema/data_statistics.h, schema/enum_feature_geometry.h).
ComObjectBase* CreateObjectCursor(IUnknown* outer);
ComObjectBase* CreateObjects(IUnknown* outer);
ComObjectBase* CreateNamesEnumerator(IUnknown* outer);
ComObjectBase* CreateDataStatistics(IUnknown* outer);
ComObjectBase* CreateEnumFeatureGeometry(IUnknown* outer);

// Event helpers (events_helper.h).
ComObjectBase* CreateObjectClassEventsHelper(IUnknown* outer);
ComObjectBase* CreateObjectClassSchemaEventsHelper(IUnknown* outer);
ComObjectBase* CreateRelationshipClassEventsHelper(IUnknown* outer);
ComObjectBase* CreateVersionEventsHelper(IUnknown* outer);
ComObjectBase* CreateWorkspaceEditEventsHelper(IUnknown* outer);
ComObjectBase* CreateWorkspaceEventsHelper(IUnknown* outer);
ComObjectBase* CreateTopologyClassEventsHelper(IUnknown* outer);
ComObjectBase* CreateInternalObjectClassEventsHelper(IUnknown* outer);

// The class descriptions (classes/class_descriptions.h) and the class helper (classes/class_helper.h).
ComObjectBase* CreateObjectClassDescription(IUnknown* outer);
ComObjectBase* CreateFeatureClassDescription(IUnknown* outer);
ComObjectBase* CreateSimpleJunctionClassDescription(IUnknown* outer);
ComObjectBase* CreateSimpleEdgeClassDescription(IUnknown* outer);
ComObjectBase* CreateComplexEdgeClassDescription(IUnknown* outer);
ComObjectBase* CreateClassHelper(IUnknown* outer);

// The replica objects (editing/replica.h, editing/replica_dataset.h, editing/replica_description.h).
ComObjectBase* CreateReplica(IUnknown* outer);
ComObjectBase* CreateReplicaDataset(IUnknown* outer);
ComObjectBase* CreateReplicaDescription(IUnknown* outer);

// Row, Object and Feature: one class told apart by its kind (rows/row_object.h).
ComObjectBase* CreateRowObject(IUnknown* outer, LONG kind);
// The feature element (rows/feature_element.h).
ComObjectBase* CreateFeatureElement(IUnknown* outer);
// The coverage features (rows/topo_feature.h, rows/topo_route_feature.h) and the coverage annotation
// feature (rows/coverage_annotation_feature.h).
ComObjectBase* CreateTopoFeature(IUnknown* outer);
ComObjectBase* CreateTopoNodeFeature(IUnknown* outer);
ComObjectBase* CreateTopoRegionFeature(IUnknown* outer);
ComObjectBase* CreateTopoRouteFeature(IUnknown* outer);
ComObjectBase* CreateTopoArcFeature(IUnknown* outer);
ComObjectBase* CreateCoverageAnnotationFeature(IUnknown* outer);
// The coverage labels and polygons (rows/topo_label_feature.h, rows/topo_polygon_feature.h).
ComObjectBase* CreateTopoLabelFeature(IUnknown* outer);
ComObjectBase* CreateTopoPolygonFeature(IUnknown* outer);

// The object-class validator (classes/object_class_validator.h).
ComObjectBase* CreateObjectClassValidator(IUnknown* outer);

// The coded-value domain (classes/coded_value_domain.h).
ComObjectBase* CreateCodedValueDomain(IUnknown* outer);
// The range and string domains (classes/range_domain.h, classes/string_domain.h).
ComObjectBase* CreateRangeDomain(IUnknown* outer);
ComObjectBase* CreateStringDomain(IUnknown* outer);

// The attribute rule and the edge connectivity rule (classes/attribute_rule.h,
// classes/edge_connectivity_rule.h).
ComObjectBase* CreateAttributeRule(IUnknown* outer);
ComObjectBase* CreateEdgeConnectivityRule(IUnknown* outer);

// The junction connectivity, relationship and spatial rules (classes/junction_connectivity_rule.h,
// classes/relationship_rule.h, classes/spatial_rule.h).
ComObjectBase* CreateJunctionConnectivityRule(IUnknown* outer);
ComObjectBase* CreateRelationshipRule(IUnknown* outer);
ComObjectBase* CreateSpatialRule(IUnknown* outer);

// The name objects of workspaces, tables and object classes (datasets/workspace_name.h,
// datasets/table_name.h).
ComObjectBase* CreateWorkspaceName(IUnknown* outer);
ComObjectBase* CreateTableName(IUnknown* outer);

// The name object of feature datasets (datasets/feature_dataset_name.h).
ComObjectBase* CreateFeatureDatasetName(IUnknown* outer);

// The name object of feature classes (datasets/feature_class_name.h).
ComObjectBase* CreateFeatureClassName(IUnknown* outer);

// The name object of topologies (datasets/topology_name.h).
ComObjectBase* CreateTopologyName(IUnknown* outer);

// The rule object of topologies (topology/topology_rule.h).
ComObjectBase* CreateTopologyRule(IUnknown* outer);
// The rewriter of copied error rows (topology/error_table_swizzler.h).
ComObjectBase* CreateErrorTableSwizzler(IUnknown* outer);
ComObjectBase* CreateTopologyErrorFeature(IUnknown* outer);
ComObjectBase* CreateDirtyAreaFeature(IUnknown* outer);

// The name object of relationship classes (datasets/relationship_class_name.h).
ComObjectBase* CreateRelationshipClassName(IUnknown* outer);
// The query names (datasets/table_query_name.h, datasets/feature_query_name.h).
ComObjectBase* CreateTableQueryName(IUnknown* outer);
ComObjectBase* CreateFeatureQueryName(IUnknown* outer);

// The name object of geometric networks (datasets/geometric_network_name.h).
ComObjectBase* CreateGeometricNetworkName(IUnknown* outer);

// The workspace helper (datasets/workspace_helper.h) and the topology workspace extension
// (topology/topology_workspace_extension.h), which every workspace loads.
ComObjectBase* CreateWorkspaceHelper(IUnknown* outer);
ComObjectBase* CreateTopologyWorkspaceExtension(IUnknown* outer);
ComObjectBase* CreateTopologyGraph(IUnknown* outer);

// Query tables (querytables/query_table_factory.h).
ComObjectBase* CreateQueryTableFactory(IUnknown* outer);

// Relationship objects (relationships/simple_relationship.h, relationships/attributed_relationship.h).
ComObjectBase* CreateSimpleRelationship(IUnknown* outer);
ComObjectBase* CreateSimpleDirectRelationship(IUnknown* outer);
ComObjectBase* CreateAttributedRelationship(IUnknown* outer);

// The in-memory relationship class, its name and its factory (relationships/memory_relationship_class.h,
// relationships/memory_relationship_class_name.h, relationships/memory_relationship_class_factory.h).
ComObjectBase* CreateMemoryRelationshipClass(IUnknown* outer);
ComObjectBase* CreateMemoryRelationshipClassName(IUnknown* outer);
ComObjectBase* CreateMemoryRelationshipClassFactory(IUnknown* outer);

// The workspace cache, the workspace property and the transform group (datasets/workspace_cache.h,
// datasets/workspace_property.h, datasets/transform_group.h).
ComObjectBase* CreateWorkspaceCache(IUnknown* outer);
ComObjectBase* CreateWorkspaceProperty(IUnknown* outer);
ComObjectBase* CreateTransformGroup(IUnknown* outer);
// The geometric network (network/geometric_network.h).
ComObjectBase* CreateGeometricNetwork(IUnknown* outer);
// The progress sink of a connectivity repair (network/repair_connectivity_progress.h).
ComObjectBase* CreateRepairConnectivityProgress(IUnknown* outer);
// The conflict resolvers of network features (network/network_feature_conflict_resolvers.h).
ComObjectBase* CreateSimpleJunctionFeaturesConflictResolver(IUnknown* outer);
ComObjectBase* CreateComplexEdgeFeaturesConflictResolver(IUnknown* outer);
// The network error detector (network/geometric_network_error_detector.h).
ComObjectBase* CreateGeometricNetworkErrorDetector(IUnknown* outer);
// The simple junction feature (network/simple_junction_feature.h).
ComObjectBase* CreateSimpleJunctionFeature(IUnknown* outer);
// The simple edge feature (network/simple_edge_feature.h).
ComObjectBase* CreateSimpleEdgeFeature(IUnknown* outer);
// The complex edge feature (network/complex_edge_feature.h).
ComObjectBase* CreateComplexEdgeFeature(IUnknown* outer);
// The complex junction feature (network/complex_junction_feature.h).
ComObjectBase* CreateComplexJunctionFeature(IUnknown* outer);
// The topology dataset (topology/topology.h).
ComObjectBase* CreateTopology(IUnknown* outer);
// The dirty-area manager of a topology (topology/dirty_area_manager.h).
ComObjectBase* CreateDirtyAreaManager(IUnknown* outer);

// The joined row of a relationship query (querytables/rel_query_row.h).
ComObjectBase* CreateRelQueryRow(IUnknown* outer);

// The relationship query table (querytables/rel_query_table.h).
ComObjectBase* CreateRelQueryTable(IUnknown* outer);
// The relationship query cursor (querytables/rel_query_cursor.h).
ComObjectBase* CreateRelQueryCursor(IUnknown* outer);
// The name object of relationship query tables (querytables/rel_query_table_name.h).
ComObjectBase* CreateRelQueryTableName(IUnknown* outer);

// The relationship query table factory (querytables/rel_query_table_factory.h).
ComObjectBase* CreateRelQueryTableFactory(IUnknown* outer);

// The metadata document (metadata/xml_property_set.h).
ComObjectBase* CreateXmlPropertySet(IUnknown* outer);
// The metadata editing session (metadata/xml_property_set_edit.h).
ComObjectBase* CreateXmlPropertySetEdit(IUnknown* outer);
// The shared metadata synchroniser (metadata/metadata_synchronizer.h).
ComObjectBase* CreateMetadataSynchronizer(IUnknown* outer);
// The FGDC metadata synchroniser (metadata/fgdc_synchronizer.h).
ComObjectBase* CreateFGDCSynchronizer(IUnknown* outer);
// One metadata synchronisation pass (metadata/fgdc_synchronization_helper.h).
ComObjectBase* CreateFGDCSynchronizationHelper(IUnknown* outer);
// The renewal of a copied dataset's metadata (metadata/metadata_copy_helper.h).
ComObjectBase* CreateMetadataCopyHelper(IUnknown* outer);

std::span<const ObjectMapRow> ObjectMapRows() {
  static const std::vector<ObjectMapRow> rows = {
      RowObjectRow(CLSID_Feature, u"Feature", CreateRowObject, 2, &CATID_GeoObjects),
      RowObjectRow(CLSID_Object, u"Object", CreateRowObject, 1, &CATID_GeoObjects),
      RowObjectRow(CLSID_Row, u"Row", CreateRowObject, 0),
      PlainRow(CLSID_SimpleJunctionFeature, u"SimpleJunctionFeature", CreateSimpleJunctionFeature, &CATID_GeoObjects),
      PlainRow(CLSID_SimpleEdgeFeature, u"SimpleEdgeFeature", CreateSimpleEdgeFeature, &CATID_GeoObjects),
      PlainRow(CLSID_ComplexJunctionFeature, u"ComplexJunctionFeature", CreateComplexJunctionFeature,
               &CATID_GeoObjects),
      PlainRow(CLSID_ComplexEdgeFeature, u"ComplexEdgeFeature", CreateComplexEdgeFeature, &CATID_GeoObjects),
      PlainRow(CLSID_ObjectClassDescription, u"ObjectClassDescription", CreateObjectClassDescription,
               &CATID_GeoObjectClassDescriptions),
      PlainRow(CLSID_FeatureClassDescription, u"FeatureClassDescription", CreateFeatureClassDescription,
               &CATID_GeoObjectClassDescriptions),
      PlainRow(CLSID_SimpleJunctionClassDescription, u"SimpleJunctionClassDescription",
               CreateSimpleJunctionClassDescription, &CATID_GeoObjectClassDescriptions),
      PlainRow(CLSID_SimpleEdgeClassDescription, u"SimpleEdgeClassDescription", CreateSimpleEdgeClassDescription,
               &CATID_GeoObjectClassDescriptions),
      PlainRow(CLSID_ComplexEdgeClassDescription, u"ComplexEdgeClassDescription", CreateComplexEdgeClassDescription,
               &CATID_GeoObjectClassDescriptions),
      PlainRow(CLSID_ClassHelper, u"ClassHelper", CreateClassHelper),
      PlainRow(CLSID_WorkspaceHelper, u"WorkspaceHelper", CreateWorkspaceHelper),
      PlainRow(CLSID_SimpleRelationship, u"SimpleRelationship", CreateSimpleRelationship),
      PlainRow(CLSID_SimpleDirectRelationship, u"SimpleDirectRelationship", CreateSimpleDirectRelationship),
      PlainRow(CLSID_AttributedRelationship, u"AttributedRelationship", CreateAttributedRelationship),
      PlainRow(CLSID_CoverageAnnotationFeature, u"CoverageAnnotationFeature", CreateCoverageAnnotationFeature),
      PlainRow(CLSID_Field, u"Field", CreateField),
      PlainRow(CLSID_Fields, u"Fields", CreateFields),
      PlainRow(CLSID_Index, u"Index", CreateIndex),
      PlainRow(CLSID_Indexes, u"Indexes", CreateIndexes),
      PlainRow(CLSID_GeometryDef, u"GeometryDef", CreateGeometryDef),
      PlainRow(CLSID_EnumFeatureGeometry, u"EnumFeatureGeometry", CreateEnumFeatureGeometry),
      PlainRow(CLSID_QueryFilter, u"QueryFilter", CreateQueryFilter),
      PlainRow(CLSID_SpatialFilter, u"SpatialFilter", CreateSpatialFilter),
      PlainRow(CLSID_TableSort, u"TableSort", CreateTableSort),
      PlainRow(CLSID_FeatureElement, u"FeatureElement", CreateFeatureElement),
      PlainRow(CLSID_TransformGroup, u"TransformGroup", CreateTransformGroup),
      PlainRow(CLSID_GeometricNetwork, u"GeometricNetwork", CreateGeometricNetwork),
      PlainRow(CLSID_RepairConnectivityProgress, u"RepairConnectivityProgress", CreateRepairConnectivityProgress),
      PlainRow(CLSID_GeometricNetworkErrorDetector, u"GeometricNetworkErrorDetector",
               CreateGeometricNetworkErrorDetector),
      PlainRow(CLSID_Objects, u"Objects", CreateObjects),
      PlainRow(CLSID_SpatialCache, u"SpatialCache", CreateSpatialCache),
      PlainRow(CLSID_EditSession, u"EditSession", CreateEditSession),
      PlainRow(CLSID_IndexedObjectSet, u"IndexedObjectSet", CreateIndexedObjectSet),
      PlainRow(CLSID_Selection, u"Selection", CreateSelection),
      PlainRow(CLSID_FileSelection, u"FileSelection", CreateFileSelection),
      PlainRow(CLSID_FeatureDatasetName, u"FeatureDatasetName", CreateFeatureDatasetName),
      PlainRow(CLSID_FeatureClassName, u"FeatureClassName", CreateFeatureClassName),
      PlainRow(CLSID_TableQueryName, u"TableQueryName", CreateTableQueryName),
      PlainRow(CLSID_FeatureQueryName, u"FeatureQueryName", CreateFeatureQueryName),
      PlainRow(CLSID_RelationshipClassName, u"RelationshipClassName", CreateRelationshipClassName),
      PlainRow(CLSID_TableName, u"TableName", CreateTableName),
      PlainRow(CLSID_ObjectClassName, u"ObjectClassName", CreateTableName),
      PlainRow(CLSID_RelQueryTableName, u"RelQueryTableName", CreateRelQueryTableName),
      PlainRow(CLSID_PropertySet, u"PropertySet", CreatePropertySet),
      PlainRow(CLSID_WorkspaceCache, u"WorkspaceCache", CreateWorkspaceCache),
      PlainRow(CLSID_WorkspaceName, u"WorkspaceName", CreateWorkspaceName),
      PlainRow(CLSID_ObjectClassValidator, u"ObjectClassValidator", CreateObjectClassValidator),
      PlainRow(CLSID_ObjectCursor, u"ObjectCursor", CreateObjectCursor),
      PlainRow(CLSID_CodedValueDomain, u"CodedValueDomain", CreateCodedValueDomain),
      PlainRow(CLSID_RangeDomain, u"RangeDomain", CreateRangeDomain),
      PlainRow(CLSID_StringDomain, u"StringDomain", CreateStringDomain),
      PlainRow(CLSID_AttributeRule, u"AttributeRule", CreateAttributeRule),
      PlainRow(CLSID_EdgeConnectivityRule, u"EdgeConnectivityRule", CreateEdgeConnectivityRule),
      PlainRow(CLSID_JunctionConnectivityRule, u"JunctionConnectivityRule", CreateJunctionConnectivityRule),
      PlainRow(CLSID_SpatialRule, u"SpatialRule", CreateSpatialRule),
      PlainRow(CLSID_RelationshipRule, u"RelationshipRule", CreateRelationshipRule),
      PlainRow(CLSID_DataStatistics, u"DataStatistics", CreateDataStatistics),
      PlainRow(CLSID_GeoDatabaseError, u"GeoDatabaseError", CreateGeoDatabaseError),
      PlainRow(CLSID_GeometricNetworkName, u"GeometricNetworkName", CreateGeometricNetworkName),
      PlainRow(CLSID_FIDSet, u"FIDSet", CreateFIDSet),
      PlainRow(CLSID_RecordNumberSet, u"RecordNumberSet", CreateRecordNumberSet),
      PlainRow(CLSID_TopoFeature, u"TopoFeature", CreateTopoFeature),
      PlainRow(CLSID_TopoArcFeature, u"TopoArcFeature", CreateTopoArcFeature),
      PlainRow(CLSID_TopoNodeFeature, u"TopoNodeFeature", CreateTopoNodeFeature),
      PlainRow(CLSID_TopoLabelFeature, u"TopoLabelFeature", CreateTopoLabelFeature),
      PlainRow(CLSID_TopoPolygonFeature, u"TopoPolygonFeature", CreateTopoPolygonFeature),
      PlainRow(CLSID_TopoRouteFeature, u"TopoRouteFeature", CreateTopoRouteFeature),
      PlainRow(CLSID_TopoRegionFeature, u"TopoRegionFeature", CreateTopoRegionFeature),
      PlainRow(CLSID_FGDCSynchronizationHelper, u"FGDCSynchronizationHelper", CreateFGDCSynchronizationHelper),
      PlainRow(CLSID_MetadataCopyHelper, u"MetadataCopyHelper", CreateMetadataCopyHelper),
      PlainRow(CLSID_XmlPropertySet, u"XmlPropertySet", CreateXmlPropertySet),
      PlainRow(CLSID_XmlPropertySetEdit, u"XmlPropertySetEdit", CreateXmlPropertySetEdit),
      PlainRow(CLSID_MemoryRelationshipClass, u"MemoryRelationshipClass", CreateMemoryRelationshipClass),
      PlainRow(CLSID_MemoryRelationshipClassName, u"MemoryRelationshipClassName", CreateMemoryRelationshipClassName),
      PlainRow(CLSID_RelQueryTable, u"RelQueryTable", CreateRelQueryTable),
      PlainRow(CLSID_RelQueryCursor, u"RelQueryCursor", CreateRelQueryCursor),
      PlainRow(CLSID_RelQueryRow, u"RelQueryRow", CreateRelQueryRow),
      SingletonRow(CLSID_VxtErrorManager, u"VxtErrorManager", CreateVxtErrorManager),
      PlainRow(CLSID_SimpleJunctionFeaturesConflictResolver, u"SimpleJunctionFeaturesConflictResolver",
               CreateSimpleJunctionFeaturesConflictResolver),
      PlainRow(CLSID_ComplexEdgeFeaturesConflictResolver, u"ComplexEdgeFeaturesConflictResolver",
               CreateComplexEdgeFeaturesConflictResolver),
      PlainRow(CLSID_ObjectClassEventsHelper, u"ObjectClassEventsHelper", CreateObjectClassEventsHelper),
      PlainRow(CLSID_ObjectClassSchemaEventsHelper, u"ObjectClassSchemaEventsHelper", CreateObjectClassSchemaEventsHelper),
      PlainRow(CLSID_RelationshipClassEventsHelper, u"RelationshipClassEventsHelper", CreateRelationshipClassEventsHelper),
      PlainRow(CLSID_NamesEnumerator, u"NamesEnumerator", CreateNamesEnumerator),
      PlainRow(CLSID_EnumTableVersionChanges, u"EnumTableVersionChanges", CreateEnumTableVersionChanges),
      PlainRow(CLSID_VersionEventsHelper, u"VersionEventsHelper", CreateVersionEventsHelper),
      PlainRow(CLSID_WorkspaceEditEventsHelper, u"WorkspaceEditEventsHelper", CreateWorkspaceEditEventsHelper),
      PlainRow(CLSID_WorkspaceEventsHelper, u"WorkspaceEventsHelper", CreateWorkspaceEventsHelper),
      PlainRow(CLSID_WorkspaceProperty, u"WorkspaceProperty", CreateWorkspaceProperty),
      PlainRow(CLSID_IndexedFIDSets, u"IndexedFIDSets", CreateIndexedFIDSets),
      PlainRow(CLSID_Replica, u"Replica", CreateReplica),
      PlainRow(CLSID_ReplicaDataset, u"ReplicaDataset", CreateReplicaDataset),
      PlainRow(CLSID_ReplicaDescription, u"ReplicaDescription", CreateReplicaDescription),
      SingletonRow(CLSID_MetadataSynchronizer, u"MetadataSynchronizer", CreateMetadataSynchronizer),
      PlainRow(CLSID_FGDCSynchronizer, u"FGDCSynchronizer", CreateFGDCSynchronizer, &CATID_MetadataSynchronizers),
      SingletonRow(CLSID_MemoryRelationshipClassFactory, u"MemoryRelationshipClassFactory",
                   CreateMemoryRelationshipClassFactory),
      SingletonRow(CLSID_RelQueryTableFactory, u"RelQueryTableFactory", CreateRelQueryTableFactory),
      PlainRow(CLSID_ErrorTableSwizzler, u"ErrorTableSwizzler", CreateErrorTableSwizzler),
      PlainRow(CLSID_IndexedIDMapping, u"IndexedIDMapping", CreateIndexedIDMapping),
      PlainRow(CLSID_Topology, u"Topology", CreateTopology),
      PlainRow(CLSID_TopologyName, u"TopologyName", CreateTopologyName),
      PlainRow(CLSID_TopologyRule, u"TopologyRule", CreateTopologyRule),
      PlainRow(CLSID_DirtyAreaFeature, u"DirtyAreaFeature", CreateDirtyAreaFeature),
      PlainRow(CLSID_TopologyErrorFeature, u"TopologyErrorFeature", CreateTopologyErrorFeature),
      PlainRow(CLSID_TopologyWorkspaceExtension, u"TopologyWorkspaceExtension", CreateTopologyWorkspaceExtension),
      PlainRow(CLSID_TopologyClassEventsHelper, u"TopologyClassEventsHelper", CreateTopologyClassEventsHelper),
      PlainRow(CLSID_TopologyGraph, u"TopologyGraph", CreateTopologyGraph),
      PlainRow(CLSID_DirtyAreaManager, u"DirtyAreaManager", CreateDirtyAreaManager),
      PlainRow(CLSID_InternalObjectClassEventsHelper, u"InternalObjectClassEventsHelper",
               CreateInternalObjectClassEventsHelper),
      SingletonRow(CLSID_QueryTableFactory, u"QueryTableFactory", CreateQueryTableFactory),
  };
  return rows;
}

std::span<const OLECHAR* const> ObjectMapOrder() {
  static constexpr const OLECHAR* order[] = {
    u"Feature", u"Object", u"Row", u"SimpleJunctionFeature",
    u"SimpleEdgeFeature", u"ComplexJunctionFeature", u"ComplexEdgeFeature", u"ObjectClassDescription",
    u"FeatureClassDescription", u"SimpleJunctionClassDescription", u"SimpleEdgeClassDescription", u"ComplexEdgeClassDescription",
    u"ClassHelper", u"WorkspaceHelper", u"SimpleRelationship", u"SimpleDirectRelationship",
    u"AttributedRelationship", u"CoverageAnnotationFeature", u"Field", u"Fields",
    u"Index", u"Indexes", u"GeometryDef", u"EnumFeatureGeometry",
    u"QueryFilter", u"SpatialFilter", u"TableSort", u"FeatureElement",
    u"TransformGroup", u"GeometricNetwork", u"RepairConnectivityProgress", u"GeometricNetworkErrorDetector",
    u"Objects", u"SpatialCache", u"EditSession", u"IndexedObjectSet",
    u"Selection", u"FileSelection", u"FeatureDatasetName", u"FeatureClassName",
    u"TableQueryName", u"FeatureQueryName", u"RelationshipClassName", u"TableName",
    u"ObjectClassName", u"RelQueryTableName", u"PropertySet", u"WorkspaceCache",
    u"WorkspaceName", u"ObjectClassValidator", u"ObjectCursor", u"CodedValueDomain",
    u"RangeDomain", u"StringDomain", u"AttributeRule", u"EdgeConnectivityRule",
    u"JunctionConnectivityRule", u"SpatialRule", u"RelationshipRule", u"DataStatistics",
    u"GeoDatabaseError", u"GeometricNetworkName", u"FIDSet", u"RecordNumberSet",
    u"TopoFeature", u"TopoArcFeature", u"TopoNodeFeature", u"TopoLabelFeature",
    u"TopoPolygonFeature", u"TopoRouteFeature", u"TopoRegionFeature", u"FGDCSynchronizationHelper",
    u"MetadataCopyHelper", u"XmlPropertySet", u"XmlPropertySetEdit", u"MemoryRelationshipClass",
    u"MemoryRelationshipClassName", u"RelQueryTable", u"RelQueryCursor", u"RelQueryRow",
    u"VxtErrorManager", u"SimpleJunctionFeaturesConflictResolver", u"ComplexEdgeFeaturesConflictResolver", u"ObjectClassEventsHelper",
    u"ObjectClassSchemaEventsHelper", u"RelationshipClassEventsHelper", u"NamesEnumerator", u"EnumTableVersionChanges",
    u"VersionEventsHelper", u"WorkspaceEditEventsHelper", u"WorkspaceEventsHelper", u"WorkspaceProperty",
    u"IndexedFIDSets", u"Replica", u"ReplicaDataset", u"ReplicaDescription",
    u"MetadataSynchronizer", u"FGDCSynchronizer", u"MemoryRelationshipClassFactory", u"RelQueryTableFactory",
    u"ErrorTableSwizzler", u"IndexedIDMapping", u"Topology", u"TopologyName",
    u"TopologyRule", u"DirtyAreaFeature", u"TopologyErrorFeature", u"TopologyWorkspaceExtension",
    u"TopologyClassEventsHelper", u"TopologyGraph", u"DirtyAreaManager", u"InternalObjectClassEventsHelper",
    u"QueryTableFactory",
  };
  static_assert(std::size(order) == 113);
  return order;
}
