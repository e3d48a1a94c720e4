// FilePathName: the name object of a file, answering IFilePathName. A client that copies a dataset
// kept as a file names its source and target with these (the metadata copy helper reads the full
// paths back). Created by CLSID_FilePathName (RegisterWendleClasses) or FilePathName::Create. The
// path is kept as given; no file is touched. One object is used by one thread at a time.
#pragma once

#include <string>

#include "ole/platform_object.h"

KES_INTERFACE(IFilePathName, "77a5f149-acee-43d4-862b-057a15441a74");
struct IFilePathName : IUnknown {
  // Sets the file's full path. S_OK; E_POINTER for a null text; E_OUTOFMEMORY (path unchanged).
  virtual HRESULT SetPath(BSTR path) = 0;
  // A new BSTR with the full path ("" before one is set). S_OK; E_POINTER; E_OUTOFMEMORY.
  virtual HRESULT Path(BSTR* path) = 0;
};

KES_CLSID(FilePathName, "c9f3b4ce-b647-4bd8-be0c-2daa2087eea0");

class FilePathName final : public PlatformObject<FilePathName, IFilePathName> {
 public:
  HRESULT SetPath(BSTR path) override;
  HRESULT Path(BSTR* path) override;

 private:
  friend class PlatformObject<FilePathName, IFilePathName>;
  FilePathName() = default;
  ~FilePathName() override = default;

  std::u16string path_;
};
