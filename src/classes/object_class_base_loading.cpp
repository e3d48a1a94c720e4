// The class's extension ended and its behaviour flags kept up to date as relationship classes join it.
#include "classes/object_class_base.h"
#include "com/class_ids.h"
#include "interfaces/class_extensions.h"

namespace {

// Relationship-class roles and notification settings.
constexpr LONG kRoleOrigin = 2, kRoleDestination = 3;
constexpr LONG kNotifyForward = 2, kNotifyBackward = 3, kNotifyBoth = 4;

}  // namespace

HRESULT ObjectClassBase::ShutdownClassExtension() noexcept {
  if (auto helper = InterfacePtr<IHelperClassSetup>::ConstructQuery(extensionHelper.Get())) helper->Shutdown();
  extension.Release();
  extensionProperties.Release();
  extensionHelper.Release();
  extensionClsid = CLSID_Object;
  return S_OK;
}

HRESULT ObjectClassBase::ApplyRelationshipBehaviour(LONG role, IRelationshipClassAccess* relationshipClass) noexcept {
  InterfacePtr<IRelationshipClassAccess> held;
  held.Attach(relationshipClass);  // the caller's reference, released on return
  if (!held) return S_OK;
  LONG notification = 0;
  held->Notification(&notification);
  bool affects = false;
  if (role == kRoleOrigin) {
    VARIANT_BOOL composite = VARIANT_FALSE;
    held->IsComposite(&composite);
    affects = composite != VARIANT_FALSE || notification == kNotifyForward || notification == kNotifyBoth;
  } else if (role == kRoleDestination) {
    affects = notification == kNotifyBackward || notification == kNotifyBoth;
  }
  if (affects) hasCustomBehaviour = editsNeedEditSession = true;
  return S_OK;
}
