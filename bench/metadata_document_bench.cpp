// Synchronizer writes into a metadata document through XmlPropertySet::SetElement, against the same
// elements made with libxml2's tree calls, both measured in each iteration of one run. Counters: the
// milliseconds of each side and `ratio`, SetElement's time over the tree calls' (target: at most 8).
//
// The work: 1,000 writes into a new document, five children (attrlabl, attrdef, attrdefs, attrtype,
// attrwidth) under each of 200 "eainfo/detailed[0]/attr[k]", each a synchronizer write that makes
// its element with the "Sync" mark. The baseline finds each parent from the root by walking
// children by name and position, making the missing ones, then adds the element with its text and
// "Sync" attribute. Both documents serialise alike (checked once before timing).
#include <benchmark/benchmark.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "interfaces/metadata.h"
#include "ole/bstr.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAttributes = 200;
constexpr const char* kChildren[] = {"attrlabl", "attrdef", "attrdefs", "attrtype", "attrwidth"};

template <class Work>
double Timed(Work&& work) {
  const Clock::time_point start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string ValueText(int k, int child) { return "v" + std::to_string(k) + "_" + std::to_string(child); }

// The library: SetElement of every path, synchroniser writes; the root element's XML afterwards.
std::string WriteWithSetElement() {
  InterfacePtr<IMetadataElementsEx> document;
  document.CreateInstance(CLSID_XmlPropertySet, nullptr, CLSCTX_INPROC_SERVER);
  if (!document || FAILED(document->LoadFromText(BString(u"<metadata/>")))) return "failed";
  for (int k = 0; k < kAttributes; ++k) {
    for (int child = 0; child < 5; ++child) {
      const std::string path = "eainfo/detailed[0]/attr[" + std::to_string(k) + "]/" + kChildren[child];
      Variant value(std::u16string_view(Utf8ToUtf16(ValueText(k, child))));
      if (FAILED(document->SetElement(BString(Utf8ToUtf16(path).c_str()), value, 0, 0, VARIANT_TRUE))) return "failed";
    }
  }
  BSTR xml = nullptr;
  document->GetNodeXml(BString(u"/"), &xml);
  std::string text = Utf16ToUtf8(std::u16string_view(xml ? xml : u"", SysStringLen(xml)));
  SysFreeString(xml);
  return text;
}

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// The `index`th child element of `parent` named `name` (from 0), made at the end when missing.
xmlNodePtr ChildAt(xmlDocPtr doc, xmlNodePtr parent, const char* name, int index) {
  int seen = 0;
  for (xmlNodePtr child = parent->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && xmlStrcmp(child->name, X(name)) == 0 && seen++ == index) return child;
  xmlNodePtr made = xmlNewDocNode(doc, nullptr, X(name), nullptr);
  xmlAddChild(parent, made);
  return made;
}

// The baseline: the same elements with libxml2's tree calls; the root element's XML afterwards.
std::string WriteWithTreeCalls() {
  xmlDocPtr doc = xmlNewDoc(X("1.0"));
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("metadata"), nullptr);
  xmlDocSetRootElement(doc, root);
  for (int k = 0; k < kAttributes; ++k) {
    for (int child = 0; child < 5; ++child) {
      xmlNodePtr attr = ChildAt(doc, ChildAt(doc, ChildAt(doc, root, "eainfo", 0), "detailed", 0), "attr", k);
      xmlNodePtr element = xmlNewDocNode(doc, nullptr, X(kChildren[child]), nullptr);
      xmlAddChild(attr, element);
      xmlSetProp(element, X("Sync"), X("TRUE"));
      xmlAddChild(element, xmlNewDocText(doc, X(ValueText(k, child).c_str())));
    }
  }
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL);
  xmlSaveTree(save, root);
  xmlSaveClose(save);
  std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)), size_t(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  xmlFreeDoc(doc);
  return text;
}

void SynchronizerWritesVsTreeCalls(benchmark::State& state) {
  const std::string library = WriteWithSetElement(), baseline = WriteWithTreeCalls();
  if (library != baseline) {
    state.SkipWithError("the two documents differ");
    return;
  }
  double librarySeconds = 0, baselineSeconds = 0;
  for (auto _ : state) {
    librarySeconds += Timed([] { benchmark::DoNotOptimize(WriteWithSetElement()); });
    baselineSeconds += Timed([] { benchmark::DoNotOptimize(WriteWithTreeCalls()); });
  }
  const double n = double(state.iterations());
  state.counters["setelement_ms"] = librarySeconds / n * 1e3;
  state.counters["libxml2_ms"] = baselineSeconds / n * 1e3;
  state.counters["ratio"] = librarySeconds / baselineSeconds;
}

}  // namespace

BENCHMARK(SynchronizerWritesVsTreeCalls)->Unit(benchmark::kMillisecond);
