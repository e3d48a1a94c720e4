// PgWorkspace: opening, creating and listing relationship classes (IWorkspaceTableAccess), and the
// scope of related-object messages (IRelatedMessageScope).
#include "common/stored_relationship_classes.h"
#include "postgres/pg_attributed_relationship_class.h"
#include "postgres/pg_workspace.h"

// Opens and creates relationship classes through the common stored-class helpers, supplying the
// PostgreSQL class and savepoint types they need, and leaves the related-message scope to
// messageScope_. A class opened anew joins the edit session before the caller receives it.
HRESULT PgWorkspace::OpenRelationshipClass(BSTR name, IUnknown** relationshipClass) {
  if (!relationshipClass) return E_POINTER;
  *relationshipClass = nullptr;
  InterfacePtr<IRelationshipClassAccess> found;
  bool opened = false;
  HRESULT hr = OpenStoredRelationshipClass(
      this, name,
      [this](BSTR stored, IRelationshipClassAccess** made) {
        return PgAttributedRelationshipClass::Open(this, stored, made);
      },
      found.Reset(), &opened);
  // Only a class the helper reports as opened by this call joins. If joining fails, the caller's
  // pointer stays null and `found` releases its reference on return.
  if (SUCCEEDED(hr) && opened) hr = JoinEditSession(found.Get());
  return FAILED(hr) ? hr : found->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(relationshipClass));
}

HRESULT PgWorkspace::CreateRelationshipClass(BSTR name, IUnknown* origin, IUnknown* destination,
                                             IPropertyCollection* settings, IUnknown** relationshipClass) {
  return CreateStoredRelationshipClass<PgSavepoint>(static_cast<IWorkspace*>(this), *connection_, name, origin,
                                                    destination, settings, relationshipClass);
}

// The scope is held by the workspace, so EndScope and CurrentSet act on the same messageScope_
// that Begin was called on.
HRESULT PgWorkspace::BeginScope(IObjectSet* objects, VARIANT_BOOL* started) {
  return messageScope_.Begin(objects, started);
}
HRESULT PgWorkspace::EndScope() { return messageScope_.End(); }
HRESULT PgWorkspace::CurrentSet(IObjectSet** objects) { return messageScope_.Current(objects); }
