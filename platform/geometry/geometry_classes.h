// RegisterGeometryClasses: enters the creatable classes of the geometry library in the class table:
// the shape classes (CLSID_PointGeometry, CLSID_MultipointGeometry, CLSID_LineGeometry,
// CLSID_PolygonGeometry), the two-point line CLSID_ExternalSingletonClass, the path
// CLSID_ImportedShapeClass, CLSID_EnvelopeGeometry, CLSID_SpatialReference, the transformation
// CLSID_ImportedGeometryHelper, CLSID_GeometrySettings, CLSID_ShapeCollection and the editing
// platform's move items and their set (edit_feedback.h), after the classes of the core utility
// library and the COM runtime it builds on (wendle_classes.h).
//
// Nothing registers at load: a module that creates these classes by class ID calls this function
// (libkestrum's module entry does), so the call is a symbol reference that keeps this library linked
// whatever the build type and link flags. Thread-safe.
#pragma once

// Registers the classes once per process; later calls do nothing. A class ID that another module
// registered first keeps that module's factory. The entries are revoked when this library unloads,
// after those of every module that registered later.
void RegisterGeometryClasses();
