// XmlPropertySet: one metadata document, read and written by element path. Created by class ID
// (CLSID_XmlPropertySet, object map) or by MakeCopy; the dictionary makes one per stored document
// (GDB_UserMetadata), the synchronisers and XmlPropertySetEdit write through IMetadataElements, and
// callers that expect named values use IPropertyCollection. The document lives in a DOM document of
// platform/xmldom, a new one for each load or new document; the object owns it. One thread.
//
// Paths: a path given to SetElement, SetElementAttribute, DeleteElements and DeleteWithAttribute is
// always relative to the root element (rootName + "/" + path); the reading operations,
// CountElements, GetAttributeValues and GetNodeXml take a path beginning with "/" as absolute.
// Index predicates count from 0. Without a document every path operation answers E_FAIL.
//
// Whatever the object saves loads again, and a refused load or write changes nothing: a load or a
// new document is built aside and replaces the document only once it succeeded (before the first,
// there is none). Parse errors answer 0x80041901 with their line and place; these refusals answer
// with error information naming their bound: a path of more than kMaxDomPatternBytes bytes, nested
// deeper than kMaxDomPatternNesting or creating more than kMaxDomDepth levels (E_INVALIDARG), a
// path whose evaluation takes more than kDomSelectionBudget operations (E_ABORT), a value, name or
// attribute the document cannot hold (E_INVALIDARG, xmldom.h), removing the root element
// (E_INVALIDARG). Other failures raise no error information.
#pragma once

#include <string>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/metadata.h"
#include "interfaces/properties.h"
#include "ole/stream.h"
#include "wendle/duplicable.h"
#include "xmldom/xmldom.h"

