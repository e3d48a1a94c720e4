// PgWorkspace: opens of the members of geometric networks and topologies, which their feature
// dataset hands out bound (common/bound_members.h).
#include "postgres/pg_feature_dataset.h"
#include "postgres/pg_object_class.h"
#include "postgres/pg_workspace.h"
#include "wendle/bstring.h"

// Opens a user class directly or, on the kThroughDataset route, by way of the feature dataset it
// is bound to. That route looks for an already open class first, then asks FindBoundMember, and
// reaches the direct open at the end only when neither settles the matter.
HRESULT PgWorkspace::OpenUserClass(std::shared_ptr<const TableDefinition> definition, ClassRoute route,
                                   const IID& failingInterface, REFIID iid, void** objectClass) {
  if (route == ClassRoute::kThroughDataset) {
    HRESULT hr = StoredObjectClass::FindOpen(this, definition->name, iid, objectClass);
    if (hr != S_FALSE) return hr;  // the open class, bound or not
    LONG classId = -1;
    BString datasetName;
    hr = FindBoundMember(static_cast<IWorkspace*>(this), BString(definition->name.c_str()), &classId, &datasetName);
    if (FAILED(hr)) return hr;
    // S_OK means classId and datasetName are filled; any other success falls through to the direct
    // open, which takes over the definition.
    if (hr == S_OK) return OpenThroughDataset(datasetName, classId, iid, objectClass);
  }
  return PgObjectClass::Open(this, std::move(definition), failingInterface, iid, objectClass);
}

HRESULT PgWorkspace::OpenThroughDataset(BSTR datasetName, LONG classId, REFIID iid, void** objectClass) {
  InterfacePtr<IFeatureDataset> dataset;
  const HRESULT hr = PgFeatureDataset::Open(this, datasetName, dataset.Reset());
  return FAILED(hr) ? hr : OpenBoundMember(dataset.Get(), classId, iid, objectClass);
}
