// SimpleRelationship and SimpleDirectRelationship: relationship objects of a keyed relationship
// class. A SimpleRelationship (creatable, CLSID_SimpleRelationship) holds its class and the two key
// texts of the row carrying the foreign key, in the literal form the class writes into its where
// clauses, and finds its objects through the class (IRelationshipLookup) on every call. A
// SimpleDirectRelationship (creatable, CLSID_SimpleDirectRelationship) holds its class and its two
// objects as given, with one key value beside them. Both hold one reference on each object they
// keep; the class made them and they hold it, not the reverse. The caller's thread.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/relationships.h"
#include "interfaces/rows.h"
#include "wendle/bstring.h"

class SimpleRelationship final : public ComObject<IRelationshipPair, ISimpleRelationshipSetup> {
 public:
  explicit SimpleRelationship(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // The class with a reference (null before Init). S_OK; E_FAIL for a null out-pointer.
  HRESULT GetRelClass(IRelationshipClassAccess** relationshipClass) override;
  // The object the class finds for the origin (destination) key text; S_OK also with none found
  // (null). E_FAIL for a null out-pointer, without a class answering IRelationshipLookup, or when
  // the look-up fails.
  HRESULT GetOriginRow(IObjectRow** origin) override;
  HRESULT GetDestRow(IObjectRow** destination) override;
  // Keeps `relationshipClass` and takes the key texts of `row` from it (IRelationshipLookup::RowKeys).
  // S_OK; E_FAIL when the class cannot give them (the new class stays, each text as the class left it).
  HRESULT Init(IRelationshipClassAccess* relationshipClass, IRowValues* row) override;

 private:
  using ObjectOfKey = HRESULT (IRelationshipLookup::*)(IRelationshipPair*, BSTR, IObjectRow**);
  HRESULT ObjectOf(ObjectOfKey lookUp, BSTR key, IObjectRow** object);

  InterfacePtr<IRelationshipClassAccess> class_;
  BString originKey_;       // null for a NULL foreign key
  BString destinationKey_;
};

class SimpleDirectRelationship final
    : public ComObject<IRelationshipPair, IDirectRelationship, IDirectRelationshipSetup, IDirectRelationshipKey,
                       IDirectRelationshipKeySetup> {
 public:
  explicit SimpleDirectRelationship(IUnknown* outer) noexcept;
  ~SimpleDirectRelationship() override;

  // The held class or object with a reference (null when never set). S_OK; E_FAIL for a null
  // out-pointer.
  HRESULT GetRelClass(IRelationshipClassAccess** relationshipClass) override;
  HRESULT GetOriginRow(IObjectRow** origin) override;
  HRESULT GetDestRow(IObjectRow** destination) override;
  // Holds the three as given (no type test). Always S_OK.
  HRESULT Init(IRelationshipClassAccess* relationshipClass, IObjectRow* origin, IObjectRow* destination) override;
  // A copy of the key value (VT_EMPTY until set). E_POINTER; else the copy's answer.
  HRESULT KeyValue(VARIANT* value) override;
  // The key value replaced by a copy of `value`; the copy's answer.
  HRESULT PutKeyValue(VARIANT value) override;

 private:
  InterfacePtr<IRelationshipClassAccess> class_;
  InterfacePtr<IObjectRow> origin_;
  InterfacePtr<IObjectRow> destination_;
  VARIANT key_;
};
