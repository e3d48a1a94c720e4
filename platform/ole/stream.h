// Streams and stream persistence: ISequentialStream, IStream, IPersist, IPersistStream and
// IPersistStreamInit, in their standard slot order. The memory and file streams themselves are
// the core utility library's (wendle/memory_blob_stream.h, wendle/file_byte_stream.h).
// Callers check short reads: Read answers S_OK with fewer bytes at the end of a stream.
#pragma once

#include "ole/unknown.h"

enum STREAM_SEEK : DWORD { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
enum STATFLAG : DWORD { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1 };
enum STGTY : DWORD { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 };

struct STATSTG {
  LPOLESTR pwcsName;  // CoTaskMemAlloc'd name, or null (STATFLAG_NONAME)
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
};

KES_INTERFACE(ISequentialStream, "cf57b610-f969-4987-9013-7b62676b0c94");
struct ISequentialStream : IUnknown {
  // Reads up to `bytes`; *read (when given) receives the count. S_OK also at the end of the stream.
  virtual HRESULT Read(void* buffer, ULONG bytes, ULONG* read) = 0;
  virtual HRESULT Write(const void* buffer, ULONG bytes, ULONG* written) = 0;
};

KES_INTERFACE(IStream, "79bd0b29-28e7-4da6-81c8-a66a883686bb");
struct IStream : ISequentialStream {
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
  virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER bytes, ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER bytes, DWORD type) = 0;
  virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER bytes, DWORD type) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
  virtual HRESULT Clone(IStream** out) = 0;
};

KES_INTERFACE(IPersist, "1a54b639-4443-4918-ba0d-0e29e242c0f3");
struct IPersist : IUnknown {
  virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

KES_INTERFACE(IPersistStream, "b5f42f7b-e39d-4e05-ae16-c93a827d27fe");
struct IPersistStream : IPersist {
  // S_OK when changed since the last save, else S_FALSE.
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* stream) = 0;
  virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
  virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;
};

KES_INTERFACE(IPersistStreamInit, "a203e85c-b70d-4dce-b9e2-87a27082951a");
struct IPersistStreamInit : IPersist {
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* stream) = 0;
  virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
  virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;
  virtual HRESULT InitNew() = 0;
};
