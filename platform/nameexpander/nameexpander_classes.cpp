#include "nameexpander/nameexpander_classes.h"

#include "nameexpander/dataset_name_expander.h"
#include "ole/ole_classes.h"
#include "ole/platform_factory.h"

namespace nameexpander_classes_detail {
namespace {

IUnknown* MakeDatasetNameExpander() { return static_cast<IDatasetNameExpander*>(DatasetNameExpander::Make()); }

}  // namespace
}  // namespace nameexpander_classes_detail

void RegisterNameExpanderClasses() {
  RegisterOleClasses();
  // Built on the first call; destroyed, and so revoked, when the library unloads.
  static const ole::PlatformFactory expanders(CLSID_DatasetNameExpander,
                                              nameexpander_classes_detail::MakeDatasetNameExpander);
}
