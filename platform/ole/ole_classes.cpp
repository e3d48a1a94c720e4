#include "ole/ole_classes.h"

#include "ole/categories.h"
#include "ole/error_records.h"
#include "ole/global_interface_table.h"
#include "ole/platform_factory.h"

// Creation functions, defined beside their classes: a new object with one reference, null when
// memory runs out.
IUnknown* MakeErrorRecords();
IUnknown* MakeGeoDatabaseErrorLookup();
IUnknown* MakeStdComponentCategoriesMgr();
IUnknown* MakeStdGlobalInterfaceTable();

void RegisterOleClasses() {
  // Built on the first call; destroyed, and so revoked, when the library unloads.
  static const ole::PlatformFactory factories[] = {
      {CLSID_EXTENDEDERRORINFO, MakeErrorRecords},
      {CLSID_GeoDatabaseErrorLookup, MakeGeoDatabaseErrorLookup},
      {CLSID_StdComponentCategoriesMgr, MakeStdComponentCategoriesMgr},
      {CLSID_StdGlobalInterfaceTable, MakeStdGlobalInterfaceTable},
  };
}
