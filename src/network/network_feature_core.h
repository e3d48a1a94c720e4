// NetworkFeatureCore: the common part of the network features (the rows of the member classes of a
// geometric network). It is never made alone: SimpleJunctionFeature (and the edge and complex
// classes to come) derive from it, give it their feature type and fill its hooks. At construction it
// creates a plain Feature aggregated under the network feature's controlling object, which holds the
// values, the shape and the change state; every row interface the core does not answer itself is the
// inner feature's, reached under the network feature's identity. The core steps in where the network
// must know: a new feature is added to the geometric network before it is stored (elements created
// and connected, then the enabled state and weights pushed, then the row written: nothing is written
// when a step fails); a put value pushes the enabled state or the weights that depend on the field;
// a delete goes through the network. It owns the reference to the inner feature; the inner row
// pointer is not counted (the usual aggregation rule). One thread at a time, as every row.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/network.h"
#include "interfaces/network_features.h"
#include "interfaces/rows.h"

struct IGeometryClass;
struct IShapeObserver;

class NetworkFeatureCore
    : public ComObject<IFeatureRow, Via<IStoredRow, IFeatureRow>, Via<IRowValues, IFeatureRow>,
                       Via<IObjectRow, IFeatureRow>, IRowStorage, IRowEditState, IFeatureShapeEdits,
                       INetworkFeatureAccess, INetworkFeatureGuard, INetworkAttributeSync, IRowAuxiliary> {
 public:
  ~NetworkFeatureCore() override;

  // Creates the inner Feature with the controlling object as its outer object and takes its
  // IFeatureRow (the reference that query put on the controlling object is given back). The
  // creation's failure; E_NOINTERFACE when the inner object has no IFeatureRow. Nothing held on
  // failure.
  HRESULT FinalConstruct() noexcept override;

  // ---- The row method table (IRowValues, IStoredRow, IObjectRow, IFeatureRow; IRowEditState's five
  // are the same operations). Forwarded to the inner feature except: PutValue (the inner put, then
  // OnValueChanged), Store (new: the network's AddFeature, then StoreNewRow, a refused feature's row
  // deleted; else StoreChangedShape), Delete (the network's DeleteFeatures with a set of this
  // feature), SetShape (the derived class's) and FeatureType (the type given at construction;
  // E_POINTER).
  HRESULT GetValue(LONG position, VARIANT* value) override;
  HRESULT PutValue(LONG position, VARIANT value) override;
  HRESULT Fields(IFieldList** fields) override;
  HRESULT HasOID(VARIANT_BOOL* has) override;
  HRESULT OID(LONG* oid) override;
  HRESULT Table(IRowTable** table) override;
  HRESULT Store() override;
  HRESULT Delete() override;
  HRESULT Class(IObjectClassSchema** objectClass) override;
  HRESULT ShapeCopy(IImportedGeometry** shape) override;
  HRESULT Shape(IImportedGeometry** shape) override;
  HRESULT Extent(IImportedShape** extent) override;
  HRESULT FeatureType(LONG* type) override;

  // ---- IRowStorage: forwarded; ResetRow clears the pending flag first; the two store steps run
  // SyncNetworkAttributes first (its failure is answered and nothing is stored), then clear the flag.
  // A successful store step (the two notified ones too) clears the change marks.
  HRESULT IsNewRow(VARIANT_BOOL* newRow) override;
  HRESULT ResetRow() override;
  HRESULT StoreNewRow() override;
  HRESULT StoreExistingRow() override;
  HRESULT StoreExistingRowNotify(IImportedGeometry* offset) override;
  HRESULT StoreExistingRowNotifyEx(IPointCoords* origin, double angle) override;
  HRESULT DeleteRow() override;
  HRESULT WriteThroughClass() override;
  HRESULT DeleteThroughClass() override;
  HRESULT BeginObjectMessaging(IObjectSet* objects, VARIANT_BOOL* taken) override;
  HRESULT EndObjectMessaging() override;
  HRESULT MarkDeleted() override;

  // ---- IFeatureShapeEdits: a set is deleted through the network's DeleteFeatures. Split and
  // CopyValuesInto are the derived class's (the junctions refuse the split).
  HRESULT DeleteObjectSet(IObjectSet* objects) override;
  // Applies an edit object: the network's GetConnectedEdits of this feature with `objects` and
  // `moveGeometry` hands out the edit items of the move in *edits. E_POINTER (*edits cleared
  // first); the failure of reaching the network or its answer.
  HRESULT RemoveFromObjectSet(IObjectSet* objects, IUnknown* moveGeometry, IUnknown** edits) override;
  // (network_feature_core_moves.cpp) The set moved along `offset` (a line, from its first point to
  // its last) or rotated by `angle` about `origin` through the network's MoveFeatures (kind 1 or 3),
  // which carries the connected features along. E_POINTER; 0x80041203 (reported against
  // IFeatureShapeEdits, nothing moved) when a shape of the set or the origin is not in its class's
  // spatial reference; the network's answer.
  HRESULT MoveObjectSet(IObjectSet* objects, IImportedGeometry* offset) override;
  HRESULT RotateObjectSet(IObjectSet* objects, IPointCoords* origin, double angle) override;

  // ---- INetworkFeatureAccess: GeometricNetwork (the class's INetworkFeatureClass network; E_POINTER)
  // and CheckDisconnect (S_OK) are the core's; the rest the derived class's.
  HRESULT GeometricNetwork(IGeometricNetworkAccess** network) override;
  HRESULT CheckDisconnect() override { return S_OK; }
  // ---- INetworkFeatureGuard: both S_OK.
  HRESULT CheckConnect() override { return S_OK; }
  HRESULT CheckEdgeUse() override { return S_OK; }

  // ---- INetworkAttributeSync. SyncNetworkAttributes pushes the enabled state when its field's mark
  // is non-zero (or attributes are pending), then every weight whose field's mark is exactly 1 (or
  // pending); S_FALSE when the feature has no element (no weights pushed). SyncEnabledState: enabled
  // for NULL or an integer value of 1 (VT_I1 to VT_UI4, VT_INT, VT_UINT), disabled for anything else.
  HRESULT SyncNetworkAttributes() override;
  HRESULT MarkNetworkAttributesPending() override;
  HRESULT SyncEnabledState(IUnknown* logicalNetwork, LONG enabledFieldIndex) override;
  HRESULT SyncWeight(IUnknown* logicalNetwork, LONG userClassId, LONG lengthFieldIndex, LONG fieldIndex,
                     LONG weightId) override;

  // ---- IRowAuxiliary: forwarded, except that SetShapeObserver first makes `observer` the
  // geometric network's change observer (its failure is answered and the inner feature not asked).
  HRESULT DrawShape(LONG phase, IUnknown* target, IUnknown* symbol, VARIANT_BOOL symbolInstalled,
                    IImportedGeometry* geometry, LONG style) override;
  HRESULT SetShapeObserver(IUnknown* observer) override;
  HRESULT GetShapeObserver(IUnknown** observer) override;

  bool AttributesPending() const noexcept { return attributesPending_; }

  // Whether two points coincide, as the network compares them (network_feature_helpers::
  // PointsCoincide; false when a point cannot be read or `a` has no spatial reference). Defined in
  // network_feature_core_ends.cpp.
  static bool PointsCoincide(IImportedGeometry* a, IImportedGeometry* b);

  // The junction elements at `from` and `to` (0 where none lies): for each point the first simple
  // junction within the network's tolerance at `from`, else the element a complex junction answers
  // for the point; the edges' stores and the network's rebuild search alike. The search's failure
  // (the EIDs then as far as found).
  // `fromJunction` and `toJunction`, when given, receive the simple junction features found (null
  // where none, or a complex junction, gave the element).
  static HRESULT FindEndJunctions(IGeometricNetworkAccess* network, IUnknown* logical, IImportedGeometry* from,
                                  IImportedGeometry* to, LONG* fromEid, LONG* toEid,
                                  InterfacePtr<IFeatureRow>* fromJunction = nullptr,
                                  InterfacePtr<IFeatureRow>* toJunction = nullptr);
  // The complex junctions' part of that search for one point: the element a complex junction
  // answers for `point` (a connection point away from its own point too), 0 when none. S_OK or the
  // search's failure.
  static HRESULT FindComplexJunctionElement(IGeometricNetworkAccess* network, IImportedGeometry* point, LONG* eid);

 protected:
  // A network feature of `featureType` (7 to 10) aggregated in `outer` (null: stand-alone), without
  // its inner feature until FinalConstruct.
  NetworkFeatureCore(IUnknown* outer, LONG featureType) noexcept;

  // Every interface not in the list: the inner feature's answer.
  HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override;

  // ---- The derived class's hooks.
  // Writes one weight value of the feature's element(s); `lengthField` when the weight's field is the
  // class's length field.
  virtual HRESULT ApplyWeightValue(IUnknown* logicalNetwork, LONG userClassId, LONG weightId, VARIANT value,
                                   bool lengthField) = 0;
  // Stores a feature that is not new.
  virtual HRESULT StoreChangedShape() = 0;
  // Sets the disabled state of the feature's element(s); kNetworkFeatureNoElement when it has none.
  virtual HRESULT ApplyDisabledState(IUnknown* logicalNetwork, VARIANT_BOOL disabled) = 0;

  // ---- Helpers for the derived classes.
  // The inner feature's row table (not counted) and the inner feature's interface I (a new reference;
  // empty when it does not answer).
  IFeatureRow* InnerRow() const noexcept { return innerRow_; }
  template <class I>
  InterfacePtr<I> Inner() const noexcept {
    InterfacePtr<I> found;
    if (inner_) found.QueryFrom(inner_.Get());
    return found;
  }
  // The object class ID of the feature's class (the user class ID of its elements).
  HRESULT FeatureClassId(LONG* classId);
  // The feature's user IDs: its class's object class ID and its object ID. This and the two below are
  // defined in network_feature_core_edges.cpp.
  struct Identity {
    LONG classId = 0;
    LONG oid = -1;
  };
  HRESULT OwnIdentity(Identity* identity);
  // The shape observer of the feature's class, as the inner feature holds it (null when none).
  InterfacePtr<IShapeObserver> ShapeObserver();
  // Adds the feature to transform group `group`; E_NOINTERFACE when it is no transform group.
  HRESULT AddToGroup(IUnknown* group);
  // The feature's class as I (E_NOINTERFACE when it does not answer).
  template <class I>
  HRESULT OwnerClass(InterfacePtr<I>* owner);
  // The logical network of the feature's geometric network.
  HRESULT LogicalNetwork(InterfacePtr<IUnknown>* logical);
  // The feature's user IDs and its logical network as I (E_NOINTERFACE when it does not answer).
  template <class I>
  HRESULT OwnLogicalNetwork(Identity* own, InterfacePtr<I>* logical) {
    InterfacePtr<IUnknown> network;
    HRESULT hr = OwnIdentity(own);
    if (SUCCEEDED(hr)) hr = LogicalNetwork(&network);
    if (FAILED(hr)) return hr;
    *logical = InterfacePtr<I>::ConstructQuery(network.Get());
    return *logical ? S_OK : E_NOINTERFACE;
  }
  // The controlling object's IFeatureRow (a new reference).
  InterfacePtr<IFeatureRow> Self() noexcept;
  // Writes 1 (enabled) or 0 as a 16-bit value into the class's enabled field, through PutValue; the
  // class's or the put's failure.
  HRESULT WriteEnabledField(VARIANT_BOOL enabled);
  // The index of the class's ancillary role field (-1: the class has no role) and the role flag the
  // logical network's schema answers for the class (0: none). S_OK; 0x80040653 (reported with
  // IJunctionFeatureAccess) for a role field the class does not have. Defined in
  // network_feature_core_role.cpp.
  HRESULT AncillaryRoleField(LONG* fieldIndex, LONG* roleKind);
  // The junctions' ancillary role: the value of the role field (0 none, 1 source, 2 sink); 0 when the
  // class has no role; E_FAIL for a stored value outside 0..2 or of another type. The put: 0x80041706
  // for a role outside 0..2, 0x80041703 for a class without a role (or, `needsRoleFlagOne`, whose
  // role flag is not exactly 1), 0x80040653 without the field (all reported with
  // IJunctionFeatureAccess).
  HRESULT ReadAncillaryRole(LONG* role);
  HRESULT WriteAncillaryRole(LONG role, bool needsRoleFlagOne);
  // A weight value as the logical network takes it: NULL becomes a 32-bit 0, anything else as given.
  static VARIANT WeightValueOrZero(const VARIANT& value) noexcept;

  // ---- End junctions of edges (network_feature_core_ends.cpp).
  // While the store of a new feature runs (StoreNewFeature), the junction features its edge found or
  // made at its ends are held by element: the network's look-up of them right after (EndJunction)
  // takes them from here instead of fetching them again. They are let go when the store ends; outside
  // a store HoldEndJunction holds nothing. Null junctions and a third end are passed over.
  void HoldEndJunction(LONG eid, IFeatureRow* junction) noexcept;
  // The held junction of element `eid` as IJunctionFeatureAccess: S_OK; S_FALSE (null) when none is.
  HRESULT HeldEndJunction(LONG eid, IJunctionFeatureAccess** junction) noexcept;
  // ---- Steps both edge features share (network_feature_core_edges.cpp).
  // The edges' shape rules, checked in this order, each refusal reported with IFeatureRow: the
  // class's spatial reference (0x80041203), a polyline (0x80041002), a length other than 0.0
  // (0x80041701), an open line (0x80041702), one part at most (`multipartCode`); only then the inner
  // feature takes the shape, which is left as it was on a refusal.
  HRESULT SetEdgeShape(IImportedGeometry* shape, HRESULT multipartCode);
  // Where the point-splitter test stands among Split's checks.
  enum class SplitterCheck { BeforeConform, AfterNetwork };
  // The edges' Split: the shape in the class's spatial reference (0x80041203), the splitter conformed
  // to the class and the network found, a point splitter (0x80041012, tested where `check` puts it),
  // whose nearest place on the line is no end of it (0x80041013), each reported with
  // IFeatureShapeEdits; then the network's SplitEdgeAtPoint. E_POINTER; *pieces null on failure.
  HRESULT SplitEdge(IImportedGeometry* splitter, SplitterCheck check, IObjectSet** pieces);
  // Whether the current shape is the fetched one reversed (its first vertex on the fetched shape's
  // last and its last on the fetched shape's first; PointsCoincide). E_POINTER; E_FAIL without either
  // shape; 0x80041203 (reported with IStoredRow) when either is outside the class's spatial
  // reference; *reversed VARIANT_FALSE on failure.
  HRESULT ShapeReversed(VARIANT_BOOL* reversed);

 private:
  // The enabled field's push when its mark is set or attributes are pending (S_OK, nothing pushed,
  // otherwise).
  HRESULT PushEnabledIfChanged();
  // `stored` (a store step's answer); on success the inner feature's change marks cleared first.
  HRESULT ClearMarksOnceStored(HRESULT stored) noexcept;
  // The weights of field `fieldIndex` (-1: every weighted field) whose mark is 1 or that are pending.
  HRESULT PushWeights(LONG fieldIndex);
  // After a put: the enabled push (no element yet: S_FALSE, error information cleared), then the
  // weights of the field.
  HRESULT OnValueChanged(LONG fieldIndex);
  // Store's steps for a new feature: the network's AddFeature, then StoreNewRow. A failure takes
  // the row the creation wrote out again (DropRefusedRow), the failure's report kept.
  HRESULT StoreNewFeature();
  void DropRefusedRow() noexcept;
  // The change mark of field `fieldIndex` (0 when the inner feature keeps none).
  HRESULT ChangeMark(LONG fieldIndex, LONG* mark);
  // `call` on the inner feature's IRowStorage, and its answer; E_NOINTERFACE when it does not answer.
  template <class Call>
  HRESULT WithInnerStorage(Call call) {
    InterfacePtr<IRowStorage> storage = Inner<IRowStorage>();
    return storage ? call(storage.Get()) : E_NOINTERFACE;
  }

  // An end junction held during a store (HoldEndJunction).
  struct HeldEnd {
    LONG eid = 0;
    InterfacePtr<IFeatureRow> feature;
  };

  LONG featureType_;
  bool attributesPending_ = false;
  bool holdingEnds_ = false;  // a new feature's store runs
  HeldEnd heldEnds_[2];
  InterfacePtr<IUnknown> inner_;     // the inner feature's own IUnknown: the reference that keeps it
  IFeatureRow* innerRow_ = nullptr;  // not counted: it would count the controlling object
};

template <class I>
HRESULT NetworkFeatureCore::OwnerClass(InterfacePtr<I>* owner) {
  InterfacePtr<IObjectClassSchema> schema;
  HRESULT hr = Class(schema.Reset());
  if (FAILED(hr)) return hr;
  return owner->QueryFrom(schema.Get());
}
