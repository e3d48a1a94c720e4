// Quickstart: a short tour of what Kestrum does so far. It creates objects through the class table,
// converts a value, writes and reads a registry setting, saves an object into a stream and loads it
// back, and reports a failure through the library's error manager.
#include <cstdio>
#include <string>

#include "com/error_manager.h"
#include "com/interface_ptr.h"
#include "ole/bstr.h"
#include "ole/error_info.h"
#include "ole/variant.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/persistence.h"
#include "wendle/reg_key.h"
#include "wendle/uid.h"

namespace {


std::string Utf8(BSTR text) { return Utf16ToUtf8(std::u16string_view(text ? text : u"", SysStringLen(text))); }

bool Check(HRESULT hr, const char* step) {
  if (SUCCEEDED(hr)) return true;
  std::printf("%s failed: 0x%08X\n", step, static_cast<unsigned>(hr));
  return false;
}

// A UID object made through the class table, holding a new identifier.
bool CreateObject(InterfacePtr<IUID>& uid) {
  if (!Check(uid.CreateInstance(CLSID_UID, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating a UID object")) return false;
  if (!Check(uid->Generate(), "Generating an identifier")) return false;
  VARIANT text;
  VariantInit(&text);
  if (!Check(uid->Value(&text), "Reading the identifier")) return false;
  std::printf("Created a UID object through the class table: %s\n", Utf8(text.bstrVal).c_str());
  VariantClear(&text);
  return true;
}

// Text to a number and back, with "." whatever the process locale.
bool ConvertValue() {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(u"1234.5");
  bool ok = Check(VariantChangeType(&value, &value, 0, VT_R8), "Converting text to a number");
  if (ok) std::printf("Converted the text \"1234.5\" to the number %.1f\n", value.dblVal);
  ok = ok && Check(VariantChangeType(&value, &value, 0, VT_I4), "Rounding to an integer");
  if (ok) std::printf("Rounded it half to even: %d\n", value.lVal);
  VariantClear(&value);
  return ok;
}

// A value written under the user's hive and read back.
bool UseRegistry() {
  CRegKey key;
  if (key.Create(HKEY_CURRENT_USER, u"Software\\VORN\\Quickstart") != ERROR_SUCCESS ||
      key.SetStringValue(u"Greeting", u"Hello from Kestrum") != ERROR_SUCCESS) {
    std::printf("Writing the registry failed\n");
    return false;
  }
  OLECHAR text[64];
  ULONG units = 64;
  if (key.QueryStringValue(u"Greeting", text, &units) != ERROR_SUCCESS) {
    std::printf("Reading the registry failed\n");
    return false;
  }
  std::printf("Read back from the registry: %s\n", Utf16ToUtf8(text).c_str());
  return true;
}

// The object saved into a memory stream and loaded again as a new object.
bool RoundTrip(IUID* original) {
  InterfacePtr<IStream> stream;
  stream.Attach(CreateMemoryStream());
  if (!stream) return Check(E_OUTOFMEMORY, "Creating a stream");
  if (!Check(SaveObject(original, stream.Get(), TRUE), "Saving the object")) return false;
  LARGE_INTEGER start{0};
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  InterfacePtr<IUID> copy;
  if (!Check(LoadObject(reinterpret_cast<void**>(copy.Reset()), IID_IUID, stream.Get(), nullptr), "Loading it"))
    return false;
  VARIANT_BOOL equal = VARIANT_FALSE;
  copy->IsEqual(original, &equal);
  std::printf("Saved the object into a stream and loaded it back: %s\n", equal == VARIANT_TRUE ? "equal" : "different");
  return equal == VARIANT_TRUE;
}

// A failure reported through the error manager, read back as the thread's error information.
bool ShowError() {
  HRESULT code = ReportError(E_INVALIDARG, &IID_IUID, u"the quickstart passed a bad argument");
  InterfacePtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Reset()) != S_OK || !info) {
    std::printf("No error information was left\n");
    return false;
  }
  BString description, source;
  info->GetDescription(&description);
  info->GetSource(&source);
  std::printf("Reported 0x%08X: \"%s\" (source \"%s\")\n", static_cast<unsigned>(code), Utf8(description).c_str(),
              Utf8(source).c_str());
  return true;
}

}  // namespace

int main() {
  InterfacePtr<IUID> uid;
  bool ok = CreateObject(uid) && ConvertValue() && UseRegistry() && RoundTrip(uid.Get()) && ShowError();
  return ok ? 0 : 1;
}
