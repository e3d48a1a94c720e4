// RegisterXmlDomClasses: enters the document class (DOMDocument, under CLSID_DOMDocument30 and
// CLSID_DOMDocument) in the class table, after the classes of the COM runtime it builds on.
//
// Nothing registers at load: a module that creates documents by class ID calls this function
// (libkestrum's module entry does). Thread-safe; later calls do nothing.
#pragma once

void RegisterXmlDomClasses();
