// RepairConnectivityProgress as its class factory makes it: the events its connected clients get,
// the messages kept in its private file and handed out once, and the feature lists per class.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "com/class_ids.h"
#include "interfaces/network.h"
#include "network/repair_connectivity_progress.h"
#include "ole/safearray.h"
#include "test_support/scoped_env.h"
#include "test_support/sqlite_fixture.h"
#include "test_support/temp_folder.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace network_test {
namespace repair_progress_test {

using sqlite_test::Create;

// A client of the progress events on the stack: records each call as a line, writes `cancelAnswer`
// into the cancel question when set, throws from every event when `throws`, and answers `answer`.
class ProgressClient final : public IRepairProgressEvents {
 public:
  // Several clients can share one journal, which is held by reference, so its lines show the order
  // of calls across clients; it must outlive each client.
  explicit ProgressClient(std::vector<std::string>& journal, std::string name) : journal_(journal), name_(std::move(name)) {}

  // Answers for IUnknown and the event interface with the same pointer and counts the reference it
  // hands out; a refused IID clears `out`, as COM requires.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown && iid != IID_IRepairProgressEvents) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<IRepairProgressEvents*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ULONG(++refs); }
  // Only counts down and never deletes, because the client lives on the stack; a reference still
  // held when the test ends would dangle.
  ULONG Release() override { return ULONG(--refs); }

  HRESULT OnStatus(BSTR text) override { return Record("status " + Narrow(text)); }
  HRESULT OnStepCount(LONG count) override { return Record("count " + std::to_string(count)); }
  HRESULT OnStepSize(LONG size) override { return Record("size " + std::to_string(size)); }
  HRESULT OnStep() override { return Record("step"); }
  // Recording comes first, so a throwing client leaves before it can write its answer. A client
  // with no `cancelAnswer` leaves the value it was passed untouched, which keeps what another
  // client wrote.
  HRESULT OnQueryCancel(VARIANT_BOOL* cancel) override {
    const HRESULT hr = Record("cancel?");
    if (cancelAnswer) *cancel = *cancelAnswer;
    return hr;
  }

  // Starts at 1 for the stack object itself, so a count back at 1 means that whoever connected the
  // client has released all it took.
  int refs = 1;
  bool throws = false;
  HRESULT answer = S_OK;
  // Optional, so that writing VARIANT_FALSE stays distinct from writing nothing.
  std::optional<VARIANT_BOOL> cancelAnswer;

 private:
  // Takes the length from the BSTR, where null counts as 0 and gives an empty string. Each UTF-16
  // unit is cut to one char, so only ASCII texts come out right.
  static std::string Narrow(BSTR text) { return std::string(text, text + SysStringLen(text)); }
  HRESULT Record(const std::string& line) {
    // Throws before the journal is touched, so a throwing client leaves no line at all; a client
    // that answers a failure code still leaves one.
    if (throws) throw std::runtime_error("client failure");
    journal_.push_back(name_ + ": " + line);
    return answer;
  }

  std::vector<std::string>& journal_;
  std::string name_;
};

// Advises `client` on the sink's event point and returns the cookie that Disconnect needs. The
// client must be disconnected before it goes out of scope.
DWORD Connect(IUnknown* progress, ProgressClient& client) {
  auto container = InterfacePtr<IConnectionPointContainer>::ConstructQuery(progress);
  InterfacePtr<IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(IID_IRepairProgressEvents, point.Reset()), S_OK);
  DWORD cookie = 0;
  EXPECT_EQ(point->Advise(&client, &cookie), S_OK);
  return cookie;
}

