// RegisterDataTransferClasses: enters the row copier (CLSID_TableDataCopier) in the class table,
// after the classes of the COM runtime it builds on (ole_classes.h).
//
// Nothing registers at load: a module that creates the copier by class ID calls this function
// (libkestrum's module entry does), so the call is a symbol reference that keeps this library linked
// whatever the build type and link flags. Thread-safe.
#pragma once

// Registers the class once per process; later calls do nothing. A class ID that another module
// registered first keeps that module's factory. The entry is revoked when this library unloads.
void RegisterDataTransferClasses();