class XmlPropertySet final
    : public ComObject<IPersistStreamInit, Via<IPersist, IPersistStreamInit>, IPropertyCollection,
                       IMetadataElementsEx, Via<IMetadataElements, IMetadataElementsEx>, IDuplicable> {
 public:
  explicit XmlPropertySet(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  const OLECHAR* ErrorSource() const noexcept override { return u"\"vorn.XmlPropertySet\""; }
  const OLECHAR* HelpFile() const noexcept override { return u"\"Ostrilo.hlp\""; }

  // IPersistStreamInit. Load: E_POINTER; 0x80041901 with error information for a parse error
  // (the document unchanged); S_OK. Save: E_FAIL without a document; E_POINTER; empties the stream,
  // then writes the document (UTF-8). InitNew: a new metadata document with its stamps.
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT IsDirty() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;
  HRESULT InitNew() override;

  // IPropertyCollection: a name is an element path, a value the list GetValue reads there.
  HRESULT PropertyCount(LONG* count) override;
  HRESULT GetProperty(BSTR name, VARIANT* value) override;
  HRESULT GetProperties(VARIANT names, VARIANT* values) override;
  HRESULT GetAllProperties(VARIANT* names, VARIANT* values) override;
  HRESULT SetProperty(BSTR name, VARIANT value) override;
  HRESULT SetProperties(VARIANT names, VARIANT values) override;
  HRESULT PropertiesEqual(IPropertyCollection* other, VARIANT_BOOL* equal) override;
  HRESULT RemoveProperty(BSTR name) override;
  HRESULT PropertiesEqualNoCase(IPropertyCollection* other, VARIANT_BOOL* equal) override;

  // IMetadataElements.
  HRESULT CountElements(BSTR path, LONG* count) override;
  HRESULT FindByAttribute(BSTR attributeName, BSTR attributeValue, VARIANT_BOOL namesOnly, VARIANT* paths,
                          VARIANT* values) override;
  HRESULT SetElement(BSTR path, VARIANT value, LONG kind, LONG mode, VARIANT_BOOL synchronizerWrite) override;
  HRESULT DeleteElements(BSTR path) override;
  HRESULT DeleteByAttribute(BSTR attributeName, BSTR attributeValue, VARIANT_BOOL deleteParent) override;
  HRESULT GetElementText(BSTR path, BSTR* text) override;
  HRESULT WriteToFile(BSTR stylesheetPath, BSTR header, VARIANT_BOOL toAnsi, BSTR* filePath) override;
  HRESULT WasCreatedNew(VARIANT_BOOL* isNew) override;
  HRESULT SetElementAttribute(BSTR path, BSTR attributeName, VARIANT value, LONG mode) override;
  HRESULT ExportPictures(BSTR fileTemplate, VARIANT* fileList) override;
  HRESULT StampNewDocument() override;

  // IMetadataElementsEx.
  HRESULT CreateDocument(BSTR rootName) override;
  HRESULT GetNodeXml(BSTR path, BSTR* xml) override;
  HRESULT LoadFromText(BSTR text) override;
  HRESULT DeleteWithAttribute(BSTR path, BSTR attributeName, BSTR attributeValue, VARIANT_BOOL deleteParent) override;
  HRESULT GetAttributeValues(BSTR path, BSTR attributeName, VARIANT* values) override;
  HRESULT SetSyncMarking(VARIANT_BOOL marking) override;
  HRESULT GetSyncMarking(VARIANT_BOOL* marking) override;

  // IDuplicable: Duplicate is MakeCopy (an independent copy; E_FAIL without a document); CopyFrom
  // and ContentEquals E_NOTIMPL; SameInstance by COM identity.
  HRESULT Duplicate(IUnknown** copy) override;
  HRESULT CopyFrom(IUnknown* other) override;
  HRESULT ContentEquals(IUnknown* other, VARIANT_BOOL* equal) override;
  HRESULT SameInstance(IUnknown* other, VARIANT_BOOL* same) override;

 private:
  // The expression of a path: rootName + "/" + path, or the path itself when `absoluteAllowed`
  // and it begins with "/".
  std::u16string Expression(BSTR path, bool absoluteAllowed) const;
  // Selects `expression` from the document node (SelectFrom).
  HRESULT Select(const std::u16string& expression, InterfacePtr<IXMLDOMNodeList>* list, LONG* count) const;
  // Selects `pattern` from `from`: S_OK with the list and its length; E_FAIL without a node or for a
  // pattern that does not parse; a bound's refusal, reported (IsSelectionBound); a failure code.
  static HRESULT SelectFrom(IXMLDOMNode* from, const std::u16string& pattern, InterfacePtr<IXMLDOMNodeList>* list,
                            LONG* count);
  // Makes the elements `path` (from the document node) names and does not select, step by step
  // without recursion: at each step, under every element the leading steps reach, the step's element
  // when it selects none there, and with `alwaysAdd` at the last step always (its text the new
  // marker). E_INVALIDARG (reported) for more than kMaxDomDepth steps or a step naming no element;
  // a failure takes away what the call made.
  HRESULT CreatePath(std::u16string_view path, bool alwaysAdd);
  // One step of CreatePath under `parent`: the element made goes to *made, the elements the next
  // step starts from to *next (null at the last step).
  HRESULT CreateStep(IXMLDOMNode* parent, std::u16string_view step, bool addAlways,
                     std::vector<InterfacePtr<IXMLDOMNode>>* next, std::vector<InterfacePtr<IXMLDOMNode>>* made);
  // The nodes a write by path reaches (SetElement's and SetElementAttribute's steps 2-4), in *list
  // with *count of them: those `path` selects; when it selects none, or always in mode 3, the path is
  // created and its new nodes selected instead, their marker text cleared and, with `markNew`, each
  // marked "Sync". S_FALSE (nothing to write) in mode 1 when nodes exist and in mode 2 when none do;
  // E_FAIL when the new nodes cannot be found; the failure of a step.
  HRESULT SelectForWrite(BSTR path, LONG mode, bool markNew, InterfacePtr<IXMLDOMNodeList>* list, LONG* count);
  HRESULT RemoveMatches(const std::u16string& expression, bool removeParent);
  // The whole-document attribute expression ("//*[@name = value]"), or after `prefix` for
  // DeleteWithAttribute. E_INVALIDARG for a name that is no XML name.
  HRESULT AttributeExpression(std::u16string prefix, BSTR name, BSTR value, std::u16string* expression) const;
  HRESULT WriteNode(IXMLDOMNode* node, const VARIANT& value, LONG kind);
  // Makes `fresh` (loaded or built) the document, rooted at `rootName`. E_NOINTERFACE (nothing
  // changed) when it lacks an interface.
  HRESULT Install(const InterfacePtr<IXMLDOMDocument>& fresh, std::u16string rootName);
  HRESULT ReportParseError(IXMLDOMDocument* document) const;
  // Builds a new document (declaration, optional comment naming the document type, the root with
  // the user's language) and installs it. The creation's failure (E_INVALIDARG for a root name that
  // is no XML name), the document unchanged.
  HRESULT NewDocument(const std::u16string& rootName, bool withDeclarationComment);

  // Reading (17.105).
  HRESULT ReadValues(const std::u16string& expression, bool extractFiles, VARIANT* value);
  HRESULT EnumerateElements(const std::u16string& expression, bool namesOnly, bool skipElementChildren,
                            VARIANT* paths, VARIANT* values);
  HRESULT ElementPathOf(IXMLDOMNode* node, std::u16string* path) const;

  InterfacePtr<IXMLDOMDocument> document_;
  InterfacePtr<IStream> loadStream_;
  InterfacePtr<IPersistStreamInit> documentPersist_;
  InterfacePtr<IXMLDOMNode> documentNode_;
  std::u16string rootName_;
  bool isNew_ = false;
  bool syncMarking_ = false;
};

// True for the refusals of a selection's bounds (SelectFrom), which reading operations answer
// rather than "nothing found".
bool IsSelectionBound(HRESULT hr);

// The stamp texts of a local time: "YYYYMMDD" (20040301) and "HHMMSS00" (09050700).
std::u16string MetadataDateText(const SYSTEMTIME& time);
std::u16string MetadataTimeText(const SYSTEMTIME& time);