void Disconnect(IUnknown* progress, DWORD cookie) {
  auto container = InterfacePtr<IConnectionPointContainer>::ConstructQuery(progress);
  InterfacePtr<IConnectionPoint> point;
  // ASSERT_EQ leaves only this helper, not the calling test; it keeps Unadvise from being called
  // on a null point.
  ASSERT_EQ(container->FindConnectionPoint(IID_IRepairProgressEvents, point.Reset()), S_OK);
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

// The texts of a VT_ARRAY | VT_BSTR VARIANT.
std::vector<std::u16string> Texts(const VARIANT& value) {
  EXPECT_EQ(value.vt, VT_ARRAY | VT_BSTR);
  std::vector<std::u16string> texts;
  // The EXPECT above records a mismatch but carries on, and ASSERT cannot be used in a function
  // that returns a value; this check keeps `parray` from being read as an array it is not.
  if (value.vt != (VT_ARRAY | VT_BSTR)) return texts;
  // Stays -1 if the bound cannot be read, so the loop then runs zero times. Elements are taken to
  // start at index 0; dimensions are numbered from 1.
  LONG upper = -1;
  SafeArrayGetUBound(value.parray, 1, &upper);
  for (LONG i = 0; i <= upper; ++i) {
    BSTR text = nullptr;
    SafeArrayGetElement(value.parray, &i, &text);
    // Built with the BSTR's own length, so a text with an embedded NUL is compared whole.
    texts.emplace_back(text, SysStringLen(text));
    // SafeArrayGetElement hands out a copy of the string, which the caller must free; the array
    // keeps its own.
    SysFreeString(text);
  }
  return texts;
}

// The IDs of a VT_ARRAY | VT_I4 VARIANT.
std::vector<LONG> Ids(const VARIANT& value) {
  EXPECT_EQ(value.vt, VT_ARRAY | VT_I4);
  std::vector<LONG> ids;
  // Same guard as in Texts: a value of another type gives an empty list beside the recorded
  // failure.
  if (value.vt != (VT_ARRAY | VT_I4)) return ids;
  LONG upper = -1;
  SafeArrayGetUBound(value.parray, 1, &upper);
  for (LONG i = 0; i <= upper; ++i) {
    LONG id = 0;
    SafeArrayGetElement(value.parray, &i, &id);
    ids.push_back(id);
  }
  return ids;
}

TEST(RepairProgressTest, AnswersItsInterfacesAndOneEventPoint) {
  auto progress = Create<IRepairProgressSink>(CLSID_RepairConnectivityProgress);
  ASSERT_TRUE(progress);
  EXPECT_TRUE(InterfacePtr<RepairMessages>::ConstructQuery(progress));
  auto container = InterfacePtr<IConnectionPointContainer>::ConstructQuery(progress);
  ASSERT_TRUE(container);
  InterfacePtr<IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(IID_IRepairProgressEvents, point.Reset()), S_OK);
  EXPECT_EQ(container->FindConnectionPoint(IID_IRepairProgressSink, point.Reset()), E_NOINTERFACE);
  // The object raises these events but does not implement them, so the query must yield nothing.
  EXPECT_FALSE(InterfacePtr<IRepairProgressEvents>::ConstructQuery(progress));
}

