// RegisterWendleClasses: enters the creatable classes of the core utility library in the class
// table: FileByteStream, FilePathName, MemoryBlobStream, ObjectSet, ObjectArrayHelper and UID (under CLSID_UID,
// CLSID_ObjectCopierClass and CLSID_ClassIdentifierObject), after the classes of the COM runtime
// it builds on (ole_classes.h).
//
// Nothing registers at load: a module that creates these classes by class ID calls this function
// (libkestrum's module entry does), so the call is a symbol reference that keeps this library linked
// whatever the build type and link flags. Thread-safe.
#pragma once

// Registers the classes once per process; later calls do nothing. A class ID that another module
// registered first keeps that module's factory. The entries are revoked when this library unloads,
// after those of every module that registered later.
void RegisterWendleClasses();
