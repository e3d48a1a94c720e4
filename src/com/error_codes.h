// The library's named failure codes: one constant for each code that the library, its provider or
// its tests name, each with its message text as the error message table (error_message_table.h)
// has it. Every failure reported through ReportError carries one of these or a platform code
// (ole/hresult.h: E_*, CLASS_E_*, ...; the geometry library's own). kNamedErrorCodes lists them all
// with their names, so that a test can check each against the message table. Constant data.
#pragma once

#include "ole/hresult.h"

// Each code once: X(name, value) /* "message" */, in ascending order of code. A new code gets its
// row here and in the message table.
// clang-format off
#define KES_NAMED_ERROR_CODES(X) \
  X(kIndexOutOfRange, 0x80040202) /* "The index passed was not within the valid range." */ \
  X(kOperationNotSupported, 0x80040203) /* "The operation is not supported by this implementation." */ \
  X(kNoPermission, 0x80040205) /* "The user does not have permission to execute the operation." */ \
  X(kInvalidSql, 0x80040207) /* "An invalid SQL statement was used." */ \
  X(kObjectDeleted, 0x8004020A) /* "The object has been deleted and is no longer valid." */ \
  X(kWorkspaceWrongType, 0x8004020B) /* "The workspace is of the wrong type." */ \
  X(kObjectLocked, 0x8004020F) /* "Object is currently locked." */ \
  X(kFileReadWriteError, 0x80040211) /* "File read/write error occurred." */ \
  X(kUnderlyingDatabaseError, 0x80040213) /* "An underlying database error occurred." */ \
  X(kSchemaLockConflict, 0x80040216) /* "Cannot acquire a schema lock because of an existing lock." */ \
  X(kNotOwner, 0x80040217) /* "Must be the owner to perform this operation." */ \
  X(kReleaseInvalid, 0x8004021A) /* "This release of the GeoDatabase is either invalid or out of date." */ \
  X(kSystemTablesNotFound, 0x8004021B) /* "Geodatabase System Tables not found" */ \
  X(kEditOperationRequired, 0x80040222) /* "An edit operation is required." */ \
  X(kWorkspaceNotConnected, 0x80040251) /* "The workspace is not connected." */ \
  X(kServerNotFound, 0x80040253) /* "The server was not found." */ \
  X(kInvalidUserOrPassword, 0x80040256) /* "The user and/or password is invalid." */ \
  X(kDatabaseNotFound, 0x80040258) /* "The database was not found." */ \
  X(kWorkspaceExists, 0x8004025A) /* "The workspace already exists." */ \
  X(kExtensionNotCreated, 0x8004025B) /* "Failed to instantiate workspace extension COM component." */ \
  X(kExtensionNotInitialized, 0x8004025C) /* "Failed to initialize a workspace extension. " */ \
  X(kExtensionCreatedNoticeFailed, 0x8004025D) /* "Failed sending the dataset created notification to a workspace extension. " */ \
  X(kExtensionRenamedNoticeFailed, 0x8004025E) /* "Failed sending the dataset renamed notification to a workspace extension. " */ \
  X(kExtensionDeletedNoticeFailed, 0x8004025F) /* "Failed sending the dataset deleted notification to a workspace extension. " */ \
  X(kExtensionRegistrationNeedsAdministrator, 0x80040262) /* "Workspace Extension Registration requires GeoDatabase DBA Priveleges" */ \
  X(kDatasetNameInvalid, 0x80040302) /* "The dataset name is invalid." */ \
  X(kDatasetExists, 0x80040303) /* "The dataset already exists." */ \
  X(kTableNotFound, 0x80040351) /* "The table was not found." */ \
  X(kTableNameInvalid, 0x80040352) /* "The table name is invalid." */ \
  X(kTableExists, 0x80040353) /* "The table already exists." */ \
  X(kNoOidField, 0x80040354) /* "The table does not have an OID Field." */ \
  X(kColumnNotFound, 0x80040358) /* "A column was specified that does not exist." */ \
  X(kInvalidFeatureClassName, 0x80040403) /* "Invalid featureclass name." */ \
  X(kFeatureClassInGeometricNetwork, 0x80040406) /* "The feature class is in a geometric network and cannot be deleted" */ \
  X(kDefaultSubtypeCodeInvalid, 0x80040407) /* "The featureclass's default subtype code cannot be retrieved or is invalid" */ \
  X(kNoSubtypeField, 0x80040408) /* "The feature class does not have a subtype field" */ \
  X(kOrphanJunctionNotRenamed, 0x80040409) /* "The orphan junction feature class cannot be renamed" */ \
  X(kSubtypeExists, 0x8004040A) /* "The subtype already exists." */ \
  X(kFeatureDatasetNotEditable, 0x8004040B) /* "The feature dataset for this feature class is not editable" */ \
  X(kSubtypeFieldAlreadySet, 0x8004040C) /* "Cannot reset the subtype field without first clearing it." */ \
  X(kSubtypeCodeOutOfRange, 0x8004040D) /* "The subtype code is either too large or too small for the field type (vornFieldTypeShortInteger)." */ \
  X(kSubtypeCodeNotFound, 0x8004040E) /* "The subtype code does not exist." */ \
  X(kSubtypeCodeNull, 0x8004040F) /* "The value of the subtype code is NULL." */ \
  X(kSubtypeCodeNotInteger, 0x80040410) /* "The value of the subtype code is not a long or short integer." */ \
  X(kShapeColumnMissing, 0x80040411) /* "Required shape column is missing." */ \
  X(kTopologyClassNotDeleted, 0x80040412) /* "A feature class participating in a topology cannot be deleted." */ \
  X(kSubtypeInTopologyRule, 0x80040413) /* "Cannot delete a subtype code that is associated with a topology rule." */ \
  X(kGeometricNetworkNotFound, 0x80040501) /* "The geometric network was not found." */ \
  X(kGeometricNetworkExists, 0x80040504) /* "The geometric network already exists." */ \
  X(kZeroLengthEdgeElement, 0x80040505) /* "The geometry corresponding to an edge element may not be zero length." */ \
  X(kGeometricNetworkCannotRename, 0x80040506) /* "Geometric Network cannot be renamed" */ \
  X(kNetworkZAwarenessMismatch, 0x80040508) /* "Feature classes in a geometric network must have homogeneous support for Zs on geometry." */ \
  X(kNoNetworkErrorTable, 0x80040509) /* "There is no error table associated with the geometric network." */ \
  X(kConnectionPointNotPoint, 0x8004050A) /* "There is no point geometry associated with the feature element." */ \
  X(kOrphanJunctionClassExists, 0x8004050C) /* "Unable to create the orphan junction feature class as a class exists with the same name." */ \
  X(kGeometricNetworkNameInvalid, 0x8004050D) /* "The geometric network name is invalid." */ \
  X(kNotAllowedWhileEditing, 0x80040556) /* "This operation is not allowed while editing" */ \
  X(kInvalidTopologyShape, 0x80040559) /* "Invalid Topology" */ \
  X(kWorkspaceNotBeingEdited, 0x8004055A) /* "The workspace is not being edited." */ \
  X(kPolygonNeedsLabel, 0x8004055D) /* "Coverage polygons must contain at least 1 label" */ \
  X(kLabelOutOfPolygon, 0x8004055E) /* "Cannot move label out of polygon" */ \
  X(kLabelInUniversePolygon, 0x80040561) /* "Coverage labels cannot be created in the universe polygon." */ \
  X(kUniverseLabelMoved, 0x80040562) /* "Coverage labels in the universe polygon cannot be moved." */ \
  X(kInvalidGeometry, 0x80040563) /* "Invalid geometry" */ \
  X(kCoverageCorrupt, 0x80040564) /* "Tessary Coverage is corupted.  Try rebuilding it." */ \
  X(kDuplicateFieldNames, 0x80040565) /* "Table contains duplicate field names." */ \
  X(kCannotRebuildPolygons, 0x8004056C) /* "Cannot rebuild polygons from current topology elements." */ \
  X(kPropertyNotFound, 0x80040602) /* "The property was not found." */ \
  X(kFieldGeneralError, 0x80040651) /* "A general error when something is wrong with a Field." */ \
  X(kFieldNameInvalid, 0x80040652) /* "The name of the Field is invalid: valid names may contain letters, numbers or underscores." */ \
  X(kFieldNotFound, 0x80040653) /* "An expected Field was not found or could not be retrieved properly." */ \
  X(kFieldExists, 0x80040654) /* "The Field already exists." */ \
  X(kFieldTypeInvalid, 0x80040655) /* "The Field type is invalid or unsupported for the operation." */ \
  X(kFieldNotEditable, 0x80040658) /* "Field is not editable." */ \
  X(kFieldNotNullable, 0x80040659) /* "The field is not nullable." */ \
  X(kWeightFieldNotDeletable, 0x8004065A) /* "The field corresponds to an existing weight in the network and cannot be deleted." */ \
  X(kRequiredFieldNotDeletable, 0x8004065B) /* "The field is required and cannot be deleted." */ \
  X(kSubtypeFieldNotDeletable, 0x8004065C) /* "The field corresponds to a subtype field and cannot be deleted." */ \
  X(kMultipleOidFields, 0x80040705) /* "The Fields collection contained multiple OID fields." */ \
  X(kMultipleGeometryFields, 0x80040706) /* "The Fields collection contained multiple geometry fields." */ \
  X(kFieldModelNameInUse, 0x80040707) /* "Another field within the class already has this model name." */ \
  X(kIndexExists, 0x80040752) /* "The index already exists." */ \
  X(kIndexNotFound, 0x80040753) /* "The index was not found." */ \
  X(kSpatialRelationUnknown, 0x80040852) /* "The spatial relationship is unknown or not defined." */ \
  X(kGeometryTypeNotSupported, 0x80040901) /* "No support for this geometry type." */ \
  X(kMultipartEdgeNotSupported, 0x80040902) /* "Multipart edge feature geometries not supported" */ \
  X(kGeometryHasNoZ, 0x80040904) /* "The Geometry has no Z values" */ \
  X(kGeometryHasNullZ, 0x80040905) /* "The geometry  has null Z values" */ \
  X(kGeometryCannotHaveZ, 0x80040907) /* "Geometry cannot have Z values." */ \
  X(kGeometryMissingSpatialReference, 0x80040909) /* "Geometry is missing required spatial reference." */ \
  X(kRowNotFound, 0x80040952) /* "A requested row object could not be located." */ \
  X(kRowHasNoOid, 0x80040953) /* "The row does not have an OID." */ \
  X(kRowOidExists, 0x80040956) /* "A row with this OID already exists." */ \
  X(kIncompatibleTypes, 0x80040957) /* "Cannot compare incompatible types." */ \
  X(kFeatureShapeInvalid, 0x80041002) /* "The feature object does not have a valid shape." */ \
  X(kFeatureMutuallyExclusive, 0x80041004) /* "The feature is mutually exclusive.  Cannot update shape." */ \
  X(kAreaLengthNotUpdated, 0x80041005) /* "Unable to update area or length field in response to shape update" */ \
  X(kDeleteMessageFailed, 0x80041006) /* "OnDelete message to object returned failure" */ \
  X(kCompositePartsNotDeleted, 0x80041007) /* "Failed to delete related part objects for composite object" */ \
  X(kRelationshipsNotDeleted, 0x80041008) /* "Failed to delete relationships for object" */ \
  X(kChangedMessageFailed, 0x80041009) /* "OnChanged message to object returned failure" */ \
  X(kRelatedFeaturesNotMoved, 0x8004100A) /* "Failed to move related features" */ \
  X(kRelatedFeaturesNotRotated, 0x8004100B) /* "Failed to rotate related features" */ \
  X(kRowDeleted, 0x8004100C) /* "The feature is deleted." */ \
  X(kValueTypeIncompatible, 0x8004100D) /* "The value type is incompatible with the field type." */ \
  X(kCustomComplexJunctionMissing, 0x8004100E) /* "Required custom complex junction feature not implemented" */ \
  X(kFeatureNotFound, 0x8004100F) /* "A requested feature object could not be located." */ \
  X(kSplitTypeNotSupported, 0x80041010) /* "The split operation is not supported on the selected feature's geometry type." */ \
  X(kSplitNeedsPolylineSplitter, 0x80041011) /* "Splitting a polygon requires a polyline splitter." */ \
  X(kSplitNeedsPointSplitter, 0x80041012) /* "Splitting a polyline requires a point splitter." */ \
  X(kSplitZeroLengthPolyline, 0x80041013) /* "Split point results in a zero length polyline." */ \
  X(kSplitZeroAreaPolygon, 0x80041014) /* "Cutting polyline results in zero area polygon." */ \
  X(kRowHooksNotFound, 0x80041016) /* "A required interface on the feature was not found (QI problem)." */ \
  X(kConnectionPointNotFound, 0x80041017) /* "A required connection point on a custom complex junction was not found." */ \
  X(kConnectionPointGeometryNotPoint, 0x80041018) /* "The custom complex junction has invalid (i.e., non-point) geometry associated with a connection point." */ \
  X(kCursorWrongMode, 0x80041051) /* "This type of cursor does not support this operation. For example, calling UpdateRow on a read-only cursor." */ \
  X(kCursorInvalidState, 0x80041052) /* "The cursor is in an invalid state." */ \
  X(kSpatialReferencesMismatch, 0x80041203) /* "The spatial references do not match" */ \
  X(kSpatialFilterInvalid, 0x80041251) /* "The spatial filter is invalid." */ \
  X(kObjectClassInstanceNotCreated, 0x80041351) /* "Unable to create object class instance COM component" */ \
  X(kObjectClassExtensionNotCreated, 0x80041352) /* "Unable to create object class extension COM component" */ \
  X(kObjectClassExtensionNotInitialized, 0x80041353) /* "Unable to initialize object class extension COM component" */ \
  X(kEditSessionRequired, 0x80041354) /* "Objects in this class cannot be updated outside an edit session" */ \
  X(kModelNameInUse, 0x80041355) /* "Another class with the specified model name already exists." */ \
  X(kFeatureDatasetClassNotEditable, 0x80041356) /* "The feature dataset for this feature class is not editable" */ \
  X(kExtensionPropertiesNotLoaded, 0x80041357) /* "Could not load the class extension property set." */ \
  X(kOriginKeyUnavailable, 0x80041401) /* "Unable to obtain primary key value for origin object" */ \
  X(kOriginForeignKeyUnavailable, 0x80041402) /* "Unable to obtain value for  foreign key referencing origin object" */ \
  X(kRelationshipRowKeyReset, 0x80041406) /* "Cannot reset foreign key values for an existing relationship row" */ \
  X(kInvalidForeignKeyValue, 0x80041407) /* "Invalid foreign key value" */ \
  X(kRelationshipClassExists, 0x80041603) /* "The relationship class already exists." */ \
  X(kRelationshipClassInvalid, 0x80041604) /* "Invalid relationship class specification." */ \
  X(kConnectivityRuleInvalid, 0x80041651) /* "The connectivity rule is invalid/malformed." */ \
  X(kValidationNotSupported, 0x80041652) /* "Validation not supported on non-SQL datasets." */ \
  X(kConnectivityRuleCardinalityInvalid, 0x80041653) /* "The specified connectivity rule cardinality is invalid." */ \
  X(kDefaultJunctionsNotSupported, 0x80041654) /* "Default junctions not supported in this release of the GeoDatabase." */ \
  X(kAlterRuleTypeNotSupported, 0x80041655) /* "Altering this type of validation rule is not supported." */ \
  X(kConnectivityRulesNotSupported, 0x80041656) /* "Connectivity rules are not supported on simple features." */ \
  X(kAlterRuleNotFound, 0x80041657) /* "Cannot alter non-existant connectivity rule." */ \
  X(kValidationRuleNotFound, 0x80041658) /* "Validation rule not found." */ \
  X(kComplexJunctionGeometryInvalid, 0x8004170B) /* "An invalid type of geometry is being set into a complex junction." */ \
  X(kNetworkClassGeometryTypeInvalid, 0x8004170C) /* "An invalid geometry type is associated with a network feature class." */ \
  X(kNetworkFeatureNoElement, 0x8004170D) /* "The network feature does not have an associated network element." */ \
  X(kJunctionSplitNotAllowed, 0x80041705) /* "Splitting junction features is not allowed." */ \
  X(kOrphanOnExistingJunction, 0x80041707) /* "Cannot add an orphan junction on top of an existing junction." */ \
  X(kJunctionIndexInvalid, 0x80041708) /* "The specified junction index is invalid." */ \
  X(kEnabledFieldNotSet, 0x80041709) /* "Unable to set the enabled field associated with a network element." */ \
  X(kZeroLengthPolyline, 0x80041701) /* "Zero-length polylines not allowed" */ \
  X(kClosedPolylineInNetwork, 0x80041702) /* "Closed polylines not allowed with network features" */ \
  X(kEdgeSameEndJunctions, 0x8004170E) /* "The edge feature has the same from and to junction feature - delete network element(s) and rebuild connectivity." */ \
  X(kEdgeMissingEndJunction, 0x8004170F) /* "The edge feature is missing either a from or to junction." */ \
  X(kFeatureWithoutGeometry, 0x80041015) /* "The feature does not have any associated geometry." */ \
  X(kFeatureEmptyGeometry, 0x80041019) /* "The feature has empty geometry." */ \
  X(kJunctionWithoutAncillaryRole, 0x80041703) /* "Junction feature does not have network ancillary role." */ \
  X(kInvalidAncillaryRole, 0x80041706) /* "Invalid network ancillary role." */ \
  X(kConnectedEdgeInvalid, 0x80041710) /* "A connected edge feature has invalid connectivity - delete its network element(s) and rebuild connectivity." */ \
  X(kDomainNotFound, 0x80041751) /* "The domain was not found." */ \
  X(kDomainUsedByAttributeRule, 0x80041752) /* "The domain is used by an attribute rule." */ \
  X(kDomainUsedAsDefault, 0x80041753) /* "The domain is used as a default domain." */ \
  X(kDomainNameInUse, 0x80041754) /* "Domain name already in use." */ \
  X(kValueLongerThanField, 0x80041755) /* "The length of the value exceeds that of the field." */ \
  X(kDomainOwnerMismatch, 0x80041756) /* "The existing domain owner does not match that of the updated domain." */ \
  X(kDomainFieldTypeMismatch, 0x80041757) /* "The existing domain field type does not match that of the updated domain." */ \
  X(kCodedValueExists, 0x80041759) /* "The value being added to the CodedValueDomain already exists." */ \
  X(kClientDomainNotLockable, 0x8004175A) /* "Cannot lock client cocreated domain." */ \
  X(kDomainInOtherWorkspace, 0x8004175B) /* "Domain instances cannot be assigned to a workspace if already in use by another workspace." */ \
  X(kDomainDoesNotFitField, 0x8004175C) /* "The domain field type does not match that of the field it is being assigned to." */ \
  X(kDomainLockNotOwner, 0x8004175D) /* "Domain may not be locked as the user is not the owner" */ \
  X(kDefaultDomainNotFound, 0x8004175E) /* "The default domain was not found - possible system table integrity problem." */ \
  X(kDomainRecordNotFound, 0x8004175F) /* "A persisted domain record with the specified name does not exist." */ \
  X(kDomainTypeMismatch, 0x80041760) /* "The existing domain type does not match that of the updated domain." */ \
  X(kNullDefaultNotSupported, 0x80041801) /* "This database does not support null default values." */ \
  X(kDefaultNotInDomain, 0x80041802) /* "Default value is invalid within the domain." */ \
  X(kTopologyAlreadyExists, 0x80041952) /* "The topology already exists." */ \
  X(kTopologyNotFound, 0x80041953) /* "The topology was not found." */ \
  X(kTopologyClassNotSimple, 0x80041955) /* "The feature class must be simple for participation in a topology." */ \
  X(kTopologyClassGeometryType, 0x80041956) /* "The geometry type of the feature class is invalid for participation in a topology." */ \
  X(kInvalidTopologyRule, 0x80041957) /* "The topology rule is invalid/malformed." */ \
  X(kTopologyExtensionNotFound, 0x80041958) /* "The topology workspace extension was not found." */ \
  X(kTopologiesNotSupported, 0x8004195A) /* "Topologies not supported in this release of the GeoDatabase." */ \
  X(kInvalidTopologyWeight, 0x8004195B) /* "The specified weight for the feature class is invalid." */ \
  X(kTopologyRowReadOnly, 0x8004195C) /* "Topology errors and dirty areas/objects may not be directly modified." */ \
  X(kTopoClassesInconsistent, 0x8004195D) /* "Topology classes system table inconsistency." */ \
  X(kInvalidClusterTolerance, 0x8004195E) /* "The specified cluster tolerance is an invalid value." */ \
  X(kInvalidRuleGeometryType, 0x8004195F) /* "A feature class has an invalid geometry type for the specified topology rule type." */ \
  X(kTopologyFeatureOperation, 0x80041960) /* "This operation is not supported on topology error features." */ \
  X(kEdgeWithoutSelectedParents, 0x80041962) /* "Cannot select an edge that has no selected parents." */ \
  X(kClassAlreadyInTopology, 0x80041963) /* "The class is already a member of the topology." */ \
  X(kInvalidTopologyId, 0x80041965) /* "Invalid topology id." */ \
  X(kTopologyEngineFailure, 0x80041966) /* "A failure was detected inside the topology engine." */ \
  X(kTopologyOverlayFailure, 0x80041967) /* "A failure was detected inside the topology engine overlay processor." */ \
  X(kInvalidTopologyRuleType, 0x80041968) /* "Invalid topology rule type." */ \
  X(kVersionedClassInTopology, 0x8004196A) /* "Cannot add a class that is registered as versioned to a topology." */ \
  X(kTopologyErrorLimitExceeded, 0x8004196B) /* "The number of errors generated during the topology analysis exceeds the specified threshold." */ \
  X(kCannotRegisterAsVersioned, 0x80041971) /* "Cannot register as versionied on this database." */ \
  X(kClassInOtherDataset, 0x80041972) /* "Class must be in same feature dataset as topology." */ \
  X(kTopologyHasNoClasses, 0x80041973) /* "The topology does not have any associated classes." */ \
  X(kTopologyMemoryConsumed, 0x80041975) /* "All available physical memory has been consumed. " */ \
  X(kTopologyOperationCancelled, 0x80041976) /* "The topology operation was cancelled by the user." */ \
  X(kNotInTopology, 0x80041977) /* "The method is only supported on classes participating in a topology." */ \
  X(kEdgeEndpointShared, 0x80041978) /* "The endpoint of an edge cannot be modified if it is shared by other topology elements." */ \
  X(kClassNotInFeatureDataset, 0x80041979) /* "Cannot add a class that is not contained in a feature dataset to a topology." */ \
  X(kTopologyEditSessionRequired, 0x8004197A) /* "A class in the topology necessitates validation being run within an edit session." */ \
  X(kVersionedTopologyRule, 0x8004197B) /* "A topology rule cannot be added to a versioned topology." */ \
  X(kDirtyAreaOutsideDomain, 0x8004197D) /* "Cannot create a dirty area outside the topology's spatial domain." */ \
  X(kInvalidTopologyName, 0x8004197E) /* "The topology name is invalid." */ \
  X(kTopologyEngineTempSpaceFull, 0x8004197F) /* "The temporary file system space employed by the topology engine is full." */ \
  X(kTopologyRuleLevelConflict, 0x80041980) /* "Topology rules cannot be specified at both the class and subtype level for a given class and rule type." */ \
  X(kUnsupportedTopologyRuleType, 0x80041981) /* "The topology contains an unsupported rule type; remove any topology rules listed as unknown." */ \
  X(kRuleClassesEqual, 0x80041982) /* "The specified origin and destination feature classes are equal and are inconsistent with the rule type." */ \
  X(kInvalidReplica, 0x80042156) /* "Invalid Replica:" */