// Each event reaches every client in advise order with the operation's argument; a client that
// throws or fails stops nothing, and every operation answers S_OK.
TEST(RepairProgressTest, EventsReachEveryClientWhateverTheOthersDo) {
  auto progress = Create<IRepairProgressSink>(CLSID_RepairConnectivityProgress);
  ASSERT_TRUE(progress);
  std::vector<std::string> journal;
  ProgressClient thrower(journal, "thrower"), failing(journal, "failing"), last(journal, "last");
  // The throwing client is advised first and the failing one second, so the lines of `last` prove
  // that neither stops the round.
  thrower.throws = true;
  failing.answer = E_FAIL;
  last.cancelAnswer = VARIANT_TRUE;
  // A braced list is evaluated from left to right, which fixes the advise order the journal is
  // compared against.
  const DWORD cookies[] = {Connect(progress.Get(), thrower), Connect(progress.Get(), failing),
                           Connect(progress.Get(), last)};

  EXPECT_EQ(progress->SetStatus(BString(u"Opening...")), S_OK);
  EXPECT_EQ(progress->SetStepCount(40), S_OK);
  EXPECT_EQ(progress->SetStepSize(4), S_OK);
  EXPECT_EQ(progress->Step(), S_OK);
  VARIANT_BOOL cancel = VARIANT_FALSE;
  EXPECT_EQ(progress->QueryCancel(&cancel), S_OK);
  EXPECT_EQ(cancel, VARIANT_TRUE);  // what the last client wrote
  // Five operations times two recording clients gives ten lines; `thrower` is missing because it
  // throws before it records.
  EXPECT_EQ(journal, (std::vector<std::string>{"failing: status Opening...", "last: status Opening...",
                                                "failing: count 40", "last: count 40", "failing: size 4",
                                                "last: size 4", "failing: step", "last: step", "failing: cancel?",
                                                "last: cancel?"}));

  for (const DWORD cookie : cookies) Disconnect(progress.Get(), cookie);
  // Back at the starting count of 1: Unadvise gave up the references taken on the clients.
  for (const ProgressClient* client : {&thrower, &failing, &last}) EXPECT_EQ(client->refs, 1);
  // Without clients the caller's value stays as the caller set it.
  for (const VARIANT_BOOL set : {VARIANT_FALSE, VARIANT_TRUE}) {
    // Both values are tried, since one alone could not tell an untouched value from one that is
    // always overwritten with the same answer.
    cancel = set;
    EXPECT_EQ(progress->QueryCancel(&cancel), S_OK);
    EXPECT_EQ(cancel, set);
  }
}

