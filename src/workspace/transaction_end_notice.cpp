// TellTransactionEnded: the open datasets told, each through a reference of its own, after they
// were all gathered (one taking back a rename changes the caches the gathering walks).
#include "workspace/transaction_end_notice.h"

#include <new>

#include "com/kept_error_info.h"
#include "interfaces/schema_transactions.h"
#include "workspace/workspace_base.h"

void TellTransactionEnded(const WorkspaceBase& workspace, bool committed) noexcept {
  const KeptErrorInfo kept;
  try {
    for (const auto kind : {WorkspaceBase::CachedKind::kClasses, WorkspaceBase::CachedKind::kFeatureDatasets,
                            WorkspaceBase::CachedKind::kRelationshipClasses}) {
      for (const InterfacePtr<IUnknown>& dataset : workspace.CachedObjects(kind))
        if (auto end = InterfacePtr<ISchemaTransactionEnd>::ConstructQuery(dataset))
          end->TransactionEnded(committed ? VARIANT_TRUE : VARIANT_FALSE);
    }
  } catch (const std::bad_alloc&) {
    // No room to gather them: the datasets keep what they hold until they are opened anew.
  }
}