// clang-format on

#define KES_DEFINE_ERROR_CODE(name, value) inline constexpr HRESULT name = ole_detail::Code(value);
KES_NAMED_ERROR_CODES(KES_DEFINE_ERROR_CODE)
#undef KES_DEFINE_ERROR_CODE

// One named code and its name, as written above.
struct NamedErrorCode {
  HRESULT code;
  const char* name;
};

#define KES_LIST_ERROR_CODE(name, value) NamedErrorCode{name, #name},
inline constexpr NamedErrorCode kNamedErrorCodes[] = {KES_NAMED_ERROR_CODES(KES_LIST_ERROR_CODE)};
#undef KES_LIST_ERROR_CODE
#undef KES_NAMED_ERROR_CODES

// Codes the library answers that have no message row of their own (the error reporter gives them
// its text for unknown codes), so they stay out of the table above.
// A stored or given domain type other than 1 range, 2 coded value, 3 string.
inline constexpr HRESULT kDomainTypeUnknown = ole_detail::Code(0x80041758);
// A class with a unique attribute index that declines an edit session (its status word).
inline constexpr HRESULT kUniqueIndexDeclinesEditing = ole_detail::Code(0x8004056A);
// A geometry could not be snapped to the spatial reference it was conformed to (IFeatureSupport).
inline constexpr HRESULT kShapeNotSnapped = ole_detail::Code(0x80041590);
