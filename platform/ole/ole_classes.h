// RegisterOleClasses: enters the creatable classes of this stand-in in the class table: the error
// records object (CLSID_EXTENDEDERRORINFO), the error lookup service (CLSID_GeoDatabaseErrorLookup),
// the component-categories manager (CLSID_StdComponentCategoriesMgr) and the global interface table
// (CLSID_StdGlobalInterfaceTable).
//
// Nothing registers at load: a module that creates these classes by class ID calls this function
// (libkestrum's module entry does), so the call is a symbol reference that keeps this library linked
// whatever the build type and link flags. Thread-safe.
#pragma once

// Registers the classes once per process; later calls do nothing. A class ID that another module
// registered first keeps that module's factory. The entries are revoked when this library unloads,
// after those of every module that registered later.
void RegisterOleClasses();
