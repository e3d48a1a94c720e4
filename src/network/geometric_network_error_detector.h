// GeometricNetworkErrorDetector: examines the network features of one geometric network for a chosen
// kind of error, records each feature found in error, writes one row per error to an error table and
// hands the features in error back as selection sets, one per class. The geometric network creates
// it by class ID on the first call of its INetworkErrorDetection, binds it (IErrorDetectorSetup) and
// forwards each call; the network owns the detector, which holds the network and its class container
// without references. The detector holds the error table (one reference) between calls and its error
// records only during one detection. Not copyable; the creator's apartment.
//
// Error codes: 0 every check, 1 the element and connectivity group, 2 the element group, 3 to 6 and
// 10 to 14 one kind each, 9 the geometry group; 7, 8 and codes outside 0 to 14 are refused. A feature
// goes through the checks a code selects in the order A to J and is recorded with the code of the
// first it fails (A 14, B 4, C 3, D 5, E and F 6, G 10, H 11, I 12, J 13).
#pragma once

#include <cstdint>

#include "com/base_array.h"
#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/network.h"
#include "interfaces/selections.h"
#include "interfaces/tables.h"
#include "wendle/object_set.h"

struct ILogicalNetwork;  // logicalnet/logical_network.h

// One feature in error: its object ID, its class's object-class ID and the error code it failed with.
struct NetworkErrorRecord {
  int32_t objectId;
  int32_t classId;
  int32_t errorType;
};

class GeometricNetworkErrorDetector final : public ComObject<INetworkErrorDetection, IErrorDetectorSetup> {
 public:
  explicit GeometricNetworkErrorDetector(IUnknown* outer) noexcept;
  ~GeometricNetworkErrorDetector() override;

  // INetworkErrorDetection.
  // The held table's IRowTable (null when it has none), or null without a table. S_OK; E_POINTER.
  HRESULT ErrorTable(IRowTable** table) override;
  // Holds `table` (counted) in place of the held one; null forgets it. S_OK.
  HRESULT SetErrorTable(IUnknown* table) override;
  // The features the error table lists, as an IObjectSet of one selection per class. E_POINTER;
  // kNoNetworkErrorTable (reported) without a table; the failure of the search, a field look-up, a
  // value or a selection (nothing handed out).
  HRESULT ReadErrors(IUnknown** featureSets) override;
  // A new error table `name` ("ErrorID", "ClassID", "ObjectID", "ErrorType") in the network's
  // workspace, handed out, not held. E_POINTER; kDatasetNameInvalid (reported; nothing made) for a
  // name the provider's name validation refuses; the creation's failure.
  HRESULT CreateErrorTable(BSTR name, IRowTable** table) override;
  // Examines the whole network, the features within `extent`, or those of `featureSets` (an
  // IObjectSet of selections) for `errorCode`, writes the error rows (when a table is held) and
  // hands out the features in error as selections (*errorSets may be null). E_INVALIDARG for both an
  // extent and feature sets; E_NOTIMPL for a refused code. The tile path answers S_OK when it met a
  // feature, else S_FALSE; the set path S_OK. Any other failure is the failing call's; rows written
  // before a failed insert stay.
  HRESULT DetectErrors(LONG errorCode, IImportedShape* extent, IUnknown* featureSets, IUnknown** errorSets) override;
  // Hands the logical network the junction EIDs (feature types 7 and 9) and the edge EIDs (8, 9 and
  // 10) of all the features of `featureSets` together as its element list of each type (a type no
  // feature gave keeps its list). S_OK; E_POINTER for null; the first failure of a look-up (no list
  // set) or of SetElementList.
  HRESULT SubmitFeatureElements(IUnknown* featureSets) override;

  // IErrorDetectorSetup: keeps `network` and its IClassContainer, neither counted. S_OK.
  HRESULT SetNetwork(IGeometricNetworkAccess* network) override;

  // Whether `errorCode` examines features of `featureType` (0: any type).
  static bool IsErrorTypeSupported(LONG errorCode, LONG featureType);

 private:
  // The tile path of DetectErrors and its steps (geometric_network_error_detector_tiles.cpp).
  HRESULT DetectInTiles(LONG errorCode, IImportedShape* extent, IUnknown** errorSets);
  HRESULT TilingPlan(IImportedShape* extent, WKSEnvelope* tiling, int32_t* side);
  HRESULT DetectInTile(IImportedShape* tile, LONG errorCode, bool* met);
  HRESULT DetectInFeatureSets(LONG errorCode, IUnknown* featureSets, IUnknown** errorSets);

  // The checks of one class's features (geometric_network_error_detector_checks.cpp): every feature
  // the cursor gives goes through the checks `errorCode` selects; *met is true when it gave one.
  // Check failures count as passed; a failure to read the cursor ends the walk.
  void CheckFeatures(IFeatureRowCursor* cursor, LONG errorCode, bool* met);
  void CheckFeatures(IRowCursor* cursor, LONG errorCode, bool* met);
  void CheckFeature(IFeatureRow* feature, LONG errorCode, ILogicalNetwork* logical);
  // Appends one record. Throws on exhausted memory (the operations' guard answers E_OUTOFMEMORY).
  void RecordNetworkError(LONG objectId, LONG classId, LONG errorType);

  // The results: the records as rows of the held table, and as selections.
  HRESULT WriteErrorRows();
  HRESULT BuildErrorSelections(IUnknown** errorSets);
  // The selection of class `classId` in `set`: the first member selecting a table of the class's
  // name (ignoring case), else a new empty selection of the class added to `set`.
  HRESULT ClassSelection(IObjectSet* set, LONG classId, InterfacePtr<IObjectIdSelection>* selection);
  HRESULT NetworkLogical(InterfacePtr<ILogicalNetwork>* logical);

  BaseArray<NetworkErrorRecord> errorRecords{5};
  InterfacePtr<IUnknown> errorTable;
  IGeometricNetworkAccess* network = nullptr;  // not counted: the network owns the detector
  IClassContainer* classContainer = nullptr;   // not counted, likewise
};
