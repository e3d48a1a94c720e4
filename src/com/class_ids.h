// The fixed identifiers of the library: the class ID of every creatable class (in object-map order),
// the type library named in every class's registration, the component categories the module defines
// and the class ID that the library's error records carry. Chosen once; never change one.
// The class IDs of later subsystems are here already so that no two are ever chosen twice; a class
// becomes creatable only when its row enters the object map (src/module/object_map_rows.cpp).
#pragma once

#include "ole/guid.h"

// Creatable classes, in object-map order (the subsystem that builds each class in brackets).
KES_CLSID(Feature, "f92b7c5d-3952-404c-9151-6d0f3238cc54");  // (7)
KES_CLSID(Object, "63401532-437d-410a-ad8f-7d6d3732bc38");  // (7)
KES_CLSID(Row, "cde06157-a7b6-464e-a931-c63c9691b359");  // (7)
KES_CLSID(SimpleJunctionFeature, "46005d3f-3385-41ba-8c81-277ccf954f06");  // (13)
KES_CLSID(SimpleEdgeFeature, "31b1abec-dc0c-440d-bd4f-eef83a72fff3");  // (13)
KES_CLSID(ComplexJunctionFeature, "c6449dd1-4e77-475d-b5ff-225712ad2e43");  // (13)
KES_CLSID(ComplexEdgeFeature, "85aa47df-00d6-4707-a415-9ca3098ae7fc");  // (13)
KES_CLSID(ObjectClassDescription, "ee66d2bb-2d03-4f2b-ae11-9b4363d4a4bf");  // (6)
KES_CLSID(FeatureClassDescription, "d9a00c1b-ba2f-45b9-9e61-8808eca74a0e");  // (6)
KES_CLSID(SimpleJunctionClassDescription, "012f5074-fd91-4f06-8378-299448173753");  // (6)
KES_CLSID(SimpleEdgeClassDescription, "b4e62b77-8c67-49de-8f42-03fe30bd47e0");  // (6)
KES_CLSID(ComplexEdgeClassDescription, "e0eff056-3570-4059-a679-bdc45e86b05c");  // (6)
KES_CLSID(ClassHelper, "cb53d0a5-4312-44e3-822d-1c98372c75df");  // (6)
KES_CLSID(WorkspaceHelper, "6a4c6b9c-0dc2-4f32-b910-cd4d09414386");  // (8)
KES_CLSID(SimpleRelationship, "c5b501d4-280d-4294-8b38-218831286180");  // (9)
KES_CLSID(SimpleDirectRelationship, "61a6d31d-7765-4127-9bee-0c9ce9ac9bf9");  // (9)
KES_CLSID(AttributedRelationship, "254dc689-b703-4eb8-be5d-ebe60d07bf2b");  // (9)
KES_CLSID(CoverageAnnotationFeature, "1deb65c3-8e84-4325-9a91-d6548ea54de6");  // (7)
KES_CLSID(Field, "3f777712-1b87-46e8-8d1b-1b4d7ffcdfa7");  // (2)
KES_CLSID(Fields, "befdb142-a4b8-4aea-936c-0190695db3a2");  // (2)
KES_CLSID(Index, "f9c47e46-8e04-44ab-966b-96c8928db6d7");  // (2)
KES_CLSID(Indexes, "bfb291f2-a66b-4efb-88b3-106df0f48731");  // (2)
KES_CLSID(GeometryDef, "cc7a4ec1-822d-4a93-ba66-5dc147d65a03");  // (2)
KES_CLSID(EnumFeatureGeometry, "39dfd373-0557-4038-bb18-9f627ba4cc3a");  // (2)
KES_CLSID(QueryFilter, "4a181d0c-ff5d-4310-9e1f-3daf297831d7");  // (2)
KES_CLSID(SpatialFilter, "c443148d-7edd-48d8-8b9a-9219a18020c8");  // (2)
KES_CLSID(TableSort, "16dff1b4-5dff-4b56-89e5-515ed5c00202");  // (2)
KES_CLSID(FeatureElement, "c12aedd4-a6b2-402f-a241-6bda4734621b");  // (7)
KES_CLSID(TransformGroup, "b43cb4bd-d054-4157-b553-670cbd3374c9");  // (8)
KES_CLSID(GeometricNetwork, "4aaf186d-4cdc-40b8-90c6-8be94b38c44f");  // (12)
KES_CLSID(RepairConnectivityProgress, "4a25ea75-ef76-43a6-b20c-a879ff11a576");  // (14)
KES_CLSID(GeometricNetworkErrorDetector, "d6b28da2-ac15-446f-8c6c-0ab1a9564574");  // (14)
KES_CLSID(Objects, "6b4acffb-db1f-4588-b848-a168c09f38e7");  // (2)
KES_CLSID(SpatialCache, "0c3d4dc0-43f9-4bad-af8b-f5c9684b2d00");  // (2)
KES_CLSID(EditSession, "74fb7892-d934-4393-a3b8-f733b36ad6ed");  // (11)
KES_CLSID(IndexedObjectSet, "ac7887c4-2b15-4e85-a6c4-86b100a0a400");  // (2)
KES_CLSID(Selection, "488bb2bf-cd67-4c36-8841-aea9059fc0f2");  // (2)
KES_CLSID(FileSelection, "fbb7b009-d136-47cc-b562-9034f1edfbaf");  // (2)
KES_CLSID(FeatureDatasetName, "fc14fcda-2638-4cfd-b0ee-89583749a944");  // (8)
KES_CLSID(FeatureClassName, "f86e153c-3926-4490-860e-01086adc1b87");  // (8)
KES_CLSID(TableQueryName, "e00db492-8d6c-44d4-8f42-161ef350c7d1");  // (8)
KES_CLSID(FeatureQueryName, "c874a08c-29c1-4124-a188-6c93ff20c417");  // (8)
KES_CLSID(RelationshipClassName, "a2b379b3-0864-484e-bc0d-8289b8112c0d");  // (8)
KES_CLSID(TableName, "f5b21973-e043-48a7-a493-84ba1d17d1a3");  // (8)
KES_CLSID(ObjectClassName, "626b1fe1-b62f-4492-b996-1dc765101aae");  // (8)
KES_CLSID(RelQueryTableName, "a18ecd13-d642-4910-b58d-8e3bcd493be1");  // (10)
KES_CLSID(PropertySet, "31f235e1-3da6-4978-9209-8c06ca605351");  // (2)
KES_CLSID(WorkspaceCache, "f70e8fcf-659c-49db-9477-39e8cf76b3d9");  // (8)
KES_CLSID(WorkspaceName, "0e88bdff-7b53-494a-9725-ec6a230b1e53");  // (8)
KES_CLSID(ObjectClassValidator, "8b2e1bc5-a7bc-455f-8592-f0f9a174e0c1");  // (6)
KES_CLSID(ObjectCursor, "2205119c-1116-4f8f-ae1e-9a7243a11722");  // (2)
KES_CLSID(CodedValueDomain, "571d4ae1-ceba-45b9-a835-4e4dfa718bfd");  // (6)
KES_CLSID(RangeDomain, "db91db3e-9b93-4df1-bb2c-37c4432473ee");  // (6)
KES_CLSID(StringDomain, "04be17f9-829e-4d3c-babb-9bb01e4dee6e");  // (6)
KES_CLSID(AttributeRule, "d1d4d675-1594-45a0-83f7-b33644a06c16");  // (6)
KES_CLSID(EdgeConnectivityRule, "f741f260-f376-443f-bde6-7dc95f07b76c");  // (6)
KES_CLSID(JunctionConnectivityRule, "b2e10f2d-54b6-4934-983d-781d16ef3114");  // (6)
KES_CLSID(SpatialRule, "9b630a0f-95f8-42be-8126-97387b352416");  // (6)
KES_CLSID(RelationshipRule, "a7548a5e-82e5-4995-bd02-6330170bcdd0");  // (6)
KES_CLSID(DataStatistics, "98fc0211-b39a-4006-b594-63a34f64a1bc");  // (2)
KES_CLSID(GeoDatabaseError, "59237b6e-f882-4c2b-842c-199a0d9e8161");  // (1)
KES_CLSID(GeometricNetworkName, "131fd5b5-d2b3-45ff-9ae8-c6b9d5dc2551");  // (8)
KES_CLSID(FIDSet, "9ce839bc-c775-46c7-9d45-3cf50df4d723");  // (2)
KES_CLSID(RecordNumberSet, "5b3f5958-019b-4ec8-8c4f-c12c2ec2d763");  // (2)
KES_CLSID(TopoFeature, "0417e3e4-fe47-4741-8b6b-22fd6159feab");  // (7)
KES_CLSID(TopoArcFeature, "17192134-c05f-40f7-9d3a-97f2c2bf5b64");  // (7)
KES_CLSID(TopoNodeFeature, "f76a666e-1a39-4ea3-8080-7f7870769b4f");  // (7)
KES_CLSID(TopoLabelFeature, "5a0271f0-f285-4338-849d-be7513e47cc8");  // (7)
KES_CLSID(TopoPolygonFeature, "440c51d4-83e2-4b74-ac5c-106bcba4b973");  // (7)
KES_CLSID(TopoRouteFeature, "e55841c6-96fe-4096-b675-215affcbe8e0");  // (7)
KES_CLSID(TopoRegionFeature, "cb3149cc-4866-49e6-aeae-d7d9bda5205e");  // (7)
KES_CLSID(FGDCSynchronizationHelper, "adbc368b-b522-497b-8e70-b8888afdb0f5");  // (17)
KES_CLSID(MetadataCopyHelper, "a3ceb619-8558-40a9-9df5-710f8e9da4dc");  // (17)
KES_CLSID(XmlPropertySet, "ec627d4f-da82-450f-9a58-df66d1806c8a");  // (17)
KES_CLSID(XmlPropertySetEdit, "9278a4b5-d303-465c-918c-957160ccd04b");  // (17)
KES_CLSID(MemoryRelationshipClass, "e65ec91c-fb7f-41ce-bdb8-4d5970811947");  // (9)
KES_CLSID(MemoryRelationshipClassName, "71385795-895e-4474-aecf-64596afcea1a");  // (9)
KES_CLSID(RelQueryTable, "b6ee7340-dc10-4df7-83bf-412b43340cd2");  // (10)
KES_CLSID(RelQueryCursor, "465ec479-6eae-4340-a6c9-85f1d0004ec9");  // (10)
KES_CLSID(RelQueryRow, "f0db3058-c3a2-44e1-9bba-1eb073242bac");  // (10)
KES_CLSID(VxtErrorManager, "7ad8eb2d-5dcb-476e-9ac6-0e2e5206c514");  // (1)
KES_CLSID(SimpleJunctionFeaturesConflictResolver, "20681d2d-4c68-4356-821e-89e16214696a");  // (13)
KES_CLSID(ComplexEdgeFeaturesConflictResolver, "b4c6588b-6ca3-48f9-995d-830fcdfdf4e2");  // (13)
KES_CLSID(ObjectClassEventsHelper, "a94a9d13-6d1b-4a8c-ab7e-ba27a798e519");  // (1)
KES_CLSID(ObjectClassSchemaEventsHelper, "7ff6c730-43cb-4f99-baca-5dcb1e3e127c");  // (1)
KES_CLSID(RelationshipClassEventsHelper, "85fb0519-369d-40dd-82cf-6e0740e12be1");  // (1)
KES_CLSID(NamesEnumerator, "1464abc8-e0cf-4f22-ac5d-1af12d69a3e5");  // (2)
KES_CLSID(EnumTableVersionChanges, "59688f0c-e25a-4d2d-a70a-739003e216f3");  // (11)
KES_CLSID(VersionEventsHelper, "ee98ed04-e229-442f-88ae-ef09cb1f83d0");  // (1)
KES_CLSID(WorkspaceEditEventsHelper, "fbb3a594-7d3f-4c88-ba98-30e2869e49ee");  // (1)
KES_CLSID(WorkspaceEventsHelper, "ff5ff5df-f022-4f55-8792-9bcd491bb7bf");  // (1)
KES_CLSID(WorkspaceProperty, "38c6c81d-3a2f-4c53-affc-a04afe76e503");  // (8)
KES_CLSID(IndexedFIDSets, "4eab15e1-806b-4be2-8b55-fa5c45a66071");  // (2)
KES_CLSID(Replica, "05041e3f-fb21-4baf-b41a-6917120604f3");  // (11)
KES_CLSID(ReplicaDataset, "c06b1624-7468-4953-9ccc-3530f7601ae8");  // (11)
KES_CLSID(ReplicaDescription, "70dc0230-480e-4829-95eb-e6f7b89ea354");  // (11)
KES_CLSID(MetadataSynchronizer, "c71ff464-31ad-4fe9-ac0c-7d73c3241ae9");  // (17)
KES_CLSID(FGDCSynchronizer, "a6b47d11-a16b-475d-a403-528ee45b019f");  // (17)
KES_CLSID(MemoryRelationshipClassFactory, "b4f360ba-b2e0-46a9-bc96-16db8fc490ec");  // (9)
KES_CLSID(RelQueryTableFactory, "b7082744-c9c4-491a-b5c0-c5368e182c97");  // (10)
KES_CLSID(ErrorTableSwizzler, "5d8ab127-3f3f-447b-9f1c-7a6e02706245");  // (15)
KES_CLSID(IndexedIDMapping, "fe02701f-f509-4b62-abf2-b832329ab782");  // (2)
KES_CLSID(Topology, "41b96652-d02a-4da1-92ca-4b8c0bdb6fb1");  // (15)
KES_CLSID(TopologyName, "e8e0d95a-38ac-4681-bc1b-323cc9e7b7a0");  // (8)
KES_CLSID(TopologyRule, "fb8a00f2-e6d3-4e3a-8df4-3c2da3e3b120");  // (15)
KES_CLSID(DirtyAreaFeature, "da2bb905-8821-49e8-a32a-affa76eddde8");  // (15)
KES_CLSID(TopologyErrorFeature, "73c9b3d3-7590-42f1-b9be-ac8da9a39ca5");  // (15)
KES_CLSID(TopologyWorkspaceExtension, "eda951c6-5339-4cf2-b018-1d9601b5de2f");  // (15)
KES_CLSID(TopologyClassEventsHelper, "cfd95ddc-89ce-4697-b18a-3f63b73d96d4");  // (1)
KES_CLSID(TopologyGraph, "e48b3111-9d54-45e3-9068-8413e431c392");  // (16)
KES_CLSID(DirtyAreaManager, "68f45edb-d633-40cb-9a02-226f0ff88b5c");  // (15)
KES_CLSID(InternalObjectClassEventsHelper, "263e7a6e-1b8c-4ec8-b01e-2586a36d932b");  // (1)
KES_CLSID(QueryTableFactory, "5569ead9-15d2-4e26-b6a5-d3ca2c7e6ba1");  // (10)

