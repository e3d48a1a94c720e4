// IPicture and OleLoadPicture: a picture object as the metadata documents carry it. The stand-in
// never decodes an image: a picture keeps the bytes it was loaded from and saves them back
// unchanged. Created by OleLoadPicture (count 1, owned by the caller); one thread at a time.
#pragma once

#include "ole/stream.h"
#include "ole/unknown.h"

KES_INTERFACE(IPicture, "d0e3db07-cb23-46c1-b7c5-616018af1f6a");
struct IPicture : IUnknown {
  // Writes the picture's persisted bytes to `stream` at its position; *size (optional) receives the
  // byte count. `saveMemCopy` is accepted and ignored (the bytes are always kept). S_OK; E_POINTER
  // for a null stream; the stream's failure; E_FAIL for a short write.
  virtual HRESULT SaveAsFile(IStream* stream, BOOL saveMemCopy, LONG* size) = 0;
};

// Reads `size` bytes (0: to the end) of `stream` from its position into a new picture and answers
// its `iid` in *out. `runMode` is accepted and ignored. S_OK; E_POINTER; E_NOINTERFACE (*out null);
// E_FAIL for an empty or short stream; E_OUTOFMEMORY; the stream's failure.
HRESULT OleLoadPicture(IStream* stream, LONG size, BOOL runMode, REFIID iid, void** out);
