#include "xmldom/xmldom_classes.h"

#include "ole/ole_classes.h"
#include "ole/platform_factory.h"
#include "xmldom/xmldom_document.h"

namespace {

IUnknown* MakeDomDocument() { return static_cast<IXMLDOMDocument*>(DOMDocument::CreateEmpty()); }

}  // namespace

void RegisterXmlDomClasses() {
  RegisterOleClasses();
  // Built on the first call; destroyed, and so revoked, when the library unloads.
  static const ole::PlatformFactory version30(CLSID_DOMDocument30, MakeDomDocument);
  static const ole::PlatformFactory independent(CLSID_DOMDocument, MakeDomDocument);
}