// The type library that every class's registration names (registered by another part of the product).
inline constexpr GUID LIBID_ObjectLibrary = MakeGuid("339fb775-8842-4d74-8767-71ad281e7045");

// The category every class of the module is registered in ("Dunmarch Objects").
KES_CATID(DunmarchObjects, "eab99ffa-3150-4ed5-a636-2f8f7d987f7b");
// The six categories the module defines at registration, in the order it defines them.
KES_CATID(GeoObjects, "9068c6f5-88bc-4d2d-9a3b-d1b85f6488ad");
KES_CATID(GeoObjectClassExtensions, "94e767b5-9f10-4b6f-abfb-c88c7fc17737");
KES_CATID(GeoObjectClassDescriptions, "82347932-6291-4ec5-819f-3d380b25b054");
KES_CATID(GeodatabaseWorkspaceExtensions, "9476f975-c610-493f-9c8a-906a03c90e92");
KES_CATID(NativeTypes, "e6793e3d-1cfc-4aca-8833-905ef06a07ab");
KES_CATID(MetadataSynchronizers, "6e76a530-0f14-443c-b9fb-e1c8e8797793");

// The class ID that the library's error records carry; its registration names the error lookup
// service GeoDatabaseErrorLookup (platform/ole/error_records.h).
KES_CLSID(GeoDatabaseErrorSource, "02457fad-0aab-4104-8dbd-9a54c947e762");

// The second class ID of the edit session, made instead of EditSession for a workspace without
// system tables (IWorkspace::SkipsDictionaryLookups).
KES_CLSID(EditSessionPeer, "3f1c2b7e-5a84-4d61-9e0b-7c2d4a6f8e15");  // (11)

// The keeper of a workspace's replica cache (editing/workspace_replica_store.h), which the workspace
// base makes by class ID; registered at load outside the object map.
KES_CLSID(WorkspaceReplicaStore, "1902e611-376e-43fa-83e9-900f54196b8e");  // (11)

// Reserved for the detached snapshot of an object class's definition (classes/object_class_snapshot.h)
// of a table and of a feature class; the class makes its snapshot itself, so neither is creatable.
KES_CLSID(ObjectClassSnapshot, "c79513ca-5466-4a96-a147-71bbba65ed55");  // (6)
KES_CLSID(FeatureClassSnapshot, "fa7ecbff-d0d7-4f73-a46e-1c7117e826f3");  // (6)

// The category of the providers' workspace factories: a workspace name loaded from a stream
// creates its factory only when the class recorded there is registered in it.
KES_CATID(WorkspaceFactories, "0e26cf98-6951-4649-a7b4-a15a786ee6c7");
