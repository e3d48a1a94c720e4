#include "datatransfer/datatransfer_classes.h"

#include "datatransfer/table_data_copier.h"
#include "ole/ole_classes.h"
#include "ole/platform_factory.h"

namespace datatransfer_classes_detail {
namespace {

IUnknown* MakeTableDataCopier() { return static_cast<ITableDataCopier*>(TableDataCopier::Make()); }

}  // namespace
}  // namespace datatransfer_classes_detail

void RegisterDataTransferClasses() {
  RegisterOleClasses();
  // Built on the first call; destroyed, and so revoked, when the library unloads.
  static const ole::PlatformFactory copiers(CLSID_TableDataCopier, datatransfer_classes_detail::MakeTableDataCopier);
}
