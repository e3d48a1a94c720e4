// RepairConnectivityProgress: events fired to the connected clients, the message file and the
// feature lists.
//
// RepairConnectivityProgress fires each status, step and cancel question to its connected clients
// in advise order; a client's failure or exception stops nothing. Messages go as records (4-byte
// little-endian byte length, then the UTF-16 bytes) into a DeleteOnCloseFile (platform/system): a
// nameless mode-0600 file under $TMPDIR that no other process can open by name. A record is written
// in one piece and a short write is cut back, so a failed AddMessage leaves the earlier records
// readable. GetMessages reads them back by count, checking each length against the bytes the file
// holds before allocating (a length past the end fails the read with E_FAIL and hands out nothing),
// lists at most 99,999 and then message 392, and closes the file: each message is handed out once.
// Feature lists keep every report per class, repeats included, for the object's life.
// tests/network/repair_progress_test.cpp.
#include "network/repair_connectivity_progress.h"

#include <cstring>
#include <new>
#include <string>

#include "com/module.h"
#include "com/out_of_memory_guard.h"
#include "com/typed_array.h"
#include "ole/bstr.h"
#include "ole/safearray.h"
#include "wendle/string.h"

namespace repair_connectivity_progress_detail {

// The message file's name prefix while it is made, and the notice that ends a cut-off listing.
constexpr char16_t kMessageFilePrefix[] = u"RepairConnectivity";
constexpr UINT kTooManyMessagesString = 392;  // "Too many warnings, listing stopped ..."
// Room of a class's first ID block (144 IDs) and of the pair array (8 pairs), as BaseArray sizes.
constexpr int32_t kFirstIdBlock = 143;
constexpr int32_t kFirstPairBlock = 7;

uint32_t ReadLittleEndian32(const unsigned char* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void FreeTexts(BSTR* texts, LONG count) {
  for (LONG i = 0; i < count; ++i) {
    SysFreeString(texts[i]);
    texts[i] = nullptr;
  }
}

}  // namespace repair_connectivity_progress_detail

namespace rcpd = repair_connectivity_progress_detail;

HRESULT ReadRepairMessageRecords(const DeleteOnCloseFile& file, LONG count, BSTR* texts) {
  uint64_t offset = 0;
  for (LONG i = 0; i < count; ++i) {
    unsigned char header[4];
    if (!file.ReadAt(offset, header, sizeof header)) {
      rcpd::FreeTexts(texts, i);
      return E_FAIL;
    }
    offset += sizeof header;
    const uint32_t length = rcpd::ReadLittleEndian32(header);
    // The length is checked against the bytes the file holds before anything is allocated for it.
    if (length > file.Size() - offset) {
      rcpd::FreeTexts(texts, i);
      return E_FAIL;
    }
    texts[i] = SysAllocStringByteLen(nullptr, length);
    if (!texts[i]) {
      rcpd::FreeTexts(texts, i);
      return E_OUTOFMEMORY;
    }
    if (!file.ReadAt(offset, texts[i], length)) {
      rcpd::FreeTexts(texts, i + 1);
      return E_FAIL;
    }
    offset += length;
  }
  return S_OK;
}

RepairConnectivityProgress::RepairConnectivityProgress(IUnknown* outer)
    : ComObjectOn(outer), featureLists_(rcpd::kFirstPairBlock) {
  if (FAILED(AddConnectionPoint(IID_IRepairProgressEvents))) throw std::bad_alloc();
}

RepairConnectivityProgress::~RepairConnectivityProgress() {
  for (RepairFeatureList& list : featureLists_) delete list.objectIds;
}

ComObjectBase* CreateRepairConnectivityProgress(IUnknown* outer) {
  return NewComObject<RepairConnectivityProgress>(outer);
}

// Events

HRESULT RepairConnectivityProgress::SetStatus(BSTR text) {
  FireConnectedSinks<IRepairProgressEvents>(this, SinkFailures::kIgnored,
                                            [&](IRepairProgressEvents* sink) { return sink->OnStatus(text); });
  return S_OK;
}

HRESULT RepairConnectivityProgress::SetStepCount(LONG count) {
  FireConnectedSinks<IRepairProgressEvents>(this, SinkFailures::kIgnored,
                                            [&](IRepairProgressEvents* sink) { return sink->OnStepCount(count); });
  return S_OK;
}

HRESULT RepairConnectivityProgress::SetStepSize(LONG size) {
  FireConnectedSinks<IRepairProgressEvents>(this, SinkFailures::kIgnored,
                                            [&](IRepairProgressEvents* sink) { return sink->OnStepSize(size); });
  return S_OK;
}

HRESULT RepairConnectivityProgress::Step() {
  FireConnectedSinks<IRepairProgressEvents>(this, SinkFailures::kIgnored,
                                            [](IRepairProgressEvents* sink) { return sink->OnStep(); });
  return S_OK;
}

HRESULT RepairConnectivityProgress::QueryCancel(VARIANT_BOOL* cancel) {
  FireConnectedSinks<IRepairProgressEvents>(this, SinkFailures::kIgnored,
                                            [&](IRepairProgressEvents* sink) { return sink->OnQueryCancel(cancel); });
  return S_OK;
}

// Messages

HRESULT RepairConnectivityProgress::AddMessage(BSTR text) {
  if (!messageFile_.IsOpen()) {
    messageCount_ = 0;
    if (!messageFile_.Open(rcpd::kMessageFilePrefix)) return E_FAIL;
  }
  const UINT length = SysStringByteLen(text);
  if (length == 0) return S_OK;
  return GuardOutOfMemory(IID_IRepairProgressSink, [&] {
    // One write of the whole record, so that a failure leaves no part of it in the file.
    std::string record(4 + size_t(length), '\0');
    for (int i = 0; i < 4; ++i) record[i] = char(length >> (8 * i) & 0xFF);
    std::memcpy(record.data() + 4, text, length);
    if (!messageFile_.Append(record.data(), record.size())) return E_FAIL;
    if (messageCount_ < INT32_MAX) ++messageCount_;
    return S_OK;
  });
}

HRESULT RepairConnectivityProgress::GetMessages(VARIANT* messages) {
  if (!messages) return E_POINTER;
  VariantClear(messages);
  if (!messageFile_.IsOpen() || messageCount_ == 0) return S_OK;
  const LONG listed = messageCount_ < kMaxListedMessages ? messageCount_ : kMaxListedMessages;
  const bool cutOff = messageCount_ > kMaxListedMessages;
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, ULONG(listed + (cutOff ? 1 : 0)));
  if (!array) return E_FAIL;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) {
    SafeArrayDestroy(array);
    return E_FAIL;
  }
  BSTR* texts = static_cast<BSTR*>(data);
  HRESULT hr = ReadRepairMessageRecords(messageFile_, listed, texts);
  if (SUCCEEDED(hr) && cutOff) {
    texts[listed] = String(rcpd::kTooManyMessagesString, GetResourceModule()).MakeBSTR();
    if (!texts[listed]) hr = E_OUTOFMEMORY;
  }
  SafeArrayUnaccessData(array);
  if (FAILED(hr)) {
    SafeArrayDestroy(array);
    return E_FAIL;
  }
  messages->vt = VT_ARRAY | VT_BSTR;
  messages->parray = array;
  // Each message is handed out once: the file goes, and the next message starts a new one.
  messageFile_.Close();
  messageCount_ = 0;
  return S_OK;
}

