// The domain cache of a geodatabase loaded, against plain SQLite reading and decoding the same
// rows, both measured in each iteration of one run.
//
//   Library:  WorkspaceDomainStore::LoadDomainCache on a new store: the three joins of GDB_Domains
//             with the kind tables through the provider's query definitions, one domain object made
//             by class ID per row (the library's CodedValueDomain, which compares each value added
//             with those before it), its properties set, its CodedValues blob decoded into codes,
//             and the domain cached.
//   Baseline: the same coded-value join prepared once on a plain connection that, like the
//             provider's, takes no lock on each call; each row's columns read by their storage class
//             and its blob decoded (each value by the blob's type, each name from UTF-8 into a
//             UTF-16 string) into a vector of codes.
// 500 coded-value domains of 100 integer codes each are added through the workspace's domain store
// in one transaction. Counters: the milliseconds per load of each side and `ratio`, the library's
// time over the baseline's. Target: ratio at most 3.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench_size.h"
#include "plain_sqlite.h"
#include "com/interface_ptr.h"
#include "interfaces/provider.h"
#include "system/text.h"
#include "test_support/domain_doubles.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"
#include "workspace/workspace_domain_store.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Adds `domains` coded-value domains of `codes` codes each through the workspace's store, in one
// transaction: whether every step succeeded.
bool AddDomains(IWorkspace* workspace, int domains, int codes) {
  auto store = InterfacePtr<IWorkspaceDomainStore>::ConstructQuery(workspace);
  auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(workspace);
  bool added = store && transactions && transactions->StartTransaction() == S_OK;
  for (int d = 0; added && d < domains; ++d) {
    InterfacePtr<IAttributeDomain> domain;
    domain.Attach(new test_support::DomainDouble(2));
    domain->SetName(BString(Utf8ToUtf16("Domain " + std::to_string(d)).c_str()));
    domain->SetFieldType(1);
    auto set = InterfacePtr<ICodedValueSet>::ConstructQuery(domain);
    for (int c = 0; added && c < codes; ++c)
      added = set->AddCode(Variant(int32_t{c}), BString(Utf8ToUtf16("Code \u00E9 " + std::to_string(c)).c_str())) == S_OK;
    LONG id = -1;
    added = added && store->AddDomain(domain.Get(), &id) == S_FALSE;
  }
  return transactions && transactions->CommitTransaction() == S_OK && added;
}

// A decoded code of the baseline.
struct PlainCode {
  int32_t value;
  std::u16string name;
};

// The codes of one blob of 32-bit integer values; false for a blob that is not whole.
bool DecodePlain(const uint8_t* at, size_t size, std::vector<PlainCode>* codes) {
  const uint8_t* end = at + size;
  if (size < 6) return false;
  int32_t count = 0;
  std::memcpy(&count, at, 4);
  at += 6;
  for (int32_t i = 0; i < count; ++i) {
    if (end - at < 4) return false;
    PlainCode code;
    std::memcpy(&code.value, at, 4);
    at += 4;
    const auto* nul = static_cast<const uint8_t*>(std::memchr(at, 0, size_t(end - at)));
    if (!nul || !Utf8ToUtf16Strict(std::string_view(reinterpret_cast<const char*>(at), size_t(nul - at)), &code.name))
      return false;
    at = nul + 1;
    codes->push_back(std::move(code));
  }
  return true;
}

// The codes the plain side read: the domains stepped through `select`, their blobs decoded.
[[gnu::noinline]] size_t PlainLoad(sqlite3_stmt* select) {
  size_t codes = 0, units = 0;
  double sum = 0;
  while (sqlite3_step(select) == SQLITE_ROW) {
    ReadColumns(select, 7, sum, units);
    std::vector<PlainCode> decoded;
    const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(select, 7));
    if (DecodePlain(blob, size_t(sqlite3_column_bytes(select, 7)), &decoded)) codes += decoded.size();
    benchmark::DoNotOptimize(decoded.data());
  }
  sqlite3_reset(select);
  return codes;
}

// The codes the library's load cached.
[[gnu::noinline]] size_t LibraryLoad(IWorkspace* workspace) {
  WorkspaceDomainStore store;
  if (FAILED(store.LoadDomainCache(workspace))) return 0;
  size_t codes = 0;
  InterfacePtr<IDomainEnumerator> domains;
  store.EnumDomains(workspace, domains.Reset());
  InterfacePtr<IAttributeDomain> domain;
  while (domains && domains->Next(domain.Reset()) == S_OK) {
    LONG count = 0;
    InterfacePtr<ICodedValueSet>::ConstructQuery(domain)->CodeCount(&count);
    codes += size_t(count);
  }
  return codes;
}

void LoadDomainCache(benchmark::State& state) {
  const int domainCount = BenchSize(500), codeCount = 100;
  test_support::ScratchGeodatabase geodatabase("domains.geodatabase");
  if (!geodatabase.workspace || !AddDomains(geodatabase.workspace.Get(), domainCount, codeCount)) {
    state.SkipWithError("adding the domains failed");
    return;
  }
  sqlite3* db = OpenPlain(geodatabase.file);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT K.DomainID, D.Owner, D.Description, D.DomainName, D.FieldType, D.MergePolicy, "
                     "D.SplitPolicy, K.CodedValues FROM GDB_Domains D, GDB_CodedDomains K WHERE D.ID = K.DomainID",
                     -1, &select, nullptr);
  const size_t every = size_t(domainCount) * codeCount;
  double library = 0, plain = 0;
  bool same = true;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    const size_t libraryCodes = LibraryLoad(geodatabase.workspace.Get());
    library += MillisecondsSince(start);
    start = Clock::now();
    const size_t plainCodes = PlainLoad(select);
    plain += MillisecondsSince(start);
    same = same && libraryCodes == every && plainCodes == every;
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  if (!same) state.SkipWithError("a side did not read every code");
  const double loads = double(state.iterations());
  state.counters["library_ms_per_load"] = library / loads;
  state.counters["baseline_ms_per_load"] = plain / loads;
  state.counters["ratio"] = library / plain;
}
BENCHMARK(LoadDomainCache)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