TEST(RepairProgressTest, MessagesAreHandedOutOnceInArrivalOrder) {
  TempFolder folder;
  ScopedEnv env;
  // Points temporary files at an empty folder of this test, so that the later look into that
  // folder covers the message file.
  env.Set("TMPDIR", folder.path());
  auto progress = Create<IRepairProgressSink>(CLSID_RepairConnectivityProgress);
  ASSERT_TRUE(progress);
  auto messages = InterfacePtr<RepairMessages>::ConstructQuery(progress);
  Variant out;
  EXPECT_EQ(messages->GetMessages(nullptr), E_POINTER);
  EXPECT_EQ(messages->GetMessages(&out), S_OK);
  EXPECT_EQ(out.vt, VT_EMPTY);

  // An empty text makes the file but keeps nothing.
  EXPECT_EQ(progress->AddMessage(BString(u"")), S_OK);
  // A null BSTR stands for an empty string by COM convention, so it gets the same answer as the
  // empty text above.
  EXPECT_EQ(progress->AddMessage(nullptr), S_OK);
  EXPECT_EQ(messages->GetMessages(&out), S_OK);
  EXPECT_EQ(out.vt, VT_EMPTY);

  // The length 8 counts "with", the NUL and "NUL"; without it the string would end at the NUL
  // after 4 characters. The third text has one character below U+0100 and one above, so a copy
  // narrowed to single bytes would show.
  const std::u16string texts[] = {u"Error(Pipes): Edge OID=7", std::u16string(u"with\0NUL", 8), u"\u00DCberlauf \u6C34"};
  for (const std::u16string& text : texts) {
    BSTR kept = SysAllocStringLen(text.data(), UINT(text.size()));
    EXPECT_EQ(progress->AddMessage(kept), S_OK);
    // Freed right after the call, long before the messages are read, so AddMessage must have taken
    // its own copy.
    SysFreeString(kept);
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "the message file has no name";
  out.Clear();
  EXPECT_EQ(messages->GetMessages(&out), S_OK);
  EXPECT_EQ(Texts(out), std::vector<std::u16string>(std::begin(texts), std::end(texts)));

  // Handed out once; a later message starts a new file.
  EXPECT_EQ(messages->GetMessages(&out), S_OK);
  // `out` still held the three texts before this call, so VT_EMPTY also shows that GetMessages
  // resets its output when there is nothing to hand out.
  EXPECT_EQ(out.vt, VT_EMPTY);
  EXPECT_EQ(progress->AddMessage(BString(u"again")), S_OK);
  EXPECT_EQ(messages->GetMessages(&out), S_OK);
  EXPECT_EQ(Texts(out), std::vector<std::u16string>{u"again"});
}

TEST(RepairProgressTest, AMessageFileThatCannotBeMadeKeepsNothing) {
  TempFolder folder;
  ScopedEnv env;
  // A folder that does not exist, so creating the message file fails and AddMessage reports it.
  env.Set("TMPDIR", folder.path() + "/missing");
  auto progress = Create<IRepairProgressSink>(CLSID_RepairConnectivityProgress);
  ASSERT_TRUE(progress);
  EXPECT_EQ(progress->AddMessage(BString(u"lost")), E_FAIL);
  Variant out;
  EXPECT_EQ(InterfacePtr<RepairMessages>::ConstructQuery(progress)->GetMessages(&out), S_OK);
  EXPECT_EQ(out.vt, VT_EMPTY);
  // The same object now succeeds: the failure does not stick, and TMPDIR is looked up when the
  // file is made rather than when the object is. The result below holds "kept" alone, without
  // "lost".
  env.Set("TMPDIR", folder.path());
  EXPECT_EQ(progress->AddMessage(BString(u"kept")), S_OK);
  EXPECT_EQ(InterfacePtr<RepairMessages>::ConstructQuery(progress)->GetMessages(&out), S_OK);
  EXPECT_EQ(Texts(out), std::vector<std::u16string>{u"kept"});
}

// Up to 99,999 messages are all listed; from 100,000 on the listing holds the first 99,999 and the
// notice.
TEST(RepairProgressTest, ListingStopsAfter99999Messages) {
  const struct {
    LONG added;
    size_t listed;
    bool notice;
  } cases[] = {{99999, 99999, false}, {100000, 99999, true}};
  for (const auto& c : cases) {
    auto progress = Create<IRepairProgressSink>(CLSID_RepairConnectivityProgress);
    ASSERT_TRUE(progress);
    for (LONG i = 0; i < c.added; ++i) {
      // Ends in the last digit of the zero-based index, so the text tells roughly which message it
      // is: message 99,999 has index 99998 and reads "m8", while message 100,000 would read "m9".
      const std::u16string text = u"m" + std::u16string(1, char16_t(u'0' + i % 10));
      BSTR kept = SysAllocStringLen(text.data(), UINT(text.size()));
      ASSERT_EQ(progress->AddMessage(kept), S_OK);
      SysFreeString(kept);
    }
    Variant out;
    ASSERT_EQ(InterfacePtr<RepairMessages>::ConstructQuery(progress)->GetMessages(&out), S_OK);
    const std::vector<std::u16string> texts = Texts(out);
    // The notice takes an element of its own: 100,000 messages added give 99,999 + 1 texts.
    // ASSERT, because the lines below index into the list.
    ASSERT_EQ(texts.size(), c.listed + (c.notice ? 1 : 0)) << c.added;
    EXPECT_EQ(texts[0], u"m0");
    EXPECT_EQ(texts[c.listed - 1], u"m8");  // message 99,999
    if (c.notice) {
      EXPECT_EQ(texts.back(), u"Too many warnings, listing stopped ...");
    }
  }
}

// The read-back trusts no length: a record whose header or text runs past the end of the file fails
// the whole read before anything is allocated for it, and nothing read is kept.
TEST(RepairProgressTest, MessageRecordsAreReadOnlyWithinTheFile) {
  using namespace std::string_view_literals;
  // Builds one record: a 4-byte length, lowest byte first, then the text. The length counts bytes,
  // not characters, and is not checked against `bytes`, so a case can make it lie. record(2,
  // "a\0") gives 02 00 00 00 61 00.
  const auto record = [](uint32_t length, std::string_view bytes) {
    std::string r(4, '\0');
    for (int i = 0; i < 4; ++i) r[i] = char(length >> (8 * i) & 0xFF);
    return r.append(bytes);
  };
  const struct {
    const char* name;
    std::string content;
    // The number of records asked for, which may exceed what `content` holds.
    LONG count;
    HRESULT expected;
  } cases[] = {
      {"two whole records", record(2, "a\0"sv) + record(4, "b\0c\0"sv), 2, S_OK},
      {"an empty record", record(0, ""sv), 1, S_OK},
      {"more records asked than written", record(2, "a\0"sv), 2, E_FAIL},
      {"a header cut short", record(2, "a\0"sv).append("\x02\0"sv), 2, E_FAIL},
      {"a text cut short", record(2, "a\0"sv) + record(6, "b\0"sv), 2, E_FAIL},
      {"a length far beyond the file", record(2, "a\0"sv) + record(0xFFFFFFF0u, "b\0"sv), 2, E_FAIL},
  };
  for (const auto& c : cases) {
    DeleteOnCloseFile file;
    ASSERT_TRUE(file.Open(u"RepairConnectivity"));
    ASSERT_TRUE(file.Append(c.content.data(), c.content.size()));
    // All slots start null, so a slot that is not null after a failed read must have been filled
    // by it.
    std::vector<BSTR> texts(size_t(c.count), nullptr);
    EXPECT_EQ(ReadRepairMessageRecords(file, c.count, texts.data()), c.expected) << c.name;
    for (BSTR& text : texts) {
      if (c.expected != S_OK) {
        // Each failing case begins with a whole record, so a null first slot shows that a text
        // read before the failure is not handed out either.
        EXPECT_EQ(text, nullptr) << c.name;
      }
      // Frees the texts of the successful reads; on null, as after a failure, SysFreeString does
      // nothing.
      SysFreeString(text);
    }
  }
}

TEST(RepairProgressTest, FeaturesAreListedPerClassInReportOrder) {
  auto progress = Create<IRepairProgressSink>(CLSID_RepairConnectivityProgress);
  ASSERT_TRUE(progress);
  Variant out;
  EXPECT_EQ(progress->GetFeatures(3, nullptr), E_POINTER);
  EXPECT_EQ(progress->GetFeatures(-1, &out), E_INVALIDARG);
  EXPECT_EQ(progress->AddFeature(-1, 4), E_INVALIDARG);
  EXPECT_EQ(progress->AddFeature(3, -4), E_INVALIDARG);
  // Class 3 is still empty after the refused report of object -4, so a bad ID leaves no list
  // behind. An unknown class is no error.
  EXPECT_EQ(progress->GetFeatures(3, &out), S_OK);
  EXPECT_EQ(out.vt, VT_EMPTY);

  // A model under random reports: classes 0 to 5, IDs 0 to 99 with repeats, enough to grow lists.
  std::map<LONG, std::vector<LONG>> model;
  // A fixed seed, and the standard defines this generator's output, so each run reports the same
  // sequence.
  std::mt19937 random(49);
  for (int i = 0; i < 5000; ++i) {
    const LONG classId = LONG(random() % 6), objectId = LONG(random() % 100);
    ASSERT_EQ(progress->AddFeature(classId, objectId), S_OK);
    // Repeats are kept: with 100 possible IDs and 5000 reports they are certain, and the lists
    // must match them in number and order.
    model[classId].push_back(objectId);
  }
  // Runs one past the reported classes: `% 6` gives at most 5, so class 6 checks the empty answer.
  for (LONG classId = 0; classId <= 6; ++classId) {
    out.Clear();
    ASSERT_EQ(progress->GetFeatures(classId, &out), S_OK);
    // Asks with count first, because `model[classId]` would insert an empty list for a class that
    // was not reported.
    if (model.count(classId)) {
      EXPECT_EQ(Ids(out), model[classId]) << classId;
    } else {
      EXPECT_EQ(out.vt, VT_EMPTY);
    }
  }
  out.Clear();
  // Class 2 was already read in the loop above; unlike messages, features are not used up by
  // reading.
  ASSERT_EQ(progress->GetFeatures(2, &out), S_OK);  // the list stays
  EXPECT_EQ(Ids(out), model[2]);
}

}  // namespace repair_progress_test
}  // namespace network_test
