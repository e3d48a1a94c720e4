/*
 * Takes a dotted table name apart at its first and last dot, keeps the parts as separate heap
 * texts and joins them again into one qualified text. Parse does the splitting and ends in
 * Compose, so the parts and the joined text change together. QualifyWithUser fills a missing owner
 * from the connection's user, has the workspace's parser build the full name and feeds that answer
 * back through Parse.
 */
#include "schema/qualified_table_name.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/interface_ptr.h"
#include "interfaces/provider.h"
#include "wendle/hand_out.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

// A new NUL-terminated heap copy of `text`.
std::unique_ptr<OLECHAR[]> CopyText(std::u16string_view text) {
  std::unique_ptr<OLECHAR[]> copy(new OLECHAR[text.size() + 1]);
  std::copy(text.begin(), text.end(), copy.get());
  copy[text.size()] = u'\0';
  return copy;
}

// A part as a view; an absent part is the empty text.
std::u16string_view PartView(const OLECHAR* part) { return part ? std::u16string_view(part) : std::u16string_view(); }

// A part handed to the provider: an absent part is the empty text.
BString PartText(const OLECHAR* part) { return BString(part ? part : u""); }

}  // namespace

QualifiedTableName::QualifiedTableName(const OLECHAR* name) { Parse(name); }

QualifiedTableName::QualifiedTableName(const String& name) { Parse(name.c_str()); }

QualifiedTableName::~QualifiedTableName() = default;

QualifiedTableName& QualifiedTableName::operator=(const OLECHAR* name) {
  Parse(name);
  return *this;
}

void QualifiedTableName::Clear() noexcept {
  database_.reset();
  owner_.reset();
  table_.reset();
  qualifiedName_.reset();
}

// `name` must not be one of this object's own texts, such as Table(): Clear frees them before the
// text is read.
void QualifiedTableName::Parse(const OLECHAR* name) {
  Clear();
  if (!name) return;
  const std::u16string_view text(name);
  const size_t first = text.find(u'.');
  const size_t last = text.rfind(u'.');
  if (first == std::u16string_view::npos) {
    table_ = CopyText(text);
  } else if (first == last) {
    owner_ = CopyText(text.substr(0, first));
    table_ = CopyText(text.substr(first + 1));
  } else {
    // For "a.b.c.d" first is 1 and last is 5, so the owner is the 5 - 1 - 1 = 3 characters "b.c".
    // "db..roads" gives an owner that is empty but not null, which still counts as present.
    database_ = CopyText(text.substr(0, first));
    owner_ = CopyText(text.substr(first + 1, last - first - 1));
    table_ = CopyText(text.substr(last + 1));
  }
  Compose();
}

// The highest part present picks the form, and an absent lower part prints as empty text so that
// its dot stays: database "db" and table "roads" without an owner give "db..roads".
void QualifiedTableName::Compose() {
  qualifiedName_.reset();
  String name;
  if (database_)
    name.Format(u"%s.%s.%s", database_.get(), PartView(owner_.get()), PartView(table_.get()));
  else if (owner_)
    name.Format(u"%s.%s", owner_.get(), PartView(table_.get()));
  else if (table_)
    name = table_.get();
  else
    return;
  qualifiedName_ = CopyText(name.View());
}

HRESULT QualifiedTableName::ConnectionUser(IWorkspace* workspace, String* user) {
  InterfacePtr<IPropertyCollection> properties;
  HRESULT hr = workspace->ConnectionProperties(properties.Reset());
  if (FAILED(hr)) return hr;
  if (!properties) return E_FAIL;
  Variant value;
  if (FAILED(hr = properties->GetProperty(BString(u"USER"), &value))) return hr;
  Variant text;
  if (FAILED(hr = VariantChangeType(&text, &value, 0, VT_BSTR))) return hr;
  *user = TextOf(text.bstrVal);
  return S_OK;
}

HRESULT QualifiedTableName::QualifyWithUser(IWorkspace* workspace) {
  if (!workspace) return E_POINTER;
  try {
    String user;
    // Noted before the owner is filled in below, because the choice between S_OK and S_FALSE
    // depends on the original state.
    const bool hadOwner = owner_ != nullptr;
    // A failed look-up counts as no user, which is an error just when the name already has an
    // owner.
    if (FAILED(ConnectionUser(workspace, &user))) user.Empty();
    if (user.IsEmpty()) return hadOwner ? ReportError(kPropertyNotFound, &IID_IPropertyCollection, u"USER") : S_OK;
    if (!hadOwner) owner_ = CopyText(user.View());

    InterfacePtr<ISqlNameParser> parser;
    if (FAILED(parser.QueryFrom(workspace)) || !parser) return E_FAIL;
    BString qualified;
    const HRESULT hr = parser->BuildQualifiedName(PartText(database_.get()), PartText(owner_.get()),
                                                  PartText(table_.get()), &qualified);
    if (FAILED(hr)) return hr;
    Parse(qualified);
    return hadOwner ? S_OK : S_FALSE;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
