// The network's error detection forwarded to its error detector, here a recording double registered
// under the detector's class ID (shadowing the library's own): one detector per network, bound to it before the first call, and
// made again after a bind that failed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/class_factory.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/object_base.h"
#include "network_fixture.h"
#include "ole/object_creation.h"

namespace network_test {
namespace error_detection_test {

// What the detectors made during a test did.
struct DetectorLog {
  int made = 0;
  int destroyed = 0;
  HRESULT bindAnswer = S_OK;  // what the next bind answers
  IUnknown* boundTo = nullptr;  // the identity of the network last bound (not counted)
  std::vector<std::string> calls;
};
DetectorLog& Log() {
  static DetectorLog log;
  return log;
}

class RecordingErrorDetector final : public ComObject<INetworkErrorDetection, IErrorDetectorSetup> {
 public:
  explicit RecordingErrorDetector(IUnknown* outer) noexcept : ComObjectOn(outer) { ++Log().made; }
  ~RecordingErrorDetector() override { ++Log().destroyed; }

  // The network is held without a count, as the network holds its detector.
  HRESULT SetNetwork(IGeometricNetworkAccess* network) override {
    Log().calls.push_back("bind");
    if (FAILED(Log().bindAnswer)) return Log().bindAnswer;
    Log().boundTo = com_detail::Identity(network);
    return S_OK;
  }
  HRESULT ErrorTable(IRowTable** table) override {
    Log().calls.push_back("table");
    if (table) *table = nullptr;
    return S_FALSE;
  }
  HRESULT SetErrorTable(IUnknown* table) override {
    Log().calls.push_back(table ? "set table" : "set no table");
    return S_OK;
  }
  HRESULT ReadErrors(IUnknown**) override {
    Log().calls.push_back("read");
    return E_NOTIMPL;
  }
  HRESULT CreateErrorTable(BSTR name, IRowTable**) override {
    Log().calls.push_back("create " + Utf16ToUtf8(name ? name : u""));
    return E_ACCESSDENIED;
  }
  HRESULT DetectErrors(LONG errorCode, IImportedShape*, IUnknown*, IUnknown**) override {
    Log().calls.push_back("detect " + std::to_string(errorCode));
    return S_OK;
  }
  HRESULT SubmitFeatureElements(IUnknown*) override {
    Log().calls.push_back("submit");
    return S_FALSE;
  }
};

class ErrorDetectionTest : public NetworkTest {
 protected:
  void SetUp() override {
    Log() = DetectorLog{};
    factory_ = new ClassFactory(&CreateComObject<RecordingErrorDetector>);
    ASSERT_EQ(CoRegisterClassObject(CLSID_GeometricNetworkErrorDetector, factory_, CLSCTX_INPROC_SERVER,
                                    KES_REGCLS_SHADOW, &cookie_),
              S_OK);
    NetworkTest::SetUp();
  }
  void TearDown() override {
    NetworkTest::TearDown();
    EXPECT_EQ(Log().made, Log().destroyed);
    if (cookie_) {
      EXPECT_EQ(CoRevokeClassObject(cookie_), S_OK);
    }
    if (factory_) factory_->Release();
  }

  InterfacePtr<INetworkErrorDetection> Detection() { return As<INetworkErrorDetection>(network_); }

  ClassFactory* factory_ = nullptr;
  DWORD cookie_ = 0;
};

// Every operation reaches the one detector, bound to this network first, with the caller's
// arguments, and answers what the detector answers.
TEST_F(ErrorDetectionTest, OneDetectorBoundToTheNetworkTakesEveryCall) {
  auto detection = Detection();
  InterfacePtr<IRowTable> table;
  InterfacePtr<IUnknown> out;
  EXPECT_EQ(detection->ErrorTable(table.Reset()), S_FALSE);
  EXPECT_EQ(detection->SetErrorTable(nullptr), S_OK);
  EXPECT_EQ(detection->ReadErrors(out.Reset()), E_NOTIMPL);
  EXPECT_EQ(detection->CreateErrorTable(BString(u"NetErrors"), table.Reset()), E_ACCESSDENIED);
  EXPECT_EQ(detection->DetectErrors(7, nullptr, nullptr, out.Reset()), S_OK);
  EXPECT_EQ(detection->SubmitFeatureElements(nullptr), S_FALSE);

  EXPECT_EQ(Log().made, 1);
  EXPECT_EQ(Log().boundTo, com_detail::Identity(network_.Get()));
  EXPECT_EQ(Log().calls, (std::vector<std::string>{"bind", "table", "set no table", "read", "create NetErrors",
                                                   "detect 7", "submit"}));
}

// A detector whose bind fails is let go, and the next call makes and binds a new one.
TEST_F(ErrorDetectionTest, FailedBindIsTriedAgainWithANewDetector) {
  auto detection = Detection();
  Log().bindAnswer = E_ACCESSDENIED;
  EXPECT_EQ(detection->SetErrorTable(nullptr), E_ACCESSDENIED);
  EXPECT_EQ(Log().made, 1);
  EXPECT_EQ(Log().destroyed, 1);
  EXPECT_EQ(Log().boundTo, nullptr);

  Log().bindAnswer = S_OK;
  EXPECT_EQ(detection->SetErrorTable(nullptr), S_OK);
  EXPECT_EQ(detection->SubmitFeatureElements(nullptr), S_FALSE);
  EXPECT_EQ(Log().made, 2);
  EXPECT_EQ(Log().boundTo, com_detail::Identity(network_.Get()));
  EXPECT_EQ(Log().calls, (std::vector<std::string>{"bind", "bind", "set no table", "submit"}));
}

// Without the double, the network makes the library's own detector: bound, without an error table.
TEST_F(ErrorDetectionTest, WithoutTheDoubleTheRealDetectorAnswers) {
  ASSERT_EQ(CoRevokeClassObject(cookie_), S_OK);
  cookie_ = 0;
  InterfacePtr<IRowTable> table;
  EXPECT_EQ(Detection()->ErrorTable(table.Reset()), S_OK);
  EXPECT_FALSE(table);
  InterfacePtr<IUnknown> read;
  EXPECT_EQ(Detection()->ReadErrors(read.Reset()), kNoNetworkErrorTable);
  EXPECT_EQ(Log().made, 0);
}

}  // namespace error_detection_test
}  // namespace network_test