// Features

BaseArray<LONG>* RepairConnectivityProgress::FindFeatureList(LONG classId) const noexcept {
  for (const RepairFeatureList& list : featureLists_) {
    if (list.classId == classId) return list.objectIds;
  }
  return nullptr;
}

HRESULT RepairConnectivityProgress::AddFeature(LONG classId, LONG objectId) {
  if (classId < 0 || objectId < 0) return E_INVALIDARG;
  return GuardOutOfMemory(IID_IRepairProgressSink, [&] {
    if (BaseArray<LONG>* ids = FindFeatureList(classId)) {
      ids->Add(objectId);
      return S_OK;
    }
    auto* ids = new BaseArray<LONG>(rcpd::kFirstIdBlock);
    try {
      ids->Add(objectId);
      featureLists_.Add(RepairFeatureList{classId, ids});
    } catch (...) {
      delete ids;
      throw;
    }
    return S_OK;
  });
}

HRESULT RepairConnectivityProgress::GetFeatures(LONG classId, VARIANT* objectIds) {
  if (!objectIds) return E_POINTER;
  if (classId < 0) return E_INVALIDARG;
  VariantClear(objectIds);
  const BaseArray<LONG>* ids = FindFeatureList(classId);
  if (!ids) return S_OK;
  return SUCCEEDED(TypedArray(VT_I4, ids->data, ids->count).ToVariant(objectIds)) ? S_OK : E_FAIL;
}
