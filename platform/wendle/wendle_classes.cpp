/*
 * Fills the class table with one factory function for each class ID, each answering a new object
 * as IUnknown. The COM runtime's classes are registered first, then a function-local static array
 * enters this library's own.
 */
#include "wendle/wendle_classes.h"

#include "ole/ole_classes.h"
#include "ole/platform_factory.h"
#include "wendle/file_byte_stream.h"
#include "wendle/file_path_name.h"
#include "wendle/memory_blob_stream.h"
#include "wendle/object_array_helper.h"
#include "wendle/object_set.h"
#include "wendle/uid.h"

namespace {

IUnknown* MakeFileByteStream() { return static_cast<IStream*>(FileByteStream::Create()); }
IUnknown* MakeFilePathName() { return FilePathName::Create(); }
IUnknown* MakeMemoryBlobStream() { return static_cast<IStream*>(MemoryBlobStream::Create()); }
IUnknown* MakeObjectSet() { return ObjectSet::Create(); }
IUnknown* MakeObjectArrayHelper() { return ObjectArrayHelper::Create(); }
// The factory functions take no arguments, so the class ID is a template argument; this lets one
// class report whichever of its three IDs it was created by.
template <const CLSID& clsid>
IUnknown* MakeUID() {
  return static_cast<IUID*>(UID::Create(clsid));
}

}  // namespace

void RegisterWendleClasses() {
  RegisterOleClasses();
  // Built on the first call; destroyed, and so revoked, when the library unloads.
  static const ole::PlatformFactory factories[] = {
      {CLSID_FileByteStream, MakeFileByteStream},
      {CLSID_FilePathName, MakeFilePathName},
      {CLSID_MemoryBlobStream, MakeMemoryBlobStream},
      {CLSID_UID, MakeUID<CLSID_UID>},
      {CLSID_ObjectCopierClass, MakeUID<CLSID_ObjectCopierClass>},
      {CLSID_ClassIdentifierObject, MakeUID<CLSID_ClassIdentifierObject>},
      {CLSID_ObjectSet, MakeObjectSet},
      {CLSID_ObjectArrayHelper, MakeObjectArrayHelper},
  };
}
