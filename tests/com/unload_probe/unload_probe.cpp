// Loads libkestrum (its full path is the first argument) with dlopen, makes no class-object
// request, and checks what the library's load and unload hooks did, and that the classes the load
// registered leave the class table with the code that makes them. An exit handler registered
// before the load runs after the library's own unload handlers, so it sees the state they leave.
// Exit status 0 when every check passes; otherwise the failed check is printed.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "com/class_ids.h"
#include "geometry/geometry.h"
#include "ole/object_creation.h"
#include "qrbase/qrbase.h"
#include "system/debug.h"

namespace {

size_t Occurrences(const std::u16string& text, std::u16string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::u16string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

void Check(bool passed, const char* what) {
  if (passed) return;
  std::fprintf(stderr, "unload probe: %s\n", what);
  std::fflush(stderr);
  _exit(1);
}

// True while the shared object named `file` is loaded.
bool Loaded(const char* file) {
  void* handle = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// A class in the class table while its module is loaded, and out of it once the module is gone.
void CheckClassFollowsItsModule(REFCLSID clsid, const char* file, const char* what) {
  IUnknown* object = nullptr;
  const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object));
  if (object) object->Release();
  Check(Loaded(file) ? hr == S_OK : hr == REGDB_E_CLASSNOTREG, what);
}

void AfterUnload() {
  Check(QrbaseCallCounts().featend == 1, "featendC is called once at unload, without any class-object request");
  Check(QrbaseCallCounts().baseinit == 0, "no run-time library is started without a class-object request");
  Check(Occurrences(DebugOutput(), u"Kestrum.DLL Terminating!\n") == 1, "the unload text is written once");
}

}  // namespace

int main(int argc, char** argv) {
  Check(argc == 2, "usage: com_unload_probe <path of libkestrum>");
  std::atexit(AfterUnload);
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  Check(library != nullptr, "libkestrum loads");
  Check(Occurrences(DebugOutput(), u"Kestrum.DLL Initializing!\n") == 1, "the load text is written once");
  Check(QrbaseCallCounts().featend == 0, "nothing is ended at load");
  CheckClassFollowsItsModule(CLSID_PointGeometry, GEOMETRY_LIBRARY_SONAME, "the load registers the geometry classes");
  dlclose(library);
  CheckClassFollowsItsModule(CLSID_PointGeometry, GEOMETRY_LIBRARY_SONAME,
                             "the geometry classes are revoked when the geometry library unloads");
  CheckClassFollowsItsModule(CLSID_Field, KESTRUM_LIBRARY_SONAME, "the object map's classes are revoked at unload");
  return 0;
}
