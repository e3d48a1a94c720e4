// FGDCSynchronizationHelper: the items of the computing environment and the one-time boilerplate.
#include "interfaces/properties.h"
#include "ole/bstr.h"
#include "metadata/fgdc_synchronization_helper.h"
#include "system/language.h"
#include "system/version.h"
#include "wendle/bstring.h"
#include "wendle/string.h"
#include "wendle/variant.h"

namespace fgdc_sync {

// Describes the computer and software in the metadata document by sending text items through the
// shared synchronizer, then sends the boilerplate item if it is still due. OperatingSystemText
// only formats the numbers that WriteEnvironmentItems gets from the system. The document itself
// holds the one-time state, in "Vorn/SyncOnce". Items sent before a failing step are not taken
// back.
std::u16string OperatingSystemText(DWORD platform, DWORD major, DWORD minor, DWORD build,
                                   const std::u16string& servicePack) {
  const char16_t* name = u"";
  if (platform == VER_PLATFORM_WIN32s) {
    name = u"Microsoft Windows 3.1";
  } else if (platform == VER_PLATFORM_WIN32_WINDOWS) {
    // Version 4.0 gives Windows 95, and 4.10 gives Windows 98.
    name = major > 4 || (major == 4 && minor > 0) ? u"Microsoft Windows 98" : u"Microsoft Windows 95";
  } else if (platform == VER_PLATFORM_WIN32_NT && major <= 5) {
    name = major <= 4 ? u"Microsoft Windows NT" : u"Microsoft Windows 2000";
  }
  // On this platform the high word of the build number repeats the major and minor version, so
  // only the low word is kept: 0x040A08AE becomes 0x08AE, which is 2222.
  if (platform == VER_PLATFORM_WIN32_WINDOWS) build &= 0xFFFF;
  String text;
  text.Format(u"%s Version %d.%d (Build %d) %s", name, int32_t(major), int32_t(minor), int32_t(build),
              servicePack.c_str());
  return std::u16string(text.View());
}

}  // namespace fgdc_sync

HRESULT FGDCSynchronizationHelper::WriteEnvironmentItems(IPropertyCollection* document) try {
  auto elements = InterfacePtr<IMetadataElements>::ConstructQuery(document);
  if (!elements) return E_NOINTERFACE;
  InterfacePtr<IMetadataSyncAgent> synchronizer;
  HRESULT hr = fgdc_sync::SharedSynchronizer(synchronizer);
  if (FAILED(hr)) return hr;
  IMetadataSyncAgent* agent = synchronizer.Get();
  IMetadataElements* target = elements.Get();

  OSVERSIONINFOW version{};
  // GetVersionExW fails unless the size is set first.
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExW(&version)) return E_FAIL;
  const std::u16string system =
      fgdc_sync::OperatingSystemText(version.dwPlatformId, version.dwMajorVersion, version.dwMinorVersion,
                                     version.dwBuildNumber, version.szCSDVersion);
  const std::u16string software = u"VORN Brennic 8.3.0.800";
  fgdc_sync::SendText(agent, target, u"OperatingSystem", system);
  fgdc_sync::SendText(agent, target, u"Software", software);
  fgdc_sync::SendText(agent, target, u"Environment", system + u"; " + software);

  OLECHAR language[256] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, language, 256) == 0) return E_FAIL;
  fgdc_sync::SendText(agent, target, u"Language", language);
  fgdc_sync::SendText(agent, target, u"MetadataStandard", u"FGDC-STD-001-1998");

  BString once;
  if (FAILED(hr = target->GetElementText(BString(u"Vorn/SyncOnce"), &once))) return hr;
  // A missing element, or any text other than exactly "TRUE", means the boilerplate is not due;
  // S_FALSE reports that as a success.
  if (hr != S_OK || !once || std::u16string_view(once, SysStringLen(once)) != u"TRUE") return S_FALSE;
  fgdc_sync::SendItem(agent, target, u"Boilerplate", Variant());
  // Clearing the flag after sending makes later runs stop at the test above.
  return target->SetElement(BString(u"Vorn/SyncOnce"), Variant(u"FALSE"), 0, 0, VARIANT_FALSE);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}
