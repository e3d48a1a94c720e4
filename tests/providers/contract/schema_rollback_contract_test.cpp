// Every public call that changes a schema, made inside a transaction the caller then aborts or
// commits, on each provider. Afterwards the workspace and every object it handed out before the
// transaction answer what the same objects opened in a fresh workspace on the database answer:
// one description of everything an object answers (Describe), taken of the held objects and of
// their twins, must be equal, before and after a row written through each held class.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "geometry/parts.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/domains.h"
#include "interfaces/enumerators.h"
#include "interfaces/names.h"
#include "interfaces/network.h"
#include "interfaces/provider.h"
#include "interfaces/relationships.h"
#include "interfaces/rows.h"
#include "interfaces/rules.h"
#include "interfaces/topology.h"
#include "interfaces/workspace_services.h"
#include "system/text.h"
#include "test_support/domain_doubles.h"
#include "test_support/dataset_mapping.h"
#include "test_support/extension_doubles.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"
#include "wendle/data_transfer.h"
#include "wendle/duplicable.h"
#include "wendle/uid.h"

namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::IndexLines;
using sqlite_test::IndexOn;
using sqlite_test::Insert;
using sqlite_test::MakeFields;
using sqlite_test::NewField;
using sqlite_test::PendingError;
using sqlite_test::Point;
using sqlite_test::Take;
using test_support::ProviderTest;

// What a caller holds, opened through the workspace before the transaction: the feature dataset
// City (EPSG:3857) with the point class Wells (WELL_ID, DEPTH; rows W-1, W-2, W-3), the root point
// class Parks (NAME, KIND; one row; subtypes 1 Lawn and 2 Wood on KIND, Wood's KIND in Ranks; the
// class extension Warden with the property Colour Green), the table Owners (NAME, WELL_KEY, RANK;
// Ann of W-1), the keyed relationship class WellOwners from Wells' WELL_ID to Owners' WELL_KEY, the
// attributed relationship class WellShares from Wells' WELL_ID to Owners' OBJECTID (WELL_REF,
// OWNER_REF and the attribute SHARE; W-1 and Ann share 0.5), and Notes (OBJECTID, NOTE; one row), a
// table made by plain SQL that the dictionary does not know.
struct Held {
  // Members are destroyed in reverse order, so this pointer is the last to go when a Held ends. In
  // held_ it is the same workspace as the fixture's workspace_, and the transactions are started
  // on that one. In the result of Twins it is the reopened workspace, which this member keeps
  // alive while its twins are described.
  InterfacePtr<IWorkspace> workspace;
  // Null in a set of twins when the name opened nothing. DescribeDataset then writes "dataset
  // missing", the same line a held dataset that answers deleted gets, so a deletion seen by both
  // sides compares equal.
  InterfacePtr<IFeatureDataset> city;
  // Held through the table interface even where the class has shapes. The calls and the
  // descriptions query for whatever other interface they need, so one loop can treat the four
  // alike.
  InterfacePtr<IRowTable> wells, parks, owners, notes;
  // Kept as plain IUnknown, the type OpenRelationshipClass hands out here.
  // DescribeRelationshipClass queries for IRowTable as well, which is how the fields and
  // relationships of WellShares come into its description.
  InterfacePtr<IUnknown> wellOwners, wellShares;
};

// The fields whose subtype defaults and domains are described (those of Parks' subtypes).
const char16_t* const kSubtypedFieldNames[] = {u"NAME", u"KIND"};

// The names a row's call may make; each is described as the workspace opens it (or does not).
const char16_t* const kMadeNames[] = {u"Lakes",  u"Depots",     u"Harbour", u"ParkOwners",
                                      u"Ledger", u"ParkShares", u"Claims"};

// The class extension of Parks, and the workspace extension a row registers.
constexpr CLSID kWardenClass = MakeGuid("6e2f4a18-93b7-4c5d-8e01-b2c3d4e5f607");
constexpr CLSID kKeeperClass = MakeGuid("3d7a1c95-e24b-4f86-9a07-c1d2e3f40516");

// The topologies and geometric networks of City a row makes or changes; each is described as City
// opens it by name (or does not).
const char16_t* const kTopologyNames[] = {u"Grid", u"Mesh"};
// One name is enough because no row renames a network. kTopologyNames has two because one row
// renames Grid to Mesh, and both the lost and the gained name have to be looked up. A row that
// makes a network or topology under another name needs it added here, or it is described by index
// and listing alone.
const char16_t* const kNetworkNames[] = {u"Pipes"};

// City, the shape field of Parks and every dataset that MakeDataset makes take this reference, so
// the row that moves Parks into City moves it between equal references.
InterfacePtr<ISpatialReference> CityReference() { return sqlite_test::SpatialReferenceOf(u"EPSG:3857", 100); }
// Differs from CityReference in its definition, which ReferenceText prints. A held object that
// kept the old reference after a committed change, or the new one after an abort, therefore
// differs from its twin.
InterfacePtr<ISpatialReference> OtherReference() { return sqlite_test::SpatialReferenceOf(u"EPSG:4326", 1000); }

// The order OBJECTID, text, number, SHAPE is relied on by the rows SetUp inserts into Wells, which
// list their values by position. The text field holds 10 characters. SHAPE names no spatial
// reference here; Parks, which needs its own, builds its field list separately.
InterfacePtr<IFieldListEdit> PointFields(const char16_t* text, const char16_t* number) {
  return As<IFieldListEdit>(MakeFields({{u"OBJECTID", kFieldTypeOID},
                                        {text, kFieldTypeString, 10},
                                        {number, kFieldTypeDouble},
                                        {.name = u"SHAPE", .type = kFieldTypeGeometry}}));
}

// ---- Describe: everything an object answers, as text ----

std::string Text(BSTR text) { return Utf16ToUtf8(Take(text)); }
// A name without the database and owner parts a provider qualifies it with.
std::string Bare(const std::string& name) { return name.substr(name.rfind('.') + 1); }
// Prints a result as an exclamation mark and eight hex digits, so E_FAIL becomes "!80004005".
// Failures go into the description instead of ending it, so a held object and its twin must fail
// with the same code to compare equal. The text takes 10 of the 16 characters, its end included.
std::string Code(HRESULT hr) {
  char text[16];
  snprintf(text, sizeof text, "!%08x", unsigned(hr));
  return text;
}
std::string ValueText(const VARIANT& value) {
  Variant text;
  // Tested before the conversion so that a missing value is marked apart from an empty string,
  // which prints as nothing. Empty and null are not told apart from each other.
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return "-";
  if (VariantChangeType(&text, &value, 0, VT_BSTR) != S_OK) return "?";
  // A BSTR may be null and still mean an empty string, while a u16string must not be built from a
  // null pointer, hence the fallback.
  return Utf16ToUtf8(std::u16string(text.bstrVal ? text.bstrVal : u""));
}
// Answers "-" for an object that is no dataset. Callers also pass null, for example for the
// topology of a class that belongs to none, and rely on the query giving an empty pointer for it.
std::string NameOf(IUnknown* object) {
  BSTR name = nullptr;
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(object);
  if (!dataset) return "-";
  const HRESULT hr = dataset->Name(&name);
  // Bare cuts everything up to the last dot, so "db.owner.Wells" becomes "Wells". Without a dot,
  // rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name. A failure shows as its
  // code, so it is not mistaken for a dataset without a name.
  return hr == S_OK ? Bare(Text(name)) : Code(hr);
}
// Null counts as deleted, while an object that lacks the interface or fails the call counts as
// existing. The first half makes a twin that could not be opened and a held object that knows it
// is deleted give the same "missing" line.
bool IsDeleted(IUnknown* object) {
  VARIANT_BOOL deleted = VARIANT_FALSE;
  auto deletable = InterfacePtr<IDeletableDataset>::ConstructQuery(object);
  return !object || (deletable && deletable->IsDeleted(&deleted) == S_OK && deleted);
}
std::string ReferenceText(ISpatialReference* reference) {
  if (!reference) return "none";
  BSTR definition = nullptr;
  double tolerance = 0;
  reference->Definition(&definition);
  reference->XYTolerance(&tolerance);
  return Text(definition) + "/" + std::to_string(tolerance);
}
// No domain gives "-". A range domain adds its bounds, so the Ranks of SetUp reads "Ranks[0..10]"
// and, once the AlterDomain row is committed, "Ranks[0..99]". Any other kind of domain is
// described by its name alone.
std::string DomainText(IAttributeDomain* domain) {
  if (!domain) return "-";
  BSTR name = nullptr;
  domain->Name(&name);
  std::string text = Text(name);
  if (auto range = InterfacePtr<IRangeDomain>::ConstructQuery(domain)) {
    Variant low, high;
    range->MinValue(&low);
    range->MaxValue(&high);
    text += "[" + ValueText(low) + ".." + ValueText(high) + "]";
  }
  return text;
}

// The extra character is for the terminator. The buffer starts zeroed, so a conversion that writes
// nothing leaves an empty text and not stray characters.
std::string GuidText(const GUID& guid) {
  char16_t text[kGuidTextLength + 1] = {};
  StringFromGUID2(guid, text, kGuidTextLength + 1);
  return Utf16ToUtf8(text);
}
// The null test comes first because a class without an extension hands out no UID. "-" stands for
// that case and for a UID that fails to answer.
std::string UidText(IUID* uid) {
  GUID guid{};
  return uid && uid->Guid(&guid) == S_OK ? GuidText(guid) : "-";
}
// A rule's type, and an attribute rule's subtype, field and domain.
std::string RuleText(IValidationRule* rule) {
  LONG type = 0;
  rule->RuleType(&type);
  std::string text = "type " + std::to_string(type);
  // The attribute part is added only where the rule supports the interface; any other rule shows
  // its type alone. The rule of the AddRule row on Parks ends in "/1/KIND/Old": subtype, field,
  // domain.
  if (auto attribute = InterfacePtr<IAttributeRule>::ConstructQuery(rule)) {
    BSTR field = nullptr, domain = nullptr;
    LONG subtype = 0;
    attribute->FieldName(&field);
    attribute->DomainName(&domain);
    attribute->SubtypeCode(&subtype);
    text += "/" + std::to_string(subtype) + "/" + Text(field) + "/" + Text(domain);
  }
  return text;
}

// The fields of a class or of a relationship class's table.
template <class Table>
void DescribeFields(Table* table, std::vector<std::string>& lines) {
  InterfacePtr<IFieldList> fields;
  LONG count = 0;
  // A class that cannot list its fields adds a single line with the code, and the description goes
  // on with its other parts. Success with a null list is treated the same way and shows the code
  // of success.
  if (HRESULT hr = table->Fields(fields.Reset()); hr != S_OK || !fields) {
    lines.push_back("  fields " + Code(hr));
    return;
  }
  // The count starts at 0, so a failure here adds no field lines. Fields are listed by position
  // and not sorted: a held class that has the right fields in another order than the stored table
  // must differ from its twin.
  fields->FieldCount(&count);
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> field;
    fields->FieldAt(i, field.Reset());
    // Each answer starts empty or at zero and the calls below are not checked, so a getter that
    // fails shows as an empty text or a 0 in the line. The variables are declared inside the loop
    // so that no field inherits an answer of the one before it.
    BSTR name = nullptr, alias = nullptr, model = nullptr;
    LONG type = 0, length = 0;
    VARIANT_BOOL nullable = 0, editable = 0, required = 0;
    Variant defaultValue;
    InterfacePtr<IAttributeDomain> domain;
    field->Name(&name);
    field->AliasName(&alias);
    field->Type(&type);
    field->Length(&length);
    field->IsNullable(&nullable);
    field->IsEditable(&editable);
    field->IsRequired(&required);
    field->DefaultValue(&defaultValue);
    field->Domain(domain.Reset());
    // The model name comes through an interface of its own. A field that does not support it
    // leaves the pointer null and the text empty.
    if (auto modelName = InterfacePtr<IModelName>::ConstructQuery(field)) modelName->ModelName(&model);
    // The flags are three digits for nullable, editable and required, so 110 is a field that may
    // be null, can be edited and is not required. The double negation matters because VARIANT_TRUE
    // is -1, which would otherwise be printed as it stands.
    std::string line = "  field " + Text(name) + " type " + std::to_string(type) + " length " +
                       std::to_string(length) + " alias " + Text(alias) + " model " + Text(model) + " flags " +
                       std::to_string(!!nullable) + std::to_string(!!editable) + std::to_string(!!required) +
                       " default " + ValueText(defaultValue) + " domain " + DomainText(domain.Get());
    InterfacePtr<IGeometryDefinition> geometry;
    // The type is tested first, so that the geometry definition is asked of shape fields and no
    // others. This is where a changed spatial reference shows for a class, while the reference of
    // a dataset is described in DescribeDataset.
    if (type == kFieldTypeGeometry && field->GeometryDefinition(geometry.Reset()) == S_OK && geometry) {
      InterfacePtr<ISpatialReference> reference;
      geometry->SpatialReference(reference.Reset());
      line += " reference " + ReferenceText(reference.Get());
    }
    lines.push_back(line);
  }
}

// Adds lines only for the interfaces the object supports. A held class that lost or gained one of
// them compared with its twin therefore differs by whole lines.
void DescribeSubtypesAndRules(IUnknown* objectClass, std::vector<std::string>& lines) {
  if (auto subtypes = InterfacePtr<IClassSubtypes>::ConstructQuery(objectClass)) {
    BSTR field = nullptr;
    LONG defaultCode = 0;
    subtypes->SubtypeFieldName(&field);
    subtypes->DefaultSubtypeCode(&defaultCode);
    std::string line = "  subtypes on " + Text(field) + " default " + std::to_string(defaultCode) + ":";
    // The codes are kept in the order they are listed and are not sorted, so the held class must
    // also list its subtypes in the order a fresh one does. For Parks as SetUp makes it these are
    // 1=Lawn and 2=Wood.
    std::vector<LONG> codeList;
    InterfacePtr<ISubtypeCodeEnumerator> codes;
    if (subtypes->Subtypes(codes.Reset()) == S_OK && codes) {
      LONG code = 0;
      BSTR name = nullptr;
      while (codes->Next(&code, &name) == S_OK) {
        // The exchange passes the string on and leaves null behind. Without it, a Next that
        // returned a code but no name would have the earlier string passed to Text a second time.
        line += " " + std::to_string(code) + "=" + Text(std::exchange(name, nullptr));
        codeList.push_back(code);
      }
    }
    lines.push_back(line);
    // Each subtype's default value and domain of each field.
    for (const LONG code : codeList)
      for (const char16_t* name : kSubtypedFieldNames) {
        // Declared inside the loop, so that a default or domain left unset by one call cannot
        // carry over from the subtype or field before it.
        Variant value;
        InterfacePtr<IAttributeDomain> domain;
        const HRESULT valueAnswer = subtypes->DefaultValue(code, BString(name), &value);
        const HRESULT domainAnswer = subtypes->Domain(code, BString(name), domain.Reset());
        // The default must answer S_OK, but for the domain any success will do: a subtype without
        // a domain may answer success and hand out null, which DomainText prints as "-". After
        // SetUp the line of subtype 2 and KIND ends in "domain Ranks[0..10]".
        lines.push_back("  subtype " + std::to_string(code) + " " + Utf16ToUtf8(name) + " default " +
                        (valueAnswer == S_OK ? ValueText(value) : Code(valueAnswer)) + " domain " +
                        (SUCCEEDED(domainAnswer) ? DomainText(domain.Get()) : Code(domainAnswer)));
      }
  }
  if (auto validation = InterfacePtr<IClassValidation>::ConstructQuery(objectClass)) {
    InterfacePtr<IEnumValidationRule> rules;
    std::vector<std::string> texts;
    if (validation->Rules(rules.Reset()) == S_OK && rules) {
      InterfacePtr<IValidationRule> rule;
      while (rules->Next(rule.Reset()) == S_OK) texts.push_back(RuleText(rule.Get()));
    }
    // Sorted, so that the order in which a class happens to list its rules does not count. Repeats
    // are kept: a rule that is stored once but listed twice still makes a difference.
    std::sort(texts.begin(), texts.end());
    std::string line = "  rules";
    for (const auto& text : texts) line += " " + text;
    lines.push_back(line);
  }
  // Some of the questions above may fail as a matter of course and leave an error object on the
  // thread. It is dropped here so that it is not reported as the reason of a later failure. The
  // other describing functions end the same way.
  SetErrorInfo(0, nullptr);
}

// Describes a class through the object it is given, never by opening it again, because what that
// object remembers is what the test is about. The lines depend on the interfaces the object
// supports, and those of a feature class, its dataset, topology and network, are skipped for a
// plain table.
void DescribeClass(IUnknown* object, std::vector<std::string>& lines) {
  auto objectClass = InterfacePtr<IObjectClassSchema>::ConstructQuery(object);
  if (!objectClass || IsDeleted(object)) {
    // The description stops at this one line, since a deleted class has nothing further to
    // compare. A null pointer, an object that is no class and a class that answers deleted all end
    // here.
    lines.push_back("class missing");
    return;
  }
  BSTR alias = nullptr, model = nullptr;
  // Starts at -1 so that a class that cannot give its ID is told from one that answers 0.
  LONG id = -1;
  const HRESULT aliasAnswer = objectClass->AliasName(&alias);
  objectClass->ObjectClassID(&id);
  if (auto modelName = InterfacePtr<IModelName>::ConstructQuery(object)) modelName->ModelName(&model);
  lines.push_back("class " + NameOf(object) + " id " + std::to_string(id) + " alias " + (aliasAnswer == S_OK ? Text(alias) : Code(aliasAnswer)) + " model " + Text(model));
  InterfacePtr<IUID> instanceClass, extensionClass;
  InterfacePtr<IPropertyCollection> extensionProperties;
  objectClass->ClassID(instanceClass.Reset());
  objectClass->ExtensionClassID(extensionClass.Reset());
  // Stays at -1 when there is no property collection at all, which sets that case apart from an
  // empty collection with its count of 0. Parks starts with the colour Green; a class without the
  // property shows "-" there.
  LONG propertyCount = -1;
  Variant colour;
  if (objectClass->ExtensionProperties(extensionProperties.Reset()) == S_OK && extensionProperties) {
    extensionProperties->PropertyCount(&propertyCount);
    extensionProperties->GetProperty(BString(u"Colour"), &colour);
  }
  // Whether an object is handed out decides between "running" and "idle", whatever the call
  // returns. The class ID stored for an extension and the extension object at work are thus
  // compared separately, and a class that changed one without the other shows it.
  InterfacePtr<IUnknown> extension;
  objectClass->Extension(extension.Reset());
  lines.push_back("  instance " + UidText(instanceClass.Get()) + " extension " + UidText(extensionClass.Get()) +
                  (extension ? " running" : " idle") + " properties " + std::to_string(propertyCount) + " colour " +
                  ValueText(colour));
  DescribeFields(objectClass.Get(), lines);
  for (const std::string& index : IndexLines(As<IRowTable>(objectClass).Get())) lines.push_back("  index " + index);
  DescribeSubtypesAndRules(object, lines);
  // A relationship class shows on both of its classes. WellOwners is listed by Wells in the origin
  // role and by Owners in the destination role, so renaming or deleting it through the
  // relationship class must reach two other held objects.
  for (const LONG role : {kRelationshipRoleOrigin, kRelationshipRoleDestination}) {
    InterfacePtr<IRelationshipClassEnumerator> classes;
    std::vector<std::string> names;
    if (objectClass->RelationshipClasses(role, classes.Reset()) == S_OK && classes) {
      InterfacePtr<IRelationshipClassAccess> relationshipClass;
      while (classes->Next(relationshipClass.Reset()) == S_OK) names.push_back(NameOf(relationshipClass.Get()));
    }
    // The order in which relationship classes are listed is not compared, only which ones there
    // are.
    std::sort(names.begin(), names.end());
    std::string line = "  role " + std::to_string(role) + ":";
    for (const auto& name : names) line += " " + name;
    lines.push_back(line);
  }
  if (auto featureClass = InterfacePtr<IGeometryClass>::ConstructQuery(object)) {
    InterfacePtr<IUnknown> dataset;
    LONG featureType = -1;
    // A class at the root may answer a success other than S_OK, or S_OK with null. Testing for
    // failure alone lets both print "-" through NameOf, while a real failure prints its code.
    const HRESULT hr = featureClass->FeatureDataset(dataset.Reset());
    featureClass->FeatureType(&featureType);
    lines.push_back("  in dataset " + (FAILED(hr) ? Code(hr) : NameOf(dataset.Get())) + " feature type " +
                    std::to_string(featureType));
    // A class in no topology shows "-" and one in no network shows -1, the values the variables
    // start with. After the AddClass row is committed, the held Wells must answer Grid here
    // although the call was made on Grid.
    InterfacePtr<IUnknown> topology;
    LONG network = -1;
    if (auto member = InterfacePtr<ITopologyMemberClass>::ConstructQuery(object)) member->Topology(topology.Reset());
    if (auto networkClass = InterfacePtr<INetworkClassInfo>::ConstructQuery(object)) networkClass->GeomNetworkID(&network);
    lines.push_back("  in topology " + NameOf(topology.Get()) + " network " + std::to_string(network));
  }
  InterfacePtr<IRowCursor> rows;
  // The rows are read through the described class itself. A held class that still goes by an old
  // list of columns gives other texts than its twin here, or the code of a search that fails.
  if (HRESULT hr = As<IRowTable>(objectClass)->Search(nullptr, VARIANT_FALSE, rows.Reset()); hr != S_OK) {
    lines.push_back("  rows " + Code(hr));
  } else {
    for (const auto& row : sqlite_test::RowTexts(rows.Get())) lines.push_back("  row " + Utf16ToUtf8(row));
  }
  if (auto locks = InterfacePtr<ISchemaLockControl>::ConstructQuery(object)) {
    // The kinds of lock held on the class (how many holders each has depends on what each
    // workspace holds open, and on PostgreSQL on the other sessions too).
    InterfacePtr<IEnumSchemaLockInfo> held;
    // A set drops repeats and is walked in ascending order, so neither the number of locks of one
    // kind nor the order in which they are listed reaches the line.
    std::set<LONG> kinds;
    if (locks->CurrentSchemaLocks(held.Reset()) == S_OK && held) {
      InterfacePtr<ISchemaLockInfo> info;
      while (held->Next(info.Reset()) == S_OK) {
        LONG type = 0;
        info->LockType(&type);
        kinds.insert(type);
      }
    }
    std::string line = "  locks";
    for (const LONG kind : kinds) line += " " + std::to_string(kind);
    lines.push_back(line);
  }
  SetErrorInfo(0, nullptr);
}

// The names of the classes of a topology or geometric network, sorted.
std::string MemberClassNames(IUnknown* dataset) {
  // Gives the names with a space before each, or the bare code if the classes cannot be listed.
  // The raw pointer is wrapped first because As is used on smart pointers here.
  InterfacePtr<IEnumDatasetClasses> classes;
  std::vector<std::string> names;
  const HRESULT hr = As<IClassContainer>(InterfacePtr<IUnknown>(dataset))->Classes(classes.Reset());
  if (hr != S_OK || !classes) return Code(hr);
  InterfacePtr<IGeometryClass> member;
  while (classes->Next(member.Reset()) == S_OK) names.push_back(NameOf(member.Get()));
  std::sort(names.begin(), names.end());
  std::string text;
  for (const auto& name : names) text += " " + name;
  return text;
}

// Each rule of `rules` as `text` gives it, sorted.
std::string RuleTexts(HRESULT listed, IRuleEnumerator* rules,
                      const std::function<std::string(IValidationRule*)>& text) {
  // `listed` is the result of the call that filled `rules`. Callers make that call in a statement
  // of its own: the order in which arguments are evaluated is not fixed, so with both in one
  // argument list rules.Get() could be read before the enumerator was there.
  if (listed != S_OK || !rules) return Code(listed);
  std::vector<std::string> texts;
  InterfacePtr<IValidationRule> rule;
  while (rules->Next(rule.Reset()) == S_OK) texts.push_back(text(rule.Get()));
  // The texts are sorted and not the rules, so two rules with the same text cannot be told apart,
  // but both are still counted.
  std::sort(texts.begin(), texts.end());
  std::string line;
  for (const auto& each : texts) line += " " + each;
  return line;
}

// A topology rule: its type, and its origin and destination classes by ID.
std::string TopologyRuleText(IValidationRule* rule) {
  // The rule that a well lies inside a zone reads "15:3>7" if Wells has the ID 3 and Zones the ID
  // 7. A part that fails to answer stays at -1, and a rule of another kind gives "?".
  auto definition = InterfacePtr<ITopologyRuleDefinition>::ConstructQuery(rule);
  LONG type = -1, origin = -1, destination = -1;
  if (!definition) return "?";
  definition->TopologyRuleType(&type);
  definition->OriginClassID(&origin);
  definition->DestinationClassID(&destination);
  return std::to_string(type) + ":" + std::to_string(origin) + ">" + std::to_string(destination);
}

// A connectivity rule: a junction rule's edge and junction classes and cardinalities, an edge rule's
// two edge classes and its number of junctions.
std::string ConnectivityRuleText(IValidationRule* rule) {
  if (auto junction = InterfacePtr<IJunctionConnectRule>::ConstructQuery(rule)) {
    // The class IDs start at -1 and the cardinalities at -2, so an unanswered cardinality does not
    // look like one answered as -1. The text reads edge[min..max]-junction[min..max]. The rule
    // MainAtValveRule makes has an edge maximum of 4, and the AlterConnectivityRule row turns it
    // into 2.
    LONG edge = -1, junctionClass = -1, edgeMin = -2, edgeMax = -2, junctionMin = -2, junctionMax = -2;
    junction->EdgeClassID(&edge);
    junction->JunctionClassID(&junctionClass);
    junction->EdgeMinCard(&edgeMin);
    junction->EdgeMaxCard(&edgeMax);
    junction->JunctionMinCard(&junctionMin);
    junction->JunctionMaxCard(&junctionMax);
    return "junction " + std::to_string(edge) + "[" + std::to_string(edgeMin) + ".." + std::to_string(edgeMax) + "]-" +
           std::to_string(junctionClass) + "[" + std::to_string(junctionMin) + ".." + std::to_string(junctionMax) + "]";
  }
  // Tried after the junction rule, so a rule object that supported both interfaces would be
  // described as a junction rule. One that supports neither gives "?".
  if (auto edge = InterfacePtr<IEdgeConnectionRule>::ConstructQuery(rule)) {
    LONG from = -1, to = -1, junctions = -1;
    edge->FromEdgeClassID(&from);
    edge->ToEdgeClassID(&to);
    edge->JunctionCount(&junctions);
    return "edge " + std::to_string(from) + "-" + std::to_string(to) + " junctions " + std::to_string(junctions);
  }
  return "?";
}

// A topology's trust: whether nothing is trusted, and the envelope of its trusted area.
std::string TrustText(ITopologyDefinition* topology) {
  // The flag and the area are described independently of each other, since a topology may answer
  // both. A topology without a trusted area ends in "nowhere", and one whose area gives no
  // envelope ends in "?".
  VARIANT_BOOL nothing = VARIANT_FALSE;
  topology->NothingTrusted(&nothing);
  std::string text = nothing ? " nothing trusted" : " trusted";
  InterfacePtr<IPolygonShape> area;
  InterfacePtr<IImportedShape> box;
  if (topology->GetTrustedArea(area.Reset()) != S_OK || !area) return text + " nowhere";
  if (As<IImportedGeometry>(area)->Envelope(box.Reset()) != S_OK) return text + " ?";
  // The area is reduced to its bounding box: a square from (0, 0) to (10, 10) reads "0.000000
  // 0.000000 10.000000 10.000000". Two areas of different shape with the same box would compare
  // equal.
  double bounds[4] = {};
  box->XMin(&bounds[0]), box->YMin(&bounds[1]), box->XMax(&bounds[2]), box->YMax(&bounds[3]);
  for (const double bound : bounds) text += " " + std::to_string(bound);
  return text;
}

// The topologies and networks of `dataset` named in kTopologyNames and kNetworkNames, as it opens
// them by name: their classes and rules.
void DescribeNamedTopologiesAndNetworks(IFeatureDataset* dataset, std::vector<std::string>& lines) {
  auto topologies = As<IDatasetTopologies>(InterfacePtr<IFeatureDataset>(dataset));
  // Each name is asked for whether or not the row made it. A topology that is absent gives a line
  // with the code, so once a creation is aborted, the held City must refuse the name with the same
  // code as a fresh one.
  for (const char16_t* name : kTopologyNames) {
    InterfacePtr<ITopologyDataset> topology;
    std::string line = "  topology " + Utf16ToUtf8(name);
    if (HRESULT hr = topologies->GetTopologyByName(BString(name), topology.Reset()); hr != S_OK) {
      lines.push_back(line + " " + Code(hr));
      continue;
    }
    InterfacePtr<IRuleEnumerator> rules;
    // Called in a statement of its own before `rules` is read, as RuleTexts needs.
    const HRESULT listed = As<ITopologyRuleCollection>(topology)->Rules(rules.Reset());
    // Printed with six decimals, which is enough to tell the tolerances used by the rows apart:
    // 0.001000 as MakeGrid sets it, 0.002000 and 0.050000 as the two tolerance rows change it.
    double tolerance = 0;
    LONG maxErrors = 0;
    topology->GetClusterTolerance(&tolerance);
    topology->MaxErrorCount(&maxErrors);
    lines.push_back(line + " tolerance " + std::to_string(tolerance) + " errors " + std::to_string(maxErrors) +
                    TrustText(As<ITopologyDefinition>(topology).Get()) + " classes" + MemberClassNames(topology.Get()) +
                    "; rules" + RuleTexts(listed, rules.Get(), TopologyRuleText));
  }
  auto networks = As<IDatasetGeometricNetworks>(InterfacePtr<IFeatureDataset>(dataset));
  // The same pattern as for the topologies: a name that does not open gives its code, and one that
  // opens gives its classes and rules. The connectivity rules come from the network itself and
  // need no further interface.
  for (const char16_t* name : kNetworkNames) {
    InterfacePtr<IGeometricNetworkAccess> network;
    std::string line = "  network " + Utf16ToUtf8(name);
    if (HRESULT hr = networks->NetworkByName(BString(name), network.Reset()); hr != S_OK) {
      lines.push_back(line + " " + Code(hr));
      continue;
    }
    InterfacePtr<IRuleEnumerator> rules;
    const HRESULT listed = network->EnumConnectivityRules(rules.Reset());
    lines.push_back(line + " classes" + MemberClassNames(network.Get()) + "; rules" +
                    RuleTexts(listed, rules.Get(), ConnectivityRuleText));
  }
  SetErrorInfo(0, nullptr);
}

// A dataset's topologies and geometric networks, by name.
void DescribeTopologiesAndNetworks(IFeatureDataset* dataset, std::vector<std::string>& lines) {
  std::string line = "  topologies";
  // Stays 0 if the topologies cannot be counted, so the code is written and the loop below does
  // not run.
  LONG count = 0;
  auto topologies = As<IDatasetTopologies>(InterfacePtr<IFeatureDataset>(dataset));
  if (HRESULT hr = topologies->CountTopologies(&count); FAILED(hr)) line += " " + Code(hr);
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<ITopologyDataset> topology;
    // Every index below the count has to open. A held dataset that still counts a topology which
    // is gone shows a code at its place. The order is not sorted away, so the held dataset must
    // also number its topologies as a fresh one does.
    const HRESULT hr = topologies->GetTopologyByIndex(i, topology.Reset());
    line += " " + (hr == S_OK ? NameOf(topology.Get()) : Code(hr));
  }
  line += "; networks";
  // The variable is shared with the topologies. Without this reset, a count that fails without
  // writing would leave the number of topologies to drive the loop over networks.
  count = 0;
  auto networks = As<IDatasetGeometricNetworks>(InterfacePtr<IFeatureDataset>(dataset));
  if (HRESULT hr = networks->NetworkCount(&count); FAILED(hr)) line += " " + Code(hr);
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IGeometricNetworkAccess> network;
    const HRESULT hr = networks->NetworkByIndex(i, network.Reset());
    line += " " + (hr == S_OK ? NameOf(network.Get()) : Code(hr));
  }
  lines.push_back(line);
}

// Describes what the dataset answers of itself and then each member class as the dataset opens it.
// Wells is thus described twice in one Describe, once through City and once as the held table, and
// both ways must agree with the fresh workspace.
void DescribeDataset(IFeatureDataset* dataset, std::vector<std::string>& lines) {
  if (!dataset || IsDeleted(dataset)) {
    lines.push_back("dataset missing");
    return;
  }
  InterfacePtr<ISpatialReference> reference;
  As<ISpatialExtentSource>(InterfacePtr<IFeatureDataset>(dataset))->SpatialReference(reference.Reset());
  lines.push_back("dataset " + NameOf(dataset) + " reference " + ReferenceText(reference.Get()));
  auto container = As<IObjectClassContainer>(InterfacePtr<IFeatureDataset>(dataset));
  LONG count = 0;
  std::vector<std::string> members;
  // The code takes the place of the member names. The count is still 0 in that case unless the
  // failing call wrote to it, so the loop adds nothing.
  if (HRESULT hr = container->ObjectClassCount(&count); hr != S_OK) members.push_back(Code(hr));
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IObjectClassSchema> member;
    const HRESULT hr = As<IObjectClassByIndex>(container)->ObjectClassAt(i, member.Reset());
    members.push_back(hr == S_OK ? NameOf(member.Get()) : Code(hr));
  }
  // Sorted for the line below and also for the class descriptions at the end, which follow this
  // order. Held and fresh lines then stand at the same positions even if the members are numbered
  // differently.
  std::sort(members.begin(), members.end());
  std::string line = "  members";
  for (const auto& member : members) line += " " + member;
  lines.push_back(line);
  DescribeTopologiesAndNetworks(dataset, lines);
  DescribeNamedTopologiesAndNetworks(dataset, lines);
  std::vector<std::string> relationshipClasses;
  InterfacePtr<IRelationshipClassEnumerator> classes;
  auto datasetClasses = As<IDatasetRelationshipClasses>(InterfacePtr<IFeatureDataset>(dataset));
  // Any success is accepted, and the loop below tests the pointer itself, so a dataset that
  // answers success without an enumerator is described as having no relationship classes.
  if (HRESULT hr = datasetClasses->GetRelationshipClasses(classes.Reset()); FAILED(hr))
    relationshipClasses.push_back(Code(hr));
  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  while (classes && classes->Next(relationshipClass.Reset()) == S_OK)
    relationshipClasses.push_back(NameOf(relationshipClass.Get()));
  std::sort(relationshipClasses.begin(), relationshipClasses.end());
  line = "  relationship classes";
  for (const auto& name : relationshipClasses) line += " " + name;
  lines.push_back(line);
  for (const auto& member : members) {
    // The list may hold an error code or "-" beside real names. These are looked up too, and add
    // no lines if they open nothing; the members line above has already recorded them.
    InterfacePtr<IObjectClassSchema> opened;
    if (container->ObjectClassByName(BString(Utf8ToUtf16(member).c_str()), opened.Reset()) == S_OK)
      DescribeClass(opened.Get(), lines);
  }
  SetErrorInfo(0, nullptr);
}

// Describes a relationship class through the given object, including the classes at its two ends.
// These are opened by the relationship class itself, so a renamed or deleted Wells or Owners shows
// here even though the call was made on another held object.
void DescribeRelationshipClass(IUnknown* object, std::vector<std::string>& lines) {
  auto relationshipClass = InterfacePtr<IRelationshipClassAccess>::ConstructQuery(object);
  if (!relationshipClass || IsDeleted(object)) {
    lines.push_back("relationship class missing");
    return;
  }
  BSTR originKey = nullptr, foreignKey = nullptr, label = nullptr, backwardLabel = nullptr;
  LONG cardinality = 0, id = -1, rules = 0;
  VARIANT_BOOL composite = VARIANT_FALSE;
  relationshipClass->ForwardLabel(&label);
  relationshipClass->BackwardLabel(&backwardLabel);
  relationshipClass->IsComposite(&composite);
  relationshipClass->OriginPrimaryKey(&originKey);
  relationshipClass->OriginForeignKey(&foreignKey);
  relationshipClass->Cardinality(&cardinality);
  relationshipClass->RelClassID(&id);
  InterfacePtr<IObjectClassSchema> origin, destination;
  // The result is kept because a relationship class can outlive what it knew of its origin: the
  // line then has the code where the name of the class would stand.
  const HRESULT originAnswer = relationshipClass->OpenOriginClass(origin.Reset());
  const HRESULT destinationAnswer = relationshipClass->OpenDestClass(destination.Reset());
  InterfacePtr<IRuleEnumerator> ruleList;
  // The number of rules is compared here and not their contents. The AddRule row changes the count
  // by one, and a held class that kept an aborted rule would count one more than its twin.
  if (relationshipClass->EnumRules(ruleList.Reset()) == S_OK && ruleList) {
    InterfacePtr<IValidationRule> rule;
    while (ruleList->Next(rule.Reset()) == S_OK) ++rules;
  }
  // Null for a relationship class outside every feature dataset, printed as "in -". The
  // AddRelationshipClassToDataset row changes this to "in City" for WellOwners.
  InterfacePtr<IUnknown> dataset;
  relationshipClass->OpenContainingDataset(dataset.Reset());
  lines.push_back("relationship class " + NameOf(object) + " id " + std::to_string(id) + " " +
                  (originAnswer == S_OK ? NameOf(origin.Get()) : Code(originAnswer)) + " -> " +
                  (destinationAnswer == S_OK ? NameOf(destination.Get()) : Code(destinationAnswer)) + " keys " +
                  Text(originKey) + "/" + Text(foreignKey) + " cardinality " + std::to_string(cardinality) +
                  " rules " + std::to_string(rules) + " in " + NameOf(dataset.Get()) + " label " + Text(label) + "/" + Text(backwardLabel) +
                  " composite " + std::to_string(!!composite));
  // An attributed class's table: its fields (the attributes among them) and its relationships.
  if (auto table = InterfacePtr<IRowTable>::ConstructQuery(object)) {
    // Shares DescribeFields with the classes. Adding SINCE or deleting SHARE on the held
    // WellShares shows here first as a changed field list and then, below, as changed rows.
    DescribeFields(table.Get(), lines);
    InterfacePtr<IRowCursor> rows;
    // For WellShares the relationship of W-1 and Ann is read here as a row with its SHARE of 0.5.
    if (HRESULT hr = table->Search(nullptr, VARIANT_FALSE, rows.Reset()); hr != S_OK) {
      lines.push_back("  rows " + Code(hr));
    } else {
      for (const auto& row : sqlite_test::RowTexts(rows.Get())) lines.push_back("  row " + Utf16ToUtf8(row));
    }
  }
  SetErrorInfo(0, nullptr);
}

// The workspace: its listings, its domains, and each dataset name as it opens by name and by its
// name object (or the failure).
void DescribeWorkspace(IWorkspace* workspace, std::vector<std::string>& lines) {
  for (const LONG type : {kDatasetTypeFeatureDataset, kDatasetTypeFeatureClass, kDatasetTypeTable,
                          kDatasetTypeRelationshipClass}) {
    // Filled with either the names or the code of a listing that failed. A type with nothing to
    // list still gives a line, so the lines of the two descriptions stay aligned.
    std::vector<std::string> names;
    InterfacePtr<IEnumDataset> datasets;
    InterfacePtr<IDataset> dataset;
    if (HRESULT hr = workspace->DatasetsOfType(type, datasets.Reset()); hr != S_OK) names.push_back(Code(hr));
    while (datasets && datasets->Next(dataset.Reset()) == S_OK && dataset) names.push_back(NameOf(dataset.Get()));
    std::sort(names.begin(), names.end());
    std::string line = "listed " + std::to_string(type) + ":";
    for (const auto& name : names) line += " " + name;
    lines.push_back(line);
  }
  // The listing and the search by name are both described, because a workspace could answer one
  // from what it remembers and the other from what is stored.
  InterfacePtr<IDomainEnumerator> domains;
  std::vector<std::string> domainTexts;
  if (As<IWorkspaceDomainStore>(InterfacePtr<IWorkspace>(workspace))->EnumDomains(domains.Reset()) == S_OK && domains) {
    InterfacePtr<IAttributeDomain> domain;
    while (domains->Next(domain.Reset()) == S_OK) domainTexts.push_back(DomainText(domain.Get()));
  }
  std::sort(domainTexts.begin(), domainTexts.end());
  std::string line = "domains:";
  for (const auto& text : domainTexts) line += " " + text;
  lines.push_back(line);
  // One name for each kind of change a row makes: Ranks is altered, Old is deleted and Added is
  // new. A domain that is not there gives its code or, for S_OK with null, "-".
  for (const char16_t* name : {u"Ranks", u"Old", u"Added"}) {
    InterfacePtr<IAttributeDomain> domain;
    const HRESULT hr = As<IWorkspaceDomainStore>(InterfacePtr<IWorkspace>(workspace))->FindDomain(BString(name), domain.Reset());
    lines.push_back("domain " + Utf16ToUtf8(name) + " " + (hr == S_OK ? DomainText(domain.Get()) : Code(hr)));
  }
  line = "extensions:";
  for (const auto& name : workspace_test::HostedExtensionNames(workspace)) line += " " + Utf16ToUtf8(name);
  lines.push_back(line);
  auto tables = As<IWorkspaceTableAccess>(InterfacePtr<IWorkspace>(workspace));
  // These are the names from before the call. After a committed rename of Owners to Holders,
  // "Owners" must open nothing in either workspace; the new name shows in the listings above and
  // in the names the held objects answer.
  std::vector<const char16_t*> names = {u"City", u"Wells", u"Parks", u"Owners", u"Notes", u"WellOwners", u"WellShares"};
  names.insert(names.end(), std::begin(kMadeNames), std::end(kMadeNames));
  for (const char16_t* name : names) {
    InterfacePtr<IUnknown> opened;
    // Tries the three kinds of dataset in turn, each only if the one before failed. The cast lets
    // one IUnknown pointer receive any of them, which relies on interfaces that begin with
    // IUnknown. The line does not say which of the three calls succeeded.
    HRESULT hr = tables->OpenTable(BString(name), reinterpret_cast<IRowTable**>(opened.Reset()));
    if (FAILED(hr)) hr = tables->OpenFeatureDataset(BString(name), reinterpret_cast<IFeatureDataset**>(opened.Reset()));
    if (FAILED(hr)) hr = tables->OpenRelationshipClass(BString(name), opened.Reset());
    std::string text = "opens " + Utf16ToUtf8(name) + " " + (hr == S_OK ? NameOf(opened.Get()) : std::string("no"));
    InterfacePtr<INameMoniker> fullName;
    InterfacePtr<IUnknown> again;
    // Opens the dataset a second time through its name object, which goes another way than the
    // calls by name. Wells gives "opens Wells Wells by name object Wells". If there is no name
    // object the second half is left out, and that too is a difference.
    if (hr == S_OK && As<IDataset>(opened)->FullName(fullName.Reset()) == S_OK && fullName)
      text += " by name object " + (fullName->Open(again.Reset()) == S_OK ? NameOf(again.Get()) : std::string("no"));
    lines.push_back(text);
  }
  SetErrorInfo(0, nullptr);
}

// The order of the parts is fixed, since the results are compared line by line. Describing opens
// and reads a great deal but changes nothing stored, so it can be repeated before and after the
// rows are written.
std::vector<std::string> Describe(const Held& held) {
  std::vector<std::string> lines;
  DescribeWorkspace(held.workspace.Get(), lines);
  DescribeDataset(held.city.Get(), lines);
  for (IRowTable* table : {held.wells.Get(), held.parks.Get(), held.owners.Get(), held.notes.Get()})
    DescribeClass(table, lines);
  DescribeRelationshipClass(held.wellOwners.Get(), lines);
  DescribeRelationshipClass(held.wellShares.Get(), lines);
  return lines;
}

// The lines of `a` and `b` that differ, for a failure's message.
std::string Difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::string text;
  // Lines are paired by position, with "(none)" past the end of the shorter list. One line too
  // many on either side shifts everything after it, so in a long message the first pair is the one
  // to read.
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string left = i < a.size() ? a[i] : "(none)", right = i < b.size() ? b[i] : "(none)";
    if (left != right) text += "\n  held:  " + left + "\n  fresh: " + right;
  }
  return text;
}

// ---- The fixture ----

struct SchemaCall;

// Runs the rows of kSchemaCalls against one provider at a time. For each row StartAfresh rebuilds
// the geodatabase, the row's `prepare` stores what the call needs, and the call runs in a
// transaction which the test then ends. ExpectHeldAsFresh does the comparing. The members are
// public because the lambdas of the table, which are not members, call them.
class SchemaRollbackContractTest : public ProviderTest {
 public:
  // Runs once for each test and again for every row through StartAfresh, so it must build
  // everything from an empty database and take over nothing from an earlier run.
  void SetUp() override {
    ProviderTest::SetUp();
    // An ASSERT leaves only the function it stands in. A failure in the base class would otherwise
    // let this function go on without a workspace.
    ASSERT_FALSE(HasFatalFailure());
    InterfacePtr<IFeatureDataset> city;
    ASSERT_EQ(CreateFeatureDataset(workspace_.Get(), u"City", CityReference().Get(), &city), S_OK)
        << Utf16ToUtf8(PendingError());
    InterfacePtr<IGeometryClass> wells;
    ASSERT_EQ(city->CreateFeatureClassInDataset(BString(u"Wells"), PointFields(u"WELL_ID", u"DEPTH").Get(), nullptr,
                                                nullptr, 1, BString(u"SHAPE"), nullptr, wells.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    // The first value is left empty for the object ID. W-1 goes in first because the row with
    // object ID 1 is fetched further down and has to be W-1.
    for (const char16_t* id : {u"W-1", u"W-2", u"W-3"})
      Insert(As<IRowTable>(wells).Get(), {Variant(), Variant(id), Variant(10.0), Variant(Point(1, 2).Get())});
    // Parks lies at the root and has no dataset to take a spatial reference from, so its shape
    // field names one. Its fields are in the order of the row inserted below.
    auto parkFields = As<IFieldListEdit>(MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                     {u"NAME", kFieldTypeString, 10},
                                                     {u"KIND", kFieldTypeInteger},
                                                     {.name = u"SHAPE", .type = kFieldTypeGeometry,
                                                      .reference = CityReference().Get()}}));
    InterfacePtr<IGeometryClass> parks;
    ASSERT_EQ(Tables(workspace_)->CreateFeatureClass(BString(u"Parks"), As<IFieldList>(parkFields).Get(), nullptr,
                                                     nullptr, 1, BString(u"SHAPE"), nullptr, parks.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    // KIND 1 is the code that becomes the subtype Lawn further down, so the row belongs to a
    // subtype as soon as there are any.
    Insert(As<IRowTable>(parks).Get(), {Variant(), Variant(u"Green"), Variant(int32_t(1)), Variant(Point(3, 4).Get())});
    InterfacePtr<IRowTable> owners;
    ASSERT_EQ(Tables(workspace_)->CreateTable(BString(u"Owners"),
                                              MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                          {u"NAME", kFieldTypeString, 10},
                                                          {u"WELL_KEY", kFieldTypeString, 10},
                                                          {u"RANK", kFieldTypeInteger}})
                                                  .Get(),
                                              nullptr, nullptr, nullptr, owners.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    // WELL_KEY holds the WELL_ID of the first well, which makes Ann its owner through WellOwners.
    // RANK 3 is also the code the AddSubtype row gives to Owners.
    Insert(owners.Get(), {Variant(), Variant(u"Ann"), Variant(u"W-1"), Variant(int32_t(3))});
    InterfacePtr<IUnknown> wellOwners;
    ASSERT_EQ(CreateKeyed(u"WellOwners", As<IUnknown>(wells).Get(), owners.Get(), u"WELL_ID", &wellOwners), S_OK)
        << Utf16ToUtf8(PendingError());
    // Both domains start at 0, so they read Ranks[0..10] and Old[0..5]. Ranks is put to use by
    // Parks below, while Old is given to no field, which leaves it for the row that deletes a
    // domain.
    for (const auto& [name, high] : {std::pair{u"Ranks", 10}, std::pair{u"Old", 5}}) {
      auto domain = RangeDomain(name, high);
      LONG id = -1;
      ASSERT_EQ(As<IWorkspaceDomainStore>(workspace_)->AddDomain(domain.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
    }
    auto parkSubtypes = As<IClassSubtypes>(parks);
    InterfacePtr<IAttributeDomain> ranks;
    ASSERT_EQ(As<IWorkspaceDomainStore>(workspace_)->FindDomain(BString(u"Ranks"), ranks.Reset()), S_OK);
    // The subtype field comes first, as the codes added next are values of that field. The domain
    // of subtype 2 comes last because it refers to a code that must exist by then.
    ASSERT_EQ(parkSubtypes->SetSubtypeFieldName(BString(u"KIND")), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(parkSubtypes->AddSubtype(1, BString(u"Lawn")), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(parkSubtypes->AddSubtype(2, BString(u"Wood")), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(parkSubtypes->SetDomain(2, BString(u"KIND"), ranks.Get()), S_OK) << Utf16ToUtf8(PendingError());
    // The class behind this ID is provided by wardenClass_, a member of the fixture and so in
    // place before SetUp runs.
    ASSERT_EQ(As<IClassSchemaChange>(parks)->AlterExtensionClsid(Uid(kWardenClass).Get(), Colour(u"Green").Get()), S_OK)
        << Utf16ToUtf8(PendingError());
    InterfacePtr<IUnknown> wellShares;
    ASSERT_EQ(CreateAttributed(u"WellShares", As<IUnknown>(wells).Get(), owners.Get(), u"WELL_ID", &wellShares), S_OK)
        << Utf16ToUtf8(PendingError());
    InterfacePtr<IStoredRow> firstWell, ann;
    // Relies on the first row of each table having the object ID 1, W-1 in Wells and Ann in
    // Owners.
    ASSERT_EQ(As<IRowTable>(wells)->GetRow(1, firstWell.Reset()), S_OK);
    ASSERT_EQ(owners->GetRow(1, ann.Reset()), S_OK);
    InterfacePtr<IRelationshipPair> pair;
    ASSERT_EQ(As<IRelationshipClassAccess>(wellShares)
                  ->RelateObjects(As<IObjectRow>(firstWell).Get(), As<IObjectRow>(ann).Get(), pair.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    // The relationship is at the same time a row of the class's table, which is how its attribute
    // is set. RelateObjects takes no value for SHARE, so it is written here and stored as a second
    // step.
    auto share = As<IStoredRow>(pair);
    ASSERT_EQ(share->PutValue(sqlite_test::PositionIn(share.Get(), u"SHARE"), Variant(0.5)), S_OK);
    ASSERT_EQ(share->Store(), S_OK) << Utf16ToUtf8(PendingError());
    firstWell = nullptr;
    ann = nullptr;
    pair = nullptr;
    // A user's table from before the geodatabase knew it.
    ASSERT_EQ(workspace_->ExecuteSQL(BString(u"CREATE TABLE Notes (OBJECTID integer primary key, NOTE varchar(20))")),
              S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(workspace_->ExecuteSQL(BString(u"INSERT INTO Notes (OBJECTID, NOTE) VALUES (1, 'first')")), S_OK)
        << Utf16ToUtf8(PendingError());
    city = nullptr;
    wells = nullptr;
    parks = nullptr;
    owners = nullptr;
    share = nullptr;
    wellOwners = nullptr;
    wellShares = nullptr;
    // The held objects are opened by name and not taken from the calls that made them. Twins opens
    // by name as well, so a held object and its twin differ in when and through which workspace
    // they were opened, and not in how.
    held_ = Open(workspace_);
  }

  // The workspaces go while the extension classes their extensions come from are still here.
  void TearDown() override {
    held_ = Held();
    workspace_ = nullptr;
    SetErrorInfo(0, nullptr);
  }

  // The extension properties of Parks' extension: Colour `colour`.
  static InterfacePtr<IPropertyCollection> Colour(const char16_t* colour) {
    auto properties = Create<IPropertyCollection>(CLSID_PropertySet);
    properties->SetProperty(BString(u"Colour"), Variant(colour));
    return properties;
  }

  // The settings of a keyed relationship class from the origin's `key` to the destination's WELL_KEY.
  static InterfacePtr<IPropertyCollection> KeyedSettings(const char16_t* key) {
    // Sets no cardinality, unlike CreateAttributed, so the relationship class gets whatever the
    // provider takes by default. Static, because the row that makes Claims needs the settings
    // without a fixture object.
    auto settings = Create<IPropertyCollection>(CLSID_PropertySet);
    settings->SetProperty(BString(u"OriginPrimaryKey"), Variant(key));
    settings->SetProperty(BString(u"DestPrimaryKey"), Variant(u"OBJECTID"));
    settings->SetProperty(BString(u"OriginForeignKey"), Variant(u"WELL_KEY"));
    return settings;
  }

  // A keyed relationship class from `origin`'s `key` to `destination`'s WELL_KEY.
  HRESULT CreateKeyed(const char16_t* name, IUnknown* origin, IUnknown* destination, const char16_t* key,
                      InterfacePtr<IUnknown>* made) {
    // Made through workspace_, which is also the workspace of held_. A class made in a row
    // therefore belongs to the transaction that MakeInATransaction started.
    return Tables(workspace_)->CreateRelationshipClass(BString(name), origin, destination, KeyedSettings(key).Get(),
                                                       made->Reset());
  }

  // An attributed relationship class from `origin`'s `key` to `destination`'s object ID, through its
  // table's WELL_REF and OWNER_REF, with the attribute SHARE.
  HRESULT CreateAttributed(const char16_t* name, IUnknown* origin, IUnknown* destination, const char16_t* key,
                           InterfacePtr<IUnknown>* made) {
    auto settings = Create<IPropertyCollection>(CLSID_PropertySet);
    settings->SetProperty(BString(u"Cardinality"), Variant(int32_t(kCardinalityOneToMany)));
    settings->SetProperty(BString(u"IsAttributed"), Variant(true));
    settings->SetProperty(BString(u"OriginPrimaryKey"), Variant(key));
    settings->SetProperty(BString(u"DestPrimaryKey"), Variant(u"OBJECTID"));
    settings->SetProperty(BString(u"OriginForeignKey"), Variant(u"WELL_REF"));
    settings->SetProperty(BString(u"DestForeignKey"), Variant(u"OWNER_REF"));
    HRESULT hr = Tables(workspace_)->CreateRelationshipClass(BString(name), origin, destination, settings.Get(),
                                                             made->Reset());
    // The attribute can be added only once the class exists. If this second step fails its code is
    // returned and the class stays made, which in a row is left to the caller's transaction to
    // undo or keep.
    if (SUCCEEDED(hr)) hr = As<IRowTable>(*made)->AddField(NewField(u"SHARE", kFieldTypeDouble).Get());
    return hr;
  }

  static InterfacePtr<IUID> Uid(REFCLSID classId) {
    auto uid = Create<IUID>(CLSID_UID);
    uid->SetGuid(classId, 0);
    return uid;
  }

  // The domain is a free object until AddDomain or AlterDomain stores it, so a row may build one
  // with the name of a stored domain. RangeDomain(u"Ranks", 99) does so and reads "Ranks[0..99]".
  static InterfacePtr<IAttributeDomain> RangeDomain(const char16_t* name, int32_t high) {
    auto domain = test_support::NewDomainOfKind(1);
    domain->SetName(BString(name));
    domain->SetFieldType(kFieldTypeInteger);
    As<IRangeDomain>(domain)->SetMinValue(Variant(int32_t(0)));
    As<IRangeDomain>(domain)->SetMaxValue(Variant(int32_t(high)));
    return domain;
  }

  HRESULT MakeDataset(IWorkspace* workspace, const char16_t* name, InterfacePtr<IFeatureDataset>* made) {
    return CreateFeatureDataset(workspace, name, CityReference().Get(), made);
  }

  // On a new geodatabase, what `call` needs stored, then `call` made inside a transaction of the
  // caller's, which is left open.
  void MakeInATransaction(const SchemaCall& call, InterfacePtr<IUnknown>* made);

  // ---- What a row needs stored before its transaction, made through the held City ----

  // The topology Grid in City, without members.
  void MakeGrid(const Held& h) {
    // The pointer to the new topology is dropped at the end, and later steps open Grid again by
    // name. No topology object from before the transaction is therefore kept by the test.
    InterfacePtr<ITopologyDataset> grid;
    ASSERT_EQ(
        As<IDatasetTopologies>(h.city)->CreateTopologyInDataset(BString(u"Grid"), 0.001, -1, nullptr, grid.Reset()),
        S_OK)
        << Utf16ToUtf8(PendingError());
  }
  // Grid with Wells and the new polygon class Zones as members.
  void MakeGridOfWellsAndZones(const Held& h) {
    // Zones is made before Grid, and the check for both waits until after MakeGrid. A failure in
    // either one stops the function before members are added.
    auto zones = MakeClassInCity(h, u"Zones", nullptr, 1, kGeometryPolygon);
    MakeGrid(h);
    ASSERT_TRUE(zones && !HasFatalFailure());
    for (IGeometryClass* member : {As<IGeometryClass>(h.wells).Get(), zones.Get()})
      ASSERT_EQ(Grid(h)->AddClass(member, 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  }
  // Those, and a zone of 100 by 100, so that the members' extent admits a larger cluster tolerance.
  void MakeGridOverAZone(const Held& h) {
    MakeGridOfWellsAndZones(h);
    // A fatal failure inside the called function returned from that function alone, so it is asked
    // for here before going on. The other steps that build on one another do the same.
    ASSERT_FALSE(HasFatalFailure());
    InterfacePtr<IFeatureRow> zone;
    ASSERT_EQ(CityClass(h, u"Zones")->CreateFeature(zone.Reset()), S_OK);
    // The shape is set before the row is stored, so the zone enters the class with its extent of 0
    // to 100 both ways. SetClusterTolerance, which this geodatabase is for, then asks for 0.05 in
    // place of 0.001.
    ASSERT_EQ(zone->SetShape(Rectangle(0, 0, 100, 100).Get()), S_OK);
    ASSERT_EQ(zone->Store(), S_OK) << Utf16ToUtf8(PendingError());
  }
  // Those, and the rule that a well lies inside a zone.
  void MakeGridWithRule(const Held& h) {
    MakeGridOfWellsAndZones(h);
    ASSERT_FALSE(HasFatalFailure());
    // The rule names Wells and Zones by class ID, and both became members of Grid in the step
    // before.
    ASSERT_EQ(As<ITopologyRuleCollection>(Grid(h))->AddRule(WellInZoneRule(h).Get()), S_OK)
        << Utf16ToUtf8(PendingError());
  }
  // Zones in City and Grid without members; the feature dataset Yard with the point class YardWells
  // and the polygon class YardZones, members of its topology Mesh with the rule that a yard well
  // lies inside a yard zone: the source a transfer takes over into Grid.
  void MakeGridAndYard(const Held& h) {
    // City gets its own Zones because the transfer needs a copy for each source class to land in:
    // Wells is there from SetUp, Zones is not.
    ASSERT_TRUE(MakeClassInCity(h, u"Zones", nullptr, 1, kGeometryPolygon));
    MakeGrid(h);
    InterfacePtr<IFeatureDataset> yard;
    ASSERT_EQ(MakeDataset(workspace_.Get(), u"Yard", &yard), S_OK) << Utf16ToUtf8(PendingError());
    const auto wells = MakeClassIn(yard.Get(), u"YardWells", nullptr, 1, kGeometryPoint);
    const auto zones = MakeClassIn(yard.Get(), u"YardZones", nullptr, 1, kGeometryPolygon);
    InterfacePtr<ITopologyDataset> mesh;
    // This Mesh lies in Yard, while the descriptions look for the name in City. It therefore does
    // not count as the Mesh that Grid is renamed to in another row.
    ASSERT_EQ(As<IDatasetTopologies>(yard)->CreateTopologyInDataset(BString(u"Mesh"), 0.001, -1, nullptr, mesh.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_TRUE(wells && zones);
    for (IGeometryClass* member : {wells.Get(), zones.Get()})
      ASSERT_EQ(mesh->AddClass(member, 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    // The class IDs are those of the source classes in Yard. YardToCity maps them to the IDs of
    // Wells and Zones, without which the rule would point at classes outside City.
    ASSERT_EQ(As<ITopologyRuleCollection>(mesh)->AddRule(InZoneRule(ClassIdOf(wells), ClassIdOf(zones)).Get()), S_OK)
        << Utf16ToUtf8(PendingError());
  }
  // The simple junction class Valves and the simple edge class Mains in City, each with the field
  // Enabled, and the utility network Pipes without members.
  void MakePipes(const Held& h) {
    // The instance class and the feature type are given together and must match each other, here a
    // simple junction with points and below a simple edge with lines.
    ASSERT_TRUE(
        MakeClassInCity(h, u"Valves", &CLSID_SimpleJunctionFeature, kFeatureTypeSimpleJunction, kGeometryPoint));
    ASSERT_TRUE(MakeClassInCity(h, u"Mains", &CLSID_SimpleEdgeFeature, kFeatureTypeSimpleEdge, kGeometryPolyline));
    InterfacePtr<IGeometricNetworkAccess> pipes;
    ASSERT_EQ(As<IDatasetGeometricNetworks>(h.city)->CreateNetworkInDataset(BString(u"Pipes"), 1, 0, nullptr, 0,
                                                                           pipes.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
  }
  // Pipes with Valves and Mains as members.
  void MakePipesOfValvesAndMains(const Held& h) {
    MakePipes(h);
    ASSERT_FALSE(HasFatalFailure());
    // Enabled is the field that MakeClassIn gives to every class it makes, so any class made here
    // can join the network under this one field name.
    for (const char16_t* name : {u"Valves", u"Mains"})
      ASSERT_EQ(Pipes(h)->AddNetworkClass(CityClass(h, name).Get(), BString(u"Enabled"), 0, nullptr), S_OK)
          << Utf16ToUtf8(PendingError());
  }
  // Those, and the rule that a main ends at a valve.
  void MakePipesWithRule(const Held& h) {
    MakePipesOfValvesAndMains(h);
    ASSERT_FALSE(HasFatalFailure());
    // The rule refers to both classes by ID and is added only after both have joined the network.
    ASSERT_EQ(Pipes(h)->AddConnectivityRule(MainAtValveRule(h).Get()), S_OK) << Utf16ToUtf8(PendingError());
  }

  // The class `name` made in City with `instanceClass` (null: the default), `featureType` and a
  // shape of `geometryType`, and the field Enabled.
  static InterfacePtr<IGeometryClass> MakeClassInCity(const Held& h, const char16_t* name, const CLSID* instanceClass,
                                                      LONG featureType, LONG geometryType) {
    return MakeClassIn(h.city.Get(), name, instanceClass, featureType, geometryType);
  }
  // The same in `dataset`.
  static InterfacePtr<IGeometryClass> MakeClassIn(IFeatureDataset* dataset, const char16_t* name,
                                                  const CLSID* instanceClass, LONG featureType, LONG geometryType) {
    // The same three fields serve topology and network classes alike; the geometry type is the
    // part that differs. A class for a topology simply carries Enabled without using it.
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                              {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = geometryType},
                              {u"Enabled", kFieldTypeSmallInteger}});
    InterfacePtr<IGeometryClass> made;
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns one. On failure the pointer comes back null, so callers test it.
    EXPECT_EQ(dataset->CreateFeatureClassInDataset(BString(name), As<IFieldListEdit>(fields).Get(), instanceClass,
                                                   nullptr, featureType, BString(u"SHAPE"), nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return made;
  }
  static InterfacePtr<IGeometryClass> CityClass(const Held& h, const char16_t* name) { return ClassIn(h.city.Get(), name); }
  static InterfacePtr<IGeometryClass> ClassIn(IFeatureDataset* dataset, const char16_t* name) {
    InterfacePtr<IObjectClassSchema> member;
    // Opens the member through the given dataset each time. A failure is recorded and the function
    // goes on with a null pointer, as EXPECT does not return.
    EXPECT_EQ(As<IObjectClassContainer>(InterfacePtr<IFeatureDataset>(dataset))->ObjectClassByName(BString(name),
                                                                                                  member.Reset()),
              S_OK);
    return As<IGeometryClass>(member);
  }
  static LONG ClassIdOf(const InterfacePtr<IGeometryClass>& featureClass) {
    // Null or a failing call gives -1, so a rule built from a missing class carries -1 as its
    // class ID.
    LONG id = -1;
    if (featureClass) featureClass->ObjectClassID(&id);
    return id;
  }
  static InterfacePtr<ITopologyDataset> Grid(const Held& h) {
    // Opened anew from the held City on each use. In a row this happens inside the transaction, so
    // it also asks of the held City that it finds what was stored before the transaction began.
    InterfacePtr<ITopologyDataset> grid;
    EXPECT_EQ(As<IDatasetTopologies>(h.city)->GetTopologyByName(BString(u"Grid"), grid.Reset()), S_OK);
    return grid;
  }
  static InterfacePtr<IGeometricNetworkAccess> Pipes(const Held& h) {
    // Opened anew on each use, like Grid, for the same reason.
    InterfacePtr<IGeometricNetworkAccess> pipes;
    EXPECT_EQ(As<IDatasetGeometricNetworks>(h.city)->NetworkByName(BString(u"Pipes"), pipes.Reset()), S_OK);
    return pipes;
  }
  // A polygon covering the rectangle given.
  static InterfacePtr<IImportedGeometry> Rectangle(double xMin, double yMin, double xMax, double yMax) {
    auto polygon = Create<IPolygonShape>(CLSID_PolygonGeometry);
    EXPECT_EQ(polygon->SetRectangle(As<IImportedShape>(sqlite_test::Box(xMin, yMin, xMax, yMax)).Get()), S_OK);
    return As<IImportedGeometry>(polygon);
  }
  // A well lies inside a zone (topology rule type 15).
  static InterfacePtr<ITopologyRuleDefinition> WellInZoneRule(const Held& h) {
    return InZoneRule(ClassIdOf(As<IGeometryClass>(h.wells)), ClassIdOf(CityClass(h, u"Zones")));
  }
  // A feature of class `origin` lies inside one of class `zones`.
  static InterfacePtr<ITopologyRuleDefinition> InZoneRule(LONG origin, LONG zones) {
    // The origin is the class whose features must lie inside, and the destination is the class
    // that contains them. Swapping the two would ask that zones lie inside wells. The rule is free
    // until a topology's AddRule takes it.
    auto rule = Create<ITopologyRuleDefinition>(CLSID_TopologyRule);
    rule->SetTopologyRuleType(15);
    rule->SetOriginClassID(origin);
    rule->SetDestinationClassID(zones);
    return rule;
  }
  static InterfacePtr<IFeatureDataset> Yard(const Held& h) {
    // Yard is not part of Held, so it is opened from the held workspace when needed. Describe
    // shows it in the listing of feature datasets and does not describe its classes.
    InterfacePtr<IFeatureDataset> yard;
    EXPECT_EQ(Tables(h.workspace)->OpenFeatureDataset(BString(u"Yard"), yard.Reset()), S_OK);
    return yard;
  }
  static InterfacePtr<ITopologyDataset> Mesh(const Held& h) {
    InterfacePtr<ITopologyDataset> mesh;
    EXPECT_EQ(As<IDatasetTopologies>(Yard(h))->GetTopologyByName(BString(u"Mesh"), mesh.Reset()), S_OK);
    return mesh;
  }
  // The transfer context from Mesh's classes to their copies in City, YardWells to Wells and
  // YardZones to Zones: by the name each source class answers and by class ID.
  static InterfacePtr<ITransferContext> YardToCity(const Held& h) {
    // Two ways to one object: `context` owns it as the transfer sees it, and `mapping` is the
    // plain pointer used to fill it in. The plain pointer must not be used once the context is
    // gone.
    test_support::DatasetMapping* mapping = nullptr;
    auto context = test_support::NewDatasetMapping(&mapping);
    const auto yard = Yard(h);
    for (const auto& [source, copy] : {std::pair{u"YardWells", u"Wells"}, std::pair{u"YardZones", u"Zones"}}) {
      const auto sourceClass = ClassIn(yard.Get(), source);
      BSTR name = nullptr;
      As<IDataset>(sourceClass)->Name(&name);
      const LONG copyId = ClassIdOf(CityClass(h, copy));
      // Every class is entered twice, by name and by ID, so the transfer finds the copy whichever
      // of the two it asks for. The source name is passed as the class answers it, without cutting
      // off the qualifying parts as NameOf does.
      mapping->MapName(Take(name), copy, copyId);
      mapping->Map(ClassIdOf(sourceClass), copyId);
    }
    return context;
  }
  // A main ends at a valve, at most 4 mains to one valve.
  static InterfacePtr<IValidationRule> MainAtValveRule(const Held& h) {
    // The edge maximum of 4 is the value the AlterConnectivityRule row later lowers to 2. The
    // cardinalities not set here keep what a new rule object starts with.
    auto rule = Create<IJunctionConnectRuleDefault>(CLSID_JunctionConnectivityRule);
    rule->SetEdgeClassID(ClassIdOf(CityClass(h, u"Mains")));
    rule->SetJunctionClassID(ClassIdOf(CityClass(h, u"Valves")));
    rule->SetEdgeMaxCard(4);
    rule->SetIsDefault(VARIANT_TRUE);
    return As<IValidationRule>(rule);
  }
  // The first of `rules` (null when none).
  static InterfacePtr<IValidationRule> FirstRule(HRESULT listed, const InterfacePtr<IRuleEnumerator>& rules) {
    // Takes the smart pointer by reference and not the raw pointer. Callers fill the enumerator
    // within the same argument list, where the order of evaluation is open, but the reference is
    // not read until the call has been made.
    InterfacePtr<IValidationRule> rule;
    if (listed == S_OK && rules) rules->Next(rule.Reset());
    return rule;
  }

  // A new geodatabase made as SetUp makes it, for the next call of a table.
  void StartAfresh() {
    // Everything that uses the database is let go before the database is removed: first the held
    // objects, then the workspace. A file or database still in use may refuse to go, and a
    // surviving one would bring the last row's changes into the next.
    held_ = Held();
    workspace_ = nullptr;
    if (GetParam() == test_support::Provider::kSqlite) {
      // Empties the folder and keeps the folder itself, which SetUp needs again. The other
      // providers work in a scratch database that is dropped as a whole.
      for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) std::filesystem::remove_all(entry);
    } else {
      scratch_.reset();
    }
    // Called directly and not by the test framework, so a fatal failure in it only returns to
    // here. MakeInATransaction asks for it right afterwards.
    SetUp();
  }

  // For a geodatabase in its starting state, where every name must open: each failure is recorded
  // at once. After a row has run, Twins is used instead, because a name may then rightly open
  // nothing.
  static Held Open(const InterfacePtr<IWorkspace>& workspace) {
    Held opened;
    opened.workspace = workspace;
    const auto tables = Tables(workspace);
    EXPECT_EQ(tables->OpenFeatureDataset(BString(u"City"), opened.city.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(tables->OpenTable(BString(u"Wells"), opened.wells.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(tables->OpenTable(BString(u"Parks"), opened.parks.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(tables->OpenTable(BString(u"Owners"), opened.owners.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(tables->OpenTable(BString(u"Notes"), opened.notes.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(tables->OpenRelationshipClass(BString(u"WellOwners"), opened.wellOwners.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    EXPECT_EQ(tables->OpenRelationshipClass(BString(u"WellShares"), opened.wellShares.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    return opened;
  }

  // The twins of `held` in `workspace`: each opened by the name the held object answers (none where
  // that name opens nothing, so that a held object answering deleted while its table stays differs).
  static Held Twins(const Held& held, const InterfacePtr<IWorkspace>& workspace) {
    // The results of opening are deliberately not checked. What does not open stays null and is
    // described as missing, and the comparison decides whether that is right.
    Held twins;
    twins.workspace = workspace;
    const auto tables = Tables(workspace);
    // Asks the held object for its name of the moment. Once Owners is renamed to Holders and
    // committed, the twin is sought as Holders. If the rename is aborted and the held table still
    // answered Holders, nothing would open, and the twin's "class missing" would give it away.
    const auto name = [](IUnknown* object) { return BString(Utf8ToUtf16(NameOf(object)).c_str()); };
    if (held.city) tables->OpenFeatureDataset(name(held.city.Get()), twins.city.Reset());
    const std::pair<IRowTable*, InterfacePtr<IRowTable>*> classes[] = {
        {held.wells.Get(), &twins.wells},
        {held.parks.Get(), &twins.parks},
        {held.owners.Get(), &twins.owners},
        {held.notes.Get(), &twins.notes}};
    for (const auto& [table, twin] : classes)
      if (table) tables->OpenTable(name(table), twin->Reset());
    // The same for the two relationship classes, which need another call to open. Held pairs are
    // listed beside the place of their twin, so an object added to Held needs an entry here to be
    // compared at all.
    const std::pair<IUnknown*, InterfacePtr<IUnknown>*> relationshipClasses[] = {
        {held.wellOwners.Get(), &twins.wellOwners}, {held.wellShares.Get(), &twins.wellShares}};
    for (const auto& [relationshipClass, twin] : relationshipClasses)
      if (relationshipClass) tables->OpenRelationshipClass(name(relationshipClass), twin->Reset());
    SetErrorInfo(0, nullptr);
    return twins;
  }

  // A row through each held class by its fields' names, so that a held class writes where the
  // stored table keeps each field.
  static void WriteRowsByName(const Held& held) {
    // The fields are texts, so one value suits the three tables. Notes is left out and gets no
    // row.
    const std::pair<IRowTable*, const char16_t*> targets[] = {
        {held.wells.Get(), u"WELL_ID"}, {held.parks.Get(), u"NAME"}, {held.owners.Get(), u"NAME"}};
    for (const auto& [table, field] : targets) {
      if (!table) continue;
      InterfacePtr<IStoredRow> row;
      LONG position = -1;
      // The position is asked for by name at each write, because a row may have moved the field. A
      // table that is deleted, or has lost the field as Parks does in the DeleteField row, is
      // passed over without a failure.
      if (table->CreateRow(row.Reset()) != S_OK || table->FindField(BString(field), &position) != S_OK || position < 0)
        continue;
      // Neither result is checked. If the held class writes to the wrong column or not at all, the
      // descriptions taken next show whether it still answers what the database holds.
      row->PutValue(position, Variant(u"Z"));
      row->Store();
    }
    SetErrorInfo(0, nullptr);
  }

  // The test's one check: the held objects answer what their fresh twins answer, also after a row
  // written through each held class.
  void ExpectHeldAsFresh() {
    // Describing the held objects comes first, before any fresh workspace is opened, so that they
    // answer from what they remember themselves.
    const auto held = Describe(held_);
    // Reopened gives a second workspace on the same database, which cannot know what the held one
    // remembers and so answers what is stored.
    const auto fresh = Describe(Twins(held_, Reopened()));
    EXPECT_EQ(held, fresh) << Difference(held, fresh);
    WriteRowsByName(held_);
    const auto heldAfterWrite = Describe(held_);
    // A new workspace is opened again for this, since the twins of the first comparison were
    // opened before the rows were written.
    const auto freshAfterWrite = Describe(Twins(held_, Reopened()));
    EXPECT_EQ(heldAfterWrite, freshAfterWrite) << Difference(heldAfterWrite, freshAfterWrite);
  }

  // Declared before the extension members and so destroyed after them. TearDown empties it
  // beforehand, which keeps the held objects from outliving the classes their extensions come
  // from.
  Held held_;
  // The scripts stand before the extension classes that are given them: members are built in the
  // order of declaration and destroyed in reverse, so each script is there for the whole life of
  // its class.
  workspace_test::ExtensionScript warden_{u"Warden"}, keeper_{u"Keeper"};
  workspace_test::ExtensionClass wardenClass_{kWardenClass, warden_, true, workspace_test::ExtensionKind::kClass};
  workspace_test::ExtensionClass keeperClass_{kKeeperClass, keeper_};
};

// ---- The calls ----

struct SchemaCall {
  // Used in SCOPED_TRACE, which puts it on every failure of the row. It is the one thing that says
  // which of the calls a difference belongs to.
  const char* name;
  // Returns the result of the first step that failed, or that of the last step. The aborted test
  // runs it twice on one geodatabase, so it must not rely on running once. A call that hands out a
  // new object puts it in `made`; the others leave it null.
  std::function<HRESULT(SchemaRollbackContractTest&, const Held&, InterfacePtr<IUnknown>* made)> call;
  // What the call needs stored before the transaction; none: the geodatabase as SetUp makes it.
  void (SchemaRollbackContractTest::*prepare)(const Held&) = nullptr;
};

using Test = SchemaRollbackContractTest;
InterfacePtr<IClassSchemaChange> Schema(const InterfacePtr<IRowTable>& table) { return As<IClassSchemaChange>(table); }

// Each row starts on a geodatabase of its own, so the order of the rows has no effect. What a row
// makes is compared by name only if the name is in kMadeNames, kTopologyNames or kNetworkNames, or
// among the domains DescribeWorkspace looks up; a new row with a new name needs it added there.
// Its result must be a success, so a call that cannot do its work returns a failure.
const SchemaCall kSchemaCalls[] = {
    // IWorkspaceTableAccess, IFeatureDatasetCreation and the providers' CreateFeatureDataset: made.
    {"IFeatureDataset::CreateFeatureClassInDataset",
     [](Test&, const Held& h, InterfacePtr<IUnknown>* made) {
       // The cast lets the call fill the IUnknown pointer of the row directly, which relies on the
       // interface beginning with IUnknown. Lakes becomes a member of the held City, whose member
       // list must lose it again on an abort.
       return h.city->CreateFeatureClassInDataset(BString(u"Lakes"), PointFields(u"NAME", u"AREA").Get(), nullptr,
                                                  nullptr, 1, BString(u"SHAPE"), nullptr,
                                                  reinterpret_cast<IGeometryClass**>(made->Reset()));
     }},
    {"IWorkspaceTableAccess::CreateTable",
     [](Test&, const Held& h, InterfacePtr<IUnknown>* made) {
       return As<IWorkspaceTableAccess>(h.workspace)
           ->CreateTable(BString(u"Ledger"), MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NOTE", kFieldTypeString, 9}}).Get(),
                         nullptr, nullptr, nullptr, reinterpret_cast<IRowTable**>(made->Reset()));
     }},
    {"IWorkspaceTableAccess::CreateFeatureClass",
     [](Test&, const Held& h, InterfacePtr<IUnknown>* made) {
       auto fields = PointFields(u"NAME", u"SIZE");
       return As<IWorkspaceTableAccess>(h.workspace)
           ->CreateFeatureClass(BString(u"Depots"), As<IFieldList>(fields).Get(), nullptr, nullptr, 1,
                                BString(u"SHAPE"), nullptr, reinterpret_cast<IGeometryClass**>(made->Reset()));
     }},
    {"IWorkspaceTableAccess::CreateRelationshipClass",
     [](Test& t, const Held& h, InterfacePtr<IUnknown>* made) {
       // NAME and WELL_KEY are both texts of length 10, so they can serve as keys, although no
       // stored values match: the park is called Green and Ann's key is W-1. The held Parks and
       // Owners gain a relationship class without being called themselves.
       return t.CreateKeyed(u"ParkOwners", h.parks.Get(), h.owners.Get(), u"NAME", made);
     }},
    {"CreateFeatureDataset (the provider's)",
     [](Test& t, const Held& h, InterfacePtr<IUnknown>* made) {
       InterfacePtr<IFeatureDataset> dataset;
       // Received in a typed pointer first, as MakeDataset hands out the dataset interface, and
       // then passed on as the object made.
       const HRESULT hr = t.MakeDataset(h.workspace.Get(), u"Harbour", &dataset);
       *made = As<IUnknown>(dataset);
       return hr;
     }},
    // IDataset::Delete and the workspace's deletions.
    {"IDataset::Delete of a member class (origin of a relationship class)",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) { return As<IDataset>(h.wells)->Delete(); }},
    {"IDataset::Delete of a keyed relationship class",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) { return As<IDataset>(h.wellOwners)->Delete(); }},
    {"IDataset::Delete of a feature dataset with a member",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) { return As<IDataset>(h.city)->Delete(); }},
    {"IDataset::Delete of a table (destination of a relationship class)",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) { return As<IDataset>(h.owners)->Delete(); }},
    {"IWorkspaceDatasetMaintenance::DeleteDatasetByName of a table",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // The deletion goes through the workspace with a name object, not through the held table.
       // The held Owners must all the same answer deleted after a commit and exist after an abort.
       InterfacePtr<INameMoniker> name;
       const HRESULT hr = As<IDataset>(h.owners)->FullName(name.Reset());
       return FAILED(hr) ? hr
                         : As<IWorkspaceDatasetMaintenance>(h.workspace)->DeleteDatasetByName(As<IDatasetMoniker>(name).Get());
     }},
    {"IDatasetDeletion::DeleteDataset of a root feature class",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // Here the workspace gets just the name and type. Parks has subtypes, a domain and an
       // extension, so the deletion touches more than its table.
       return As<IDatasetDeletion>(h.workspace)->DeleteDataset(BString(u"Parks"), kDatasetTypeFeatureClass);
     }},
    // Moves between datasets.
    {"IFeatureDatasetCreation::AddDatasetToFeatureDataset of a root class",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // Both sides have to follow the move: the held Parks answers City as its dataset, and the
       // held City lists Parks among its members.
       return As<IFeatureDatasetCreation>(h.city)->AddDatasetToFeatureDataset(As<IDataset>(h.parks).Get());
     }},
    {"IDatasetContainerMove::MoveToWorkspaceRoot of a member",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // The opposite move. Wells is the origin of both relationship classes, which must go on
       // opening it as their origin from its new place.
       return As<IDatasetContainerMove>(h.workspace)->MoveToWorkspaceRoot(As<IDataset>(h.wells).Get());
     }},
    // Renames.
    {"IDataset::Rename of a class",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) { return As<IDataset>(h.owners)->Rename(BString(u"Holders")); }},
    {"IDataset::Rename of a member class",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) { return As<IDataset>(h.wells)->Rename(BString(u"Bores")); }},
    {"IDataset::Rename of a feature dataset",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) { return As<IDataset>(h.city)->Rename(BString(u"Town")); }},
    {"IDataset::Rename of a relationship class",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) { return As<IDataset>(h.wellOwners)->Rename(BString(u"Holds")); }},
    // Fields and indexes.
    {"IRowTable::AddField",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) { return h.owners->AddField(NewField(u"AGE", kFieldTypeInteger).Get()); }},
    {"IRowTable::DeleteField",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) { return h.parks->DeleteField(NewField(u"NAME", kFieldTypeString).Get()); }},
    {"IRowTable::DeleteIndex",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // No columns are given: the name alone tells which index is to be deleted.
       return h.owners->DeleteIndex(IndexOn(u"G4WELL_KEY", {}).Get());
     }},
    {"IRowTable::AddIndex",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       return h.owners->AddIndex(IndexOn(u"ByName", {{u"NAME", kFieldTypeString}}).Get());
     }},
    // IClassSchemaChange.
    {"IClassSchemaChange::AlterFieldDefaultValue where none was",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // SetUp gives DEPTH no default, so the field line changes from "default -" to "default 5".
       // An abort has to bring back the absence of a value and not just an earlier one.
       return Schema(h.wells)->AlterFieldDefaultValue(BString(u"DEPTH"), Variant(5.0));
     }},
    {"IClassSchemaChange::AlterFieldModelName where none was",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       return Schema(h.wells)->AlterFieldModelName(BString(u"DEPTH"), BString(u"Depth"));
     }},
    {"IClassSchemaChange::AlterModelName",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) { return Schema(h.owners)->AlterModelName(BString(u"People")); }},
    {"IClassSchemaChange::AlterAliasName",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) { return Schema(h.owners)->AlterAliasName(BString(u"Holders")); }},
    {"IClassSchemaChange::AlterFieldAliasName",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       return Schema(h.owners)->AlterFieldAliasName(BString(u"NAME"), BString(u"Who"));
     }},
    {"IClassSchemaChange::AlterFieldDomain",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // The domain is looked up by name in the held workspace, where SetUp stored it. Once it is
       // set, the line of the field RANK ends in "domain Ranks[0..10]".
       InterfacePtr<IAttributeDomain> ranks;
       As<IWorkspaceDomainStore>(h.workspace)->FindDomain(BString(u"Ranks"), ranks.Reset());
       return Schema(h.owners)->AlterFieldDomain(BString(u"RANK"), ranks.Get());
     }},
    // IClassSubtypes.
    {"IClassSubtypes::SetSubtypeFieldName and AddSubtype",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // The field must be named before a code can be added, and a failure there ends the row with
       // its own code. Owners has no subtypes before, so an abort must return it to a class
       // without a subtype field.
       auto subtypes = As<IClassSubtypes>(h.owners);
       const HRESULT hr = subtypes->SetSubtypeFieldName(BString(u"RANK"));
       return FAILED(hr) ? hr : subtypes->AddSubtype(3, BString(u"Third"));
     }},
    // IClassSubtypes of a class with subtypes.
    {"IClassSubtypes::DeleteSubtype",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) { return As<IClassSubtypes>(h.parks)->DeleteSubtype(2); }},
    {"IClassSubtypes::SetDefaultSubtypeCode",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) { return As<IClassSubtypes>(h.parks)->SetDefaultSubtypeCode(2); }},
    {"IClassSubtypes::SetDefaultValue",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // Shows in the line "subtype 1 NAME", which has no default before. The default of the field
       // itself, in the field line, is another value.
       return As<IClassSubtypes>(h.parks)->SetDefaultValue(1, BString(u"NAME"), Variant(u"Elm"));
     }},
    {"IClassSubtypes::SetDomain",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // Subtype 1 gets Old while subtype 2 keeps Ranks from SetUp. The two lines for KIND must
       // therefore show different domains after a commit.
       InterfacePtr<IAttributeDomain> old;
       As<IWorkspaceDomainStore>(h.workspace)->FindDomain(BString(u"Old"), old.Reset());
       return As<IClassSubtypes>(h.parks)->SetDomain(1, BString(u"KIND"), old.Get());
     }},
    // IClassValidation.
    {"IClassValidation::AddRule",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // A new rule for subtype 1, field KIND and domain Old. RuleText ends in "/1/KIND/Old" for
       // it, so it can be told from any rule that is there for subtype 2.
       auto rule = Create<IAttributeRule>(CLSID_AttributeRule);
       rule->SetSubtypeCode(1);
       rule->SetFieldName(BString(u"KIND"));
       rule->SetDomainName(BString(u"Old"));
       return As<IClassValidation>(h.parks)->AddRule(rule.Get());
     }},
    {"IClassValidation::DeleteRule",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       auto validation = As<IClassValidation>(h.parks);
       InterfacePtr<IEnumValidationRule> rules;
       InterfacePtr<IValidationRule> rule;
       HRESULT hr = validation->Rules(rules.Reset());
       // SetUp makes no call to AddRule on Parks, so a rule has to come from the subtypes and
       // domain it stores. Without one the row fails with E_FAIL, as otherwise it would pass
       // without having changed anything.
       if (SUCCEEDED(hr) && (!rules || rules->Next(rule.Reset()) != S_OK)) return E_FAIL;
       return FAILED(hr) ? hr : validation->DeleteRule(rule.Get());
     }},
    // IClassSchemaChange and IClassRegistrationByName: the instance class.
    {"IClassSchemaChange::AlterInstanceClsid",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // The first of two rows for the same change, here through the held class itself. The next
       // row makes it through the workspace by the class's name, where the held table has to
       // notice a change it was not asked for.
       return Schema(h.owners)->AlterInstanceClsid(Test::Uid(CLSID_Object).Get());
     }},
    {"IClassRegistrationByName::SetInstanceClassByName",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       return As<IClassRegistrationByName>(h.workspace)->SetInstanceClassByName(BString(u"Owners"), Test::Uid(CLSID_Object).Get());
     }},
    // IRelationshipClassAccess rules.
    {"IRelationshipClassAccess::AddRule",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       auto rule = Create<IRelationshipRule>(CLSID_RelationshipRule);
       rule->SetDestMaxCard(2);
       return As<IRelationshipClassAccess>(h.wellOwners)->AddRule(As<IValidationRule>(rule).Get());
     }},
    {"IRelationshipClassAccess::RemoveRule",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       InterfacePtr<IRuleEnumerator> rules;
       InterfacePtr<IValidationRule> rule;
       auto access = As<IRelationshipClassAccess>(h.wellOwners);
       HRESULT hr = access->EnumRules(rules.Reset());
       // Unlike the row that deletes a class's rule, this one adds what it needs itself, within
       // the same transaction. In that case the relationship class ends with as many rules as
       // before, whether the transaction is aborted or committed.
       if (SUCCEEDED(hr) && (!rules || rules->Next(rule.Reset()) != S_OK)) {  // none yet: one added first
         auto added = Create<IRelationshipRule>(CLSID_RelationshipRule);
         added->SetDestMaxCard(2);
         rule = As<IValidationRule>(added);
         hr = access->AddRule(rule.Get());
       }
       return FAILED(hr) ? hr : access->RemoveRule(rule.Get());
     }},
    {"IRelationshipClassSchemaEdit::SetBackwardLabel",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       return As<IRelationshipClassSchemaEdit>(h.wellOwners)->SetBackwardLabel(BString(u"owns"));
     }},
    {"IRelationshipClassSchemaEdit::SetForwardLabel and SetIsComposite",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // Two edits in one row, the second made only if the first succeeds. Both show in the line
       // of WellOwners, as the first part of "label" and as "composite 1".
       auto edit = As<IRelationshipClassSchemaEdit>(h.wellOwners);
       const HRESULT hr = edit->SetForwardLabel(BString(u"owned by"));
       return FAILED(hr) ? hr : edit->SetIsComposite(VARIANT_TRUE);
     }},
    // Geometric networks in a feature dataset.
    {"IDatasetGeometricNetworks::CreateNetworkInDataset",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // The network object is let go when the row returns and is not passed on in `made`. What is
       // left of the network is found through the held City, by its index and by the name Pipes.
       InterfacePtr<IGeometricNetworkAccess> network;
       return As<IDatasetGeometricNetworks>(h.city)->CreateNetworkInDataset(BString(u"Pipes"), 1, 0, nullptr, 0,
                                                                           network.Reset());
     }},
    {"IDatasetGeometricNetworks::CreateNetworkInDatasetShort",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       InterfacePtr<IGeometricNetworkAccess> network;
       return As<IDatasetGeometricNetworks>(h.city)->CreateNetworkInDatasetShort(BString(u"Pipes"), 1, 0,
                                                                                network.Reset());
     }},
    // Topologies in a feature dataset, their members and rules.
    {"IDatasetTopologies::CreateTopologyInDataset",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       InterfacePtr<ITopologyDataset> topology;
       return As<IDatasetTopologies>(h.city)->CreateTopologyInDataset(BString(u"Grid"), 0.001, -1, nullptr,
                                                                      topology.Reset());
     }},
    {"ITopologyDefinition::StoreClusterTolerance",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // Twice the 0.001 that MakeGrid stores, so the topology line changes from "tolerance
       // 0.001000" to "tolerance 0.002000". Grid has no members in this row.
       return As<ITopologyDefinition>(Test::Grid(h))->StoreClusterTolerance(0.002);
     },
     &Test::MakeGrid},
    {"ITopologyDefinition::SetClusterTolerance",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       return As<ITopologyDefinition>(Test::Grid(h))->SetClusterTolerance(0.05);
     },
     &Test::MakeGridOverAZone},
    {"ITopologyDefinition::SetMaxErrorCount",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) { return As<ITopologyDefinition>(Test::Grid(h))->SetMaxErrorCount(7); },
     &Test::MakeGrid},
    {"ITopologyDefinition::SetNothingTrusted and SetTrustedArea",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // The flag goes first and the area second, and the second is tried only if the first
       // succeeds. TrustText describes both, so an abort that undid just one of them would show.
       auto grid = As<ITopologyDefinition>(Test::Grid(h));
       const HRESULT hr = grid->SetNothingTrusted(VARIANT_TRUE);
       return FAILED(hr) ? hr : grid->SetTrustedArea(Test::Rectangle(0, 0, 10, 10).Get());
     },
     &Test::MakeGrid},
    {"IDataset::Rename of a topology",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // Queried without taking the interface for granted: a topology that is no dataset makes the
       // row return E_FAIL and so fail by name. The two rows that delete a topology and a network
       // do the same.
       auto grid = InterfacePtr<IDataset>::ConstructQuery(Test::Grid(h));
       return grid ? grid->Rename(BString(u"Mesh")) : E_FAIL;
     },
     &Test::MakeGridWithRule},
    {"IDataset::Delete of a topology",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // Grid has two members and a rule here. Besides the topology itself, the held Wells must
       // stop answering that it lies in one, and its table must stay.
       auto grid = InterfacePtr<IDataset>::ConstructQuery(Test::Grid(h));
       return grid ? grid->Delete() : E_FAIL;
     },
     &Test::MakeGridWithRule},
    {"IDataset::Delete of a geometric network",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // Pipes has members and a rule as well. Valves and Mains remain members of City and are
       // described through it, with their network ID.
       auto pipes = InterfacePtr<IDataset>::ConstructQuery(Test::Pipes(h));
       return pipes ? pipes->Delete() : E_FAIL;
     },
     &Test::MakePipesWithRule},
    {"ITopologyDataset::AddClass",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // Wells joins with the same numbers MakeGridOfWellsAndZones uses. The call is made on Grid,
       // yet the held Wells has to answer its new topology.
       return Test::Grid(h)->AddClass(As<IGeometryClass>(h.wells).Get(), 5, 1, 1, VARIANT_FALSE);
     },
     &Test::MakeGrid},
    {"ITopologyRuleCollection::AddRule",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       return As<ITopologyRuleCollection>(Test::Grid(h))->AddRule(Test::WellInZoneRule(h).Get());
     },
     &Test::MakeGridOfWellsAndZones},
    {"ITopologyRuleCollection::RemoveRule",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       auto rules = As<ITopologyRuleCollection>(Test::Grid(h));
       InterfacePtr<IRuleEnumerator> listed;
       // The rule is taken from the topology's own list and not built anew, so the one passed to
       // RemoveRule is one that is stored. An empty list gives null and in the end E_FAIL.
       const auto first = Test::FirstRule(rules->Rules(listed.Reset()), listed);
       auto rule = InterfacePtr<ITopologyRuleDefinition>::ConstructQuery(first);
       return rule ? rules->RemoveRule(rule.Get()) : E_FAIL;
     },
     &Test::MakeGridWithRule},
    {"ITopologyDefinition::TransferFrom",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // Grid has no members before, so the classes and the rule it lists afterwards come from
       // this call. By the mapping of YardToCity, the rule between YardWells and YardZones
       // concerns Wells and Zones in Grid.
       auto copier = Create<ITableDataCopier>(CLSID_TableDataCopier);
       return As<ITopologyDefinition>(Test::Grid(h))
           ->TransferFrom(Test::Mesh(h).Get(), copier.Get(), Test::YardToCity(h).Get(), VARIANT_TRUE, VARIANT_FALSE,
                          VARIANT_TRUE);
     },
     &Test::MakeGridAndYard},
    // The members and connectivity rules of a geometric network.
    {"IGeometricNetworkAccess::AddNetworkClass",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // Mains alone joins, so Valves shows the difference between a class of City inside the
       // network and one outside it.
       return Test::Pipes(h)->AddNetworkClass(Test::CityClass(h, u"Mains").Get(), BString(u"Enabled"), 0, nullptr);
     },
     &Test::MakePipes},
    {"IGeometricNetworkAccess::AddConnectivityRule",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       return Test::Pipes(h)->AddConnectivityRule(Test::MainAtValveRule(h).Get());
     },
     &Test::MakePipesOfValvesAndMains},
    {"IGeometricNetworkAccess::RemoveConnectivityRule",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       auto pipes = Test::Pipes(h);
       InterfacePtr<IRuleEnumerator> listed;
       auto rule = Test::FirstRule(pipes->EnumConnectivityRules(listed.Reset()), listed);
       return rule ? pipes->RemoveConnectivityRule(rule.Get()) : E_FAIL;
     },
     &Test::MakePipesWithRule},
    {"INetworkRuleValidation::RemoveSubtypeRules",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // Removes rules by the class and subtype they concern and not by a rule object, so the row
       // needs the ID of Mains and nothing from the rule list.
       const LONG mains = Test::ClassIdOf(Test::CityClass(h, u"Mains"));
       return As<INetworkRuleValidation>(Test::Pipes(h))->RemoveSubtypeRules(mains, 0);
     },
     &Test::MakePipesWithRule},
    {"INetworkMaintenance::AlterConnectivityRule",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       auto pipes = Test::Pipes(h);
       InterfacePtr<IRuleEnumerator> listed;
       const auto first = Test::FirstRule(pipes->EnumConnectivityRules(listed.Reset()), listed);
       auto rule = InterfacePtr<IJunctionConnectRule>::ConstructQuery(first);
       if (!rule) return E_FAIL;
       // The rule object handed out by the network is changed first and then passed back to be
       // stored. The description goes from "..4]" to "..2]" for the edges; after an abort the held
       // City must open a network that answers 4 again.
       rule->SetEdgeMaxCard(2);
       return As<INetworkMaintenance>(pipes)->AlterConnectivityRule(As<IValidationRule>(rule).Get());
     },
     &Test::MakePipesWithRule},
    // Spatial references.
    {"ISpatialReferenceChange::ChangeDatasetSpatialReference",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // The reference shows in two places, in the line of City and in the shape field of each
       // member. The held Wells must follow a change made on its dataset.
       return As<ISpatialReferenceChange>(h.city)->ChangeDatasetSpatialReference(OtherReference().Get());
     }},
    {"ISpatialReferenceUpkeep::AlterSpatialReference",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // The same change for a class at the root, whose reference stands in its own shape field.
       return As<ISpatialReferenceUpkeep>(h.parks)->AlterSpatialReference(OtherReference().Get());
     }},
    // IWorkspaceDomainStore.
    {"IWorkspaceDomainStore::AddDomain",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       LONG id = -1;
       // Reads "Added[0..7]" in the listing and in the search by name once committed; after an
       // abort neither may find it.
       return As<IWorkspaceDomainStore>(h.workspace)->AddDomain(Test::RangeDomain(u"Added", 7).Get(), &id);
     }},
    {"IWorkspaceDomainStore::DeleteDomain",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       return As<IWorkspaceDomainStore>(h.workspace)->DeleteDomain(BString(u"Old"));
     }},
    {"IWorkspaceDomainStore::AlterDomain",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       InterfacePtr<IAttributeDomain> ranks;
       As<IWorkspaceDomainStore>(h.workspace)->FindDomain(BString(u"Ranks"), ranks.Reset());
       // A new domain object that stands for the stored one: it has the same name and, from the
       // lines below, the same ID and owner, but the upper bound 99 in place of 10. Parks' subtype
       // 2 uses Ranks, so the new bound must show there too and not just in the list of domains.
       auto altered = Test::RangeDomain(u"Ranks", 99);
       LONG id = -1;
       BSTR owner = nullptr;
       ranks->DomainID(&id);
       ranks->Owner(&owner);
       altered->SetDomainID(id);
       altered->SetOwner(BString(Take(owner).c_str()));
       return As<IWorkspaceDomainStore>(h.workspace)->AlterDomain(altered.Get());
     }},
    // Class extensions and the workspace's extensions.
    {"IClassSchemaChange::AlterExtensionClsid",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // Owners has no extension before. Its line goes from "idle" with no colour to an extension
       // with the colour Blue, the reverse of the next row, which takes the extension from Parks.
       return Schema(h.owners)->AlterExtensionClsid(Test::Uid(kWardenClass).Get(), Test::Colour(u"Blue").Get());
     }},
    {"IClassSchemaChange::AlterExtensionClsid to none",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // Null for both the class and its properties takes the extension away. After an abort the
       // held Parks must answer Warden and the colour Green again.
       return Schema(h.parks)->AlterExtensionClsid(nullptr, nullptr);
     }},
    {"IClassSchemaChange::AlterInstanceClsid of a class with an extension",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // Changes the instance class of a class that also has an extension. Both are in one line of
       // the description, so an extension disturbed by the change shows beside it.
       return Schema(h.parks)->AlterInstanceClsid(Test::Uid(CLSID_Feature).Get());
     }},
    {"IClassSchemaChange::AlterExtensionProperties",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // The extension class stays and its property alone changes, from Green to Red.
       return Schema(h.parks)->AlterExtensionProperties(Test::Colour(u"Red").Get());
     }},
    {"IClassRegistrationByName::SetClassExtensionByName",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       return As<IClassRegistrationByName>(h.workspace)
           ->SetClassExtensionByName(BString(u"Owners"), Test::Uid(kWardenClass).Get(), Test::Colour(u"Blue").Get());
     }},
    {"IWorkspaceExtensionsHost::RegisterExtension",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // keeperClass_ provides the class behind the ID. The workspace's line of extensions is what
       // shows it: after an abort the held workspace must not go on hosting Keeper.
       return As<IWorkspaceExtensionsHost>(h.workspace)
           ->RegisterExtension(BString(u"Keeper"), Test::Uid(kKeeperClass).Get());
     }},
    // A table the dictionary did not know.
    {"IClassSchemaChange::RegisterClassInDictionary",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // The new ID is not looked at here. DescribeClass asks the held Notes for it, which was
       // opened while the dictionary did not know the table.
       LONG id = -1;
       return Schema(h.notes)->RegisterClassInDictionary(nullptr, nullptr, &id);
     }},
    // Attributed relationship classes.
    {"IWorkspaceTableAccess::CreateRelationshipClass attributed, and IRowTable::AddField of its attribute",
     [](Test& t, const Held& h, InterfacePtr<IUnknown>* made) {
       // Makes the class and adds its attribute in the same transaction, so an abort has to undo a
       // change to an object that was itself made in the transaction.
       return t.CreateAttributed(u"ParkShares", h.parks.Get(), h.owners.Get(), u"NAME", made);
     }},
    {"IDataset::Rename of an attributed relationship class",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       return As<IDataset>(h.wellShares)->Rename(BString(u"Stakes"));
     }},
    {"IDataset::Delete of an attributed relationship class",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) { return As<IDataset>(h.wellShares)->Delete(); }},
    {"IRowTable::AddField of an attributed relationship class",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       return As<IRowTable>(h.wellShares)->AddField(NewField(u"SINCE", kFieldTypeInteger).Get());
     }},
    {"IRowTable::DeleteField of an attributed relationship class's attribute",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // The stored value of 0.5 goes with the field. After an abort both the field and the value
       // must be back in what the held WellShares reads.
       return As<IRowTable>(h.wellShares)->DeleteField(NewField(u"SHARE", kFieldTypeDouble).Get());
     }},
    // The other schema changes of the interfaces.
    {"IClassMaintenance::ChangeClsidAndFeatureType",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // Parks is made with the feature type 1 and gets 11 here, which the "feature type" line of
       // DescribeClass shows.
       return As<IClassMaintenance>(h.parks)->ChangeClsidAndFeatureType(Test::Uid(CLSID_Feature).Get(), 11);
     }},
    {"ISubtypeFieldDefaults::StoreDomain",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // The same domain, subtype and field as in the SetDomain row, set through another
       // interface. Either way must reach what the held Parks answers.
       InterfacePtr<IAttributeDomain> old;
       As<IWorkspaceDomainStore>(h.workspace)->FindDomain(BString(u"Old"), old.Reset());
       return As<ISubtypeFieldDefaults>(h.parks)->StoreDomain(1, BString(u"KIND"), old.Get());
     }},
    {"IClassRowValidation::DeleteSubtypeRules",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       // Concerns subtype 2, the one that SetUp gave the domain Ranks.
       return As<IClassRowValidation>(h.parks)->DeleteSubtypeRules(2);
     }},
    {"IDatasetRelationshipClasses::CreateRelationshipClassInDataset",
     [](Test&, const Held& h, InterfacePtr<IUnknown>* made) {
       // Has the same two classes and keys as WellOwners but is made in City, so it must show
       // among the relationship classes of the held dataset as well as in those of Wells and
       // Owners.
       return As<IDatasetRelationshipClasses>(h.city)->CreateRelationshipClassInDataset(
           BString(u"Claims"), As<IUnknown>(h.wells).Get(), h.owners.Get(), Test::KeyedSettings(u"WELL_ID").Get(),
           made->Reset());
     }},
    {"IDatasetRelationshipClasses::AddRelationshipClassToDataset",
     [](Test&, const Held& h, InterfacePtr<IUnknown>*) {
       return As<IDatasetRelationshipClasses>(h.city)->AddRelationshipClassToDataset(h.wellOwners.Get());
     }},
};

void SchemaRollbackContractTest::MakeInATransaction(const SchemaCall& call, InterfacePtr<IUnknown>* made) {
  // Gives the row a new geodatabase and new held objects, so nothing an earlier row left can help
  // or hinder this one. Callers test for a fatal failure after this function, since its ASSERTs
  // return only to them.
  StartAfresh();
  ASSERT_FALSE(HasFatalFailure());
  // Runs before the transaction starts, so what it stores is there after an abort too and belongs
  // to the state the held objects must return to.
  if (call.prepare) (this->*call.prepare)(held_);
  ASSERT_FALSE(HasFatalFailure());
  // Started on the workspace the held objects came from. One started elsewhere would not cover the
  // calls made through them.
  ASSERT_EQ(As<IWorkspaceTransactions>(workspace_)->StartTransaction(), S_OK);
  // EXPECT lets the test go on after a failed call: the transaction is still ended and the held
  // objects compared, as a failed change must not leave them apart from the database either.
  EXPECT_TRUE(SUCCEEDED(call.call(*this, held_, made))) << Utf16ToUtf8(PendingError());
}

// Each call made in a transaction the caller aborts: the held objects answer what is stored, an
// object the call made answers (failures included) without a crash, and the call can be made again.
TEST_P(SchemaRollbackContractTest, AnAbortedSchemaChangeLeavesEveryHeldObjectAsAFreshOne) {
  // A first comparison with nothing changed. If held and fresh objects already differed here, a
  // difference after a row would say nothing about the row, so the test ends at once.
  const auto before = Describe(held_);
  const auto fresh = Describe(Open(Reopened()));
  ASSERT_EQ(before, fresh) << Difference(before, fresh);
  for (const SchemaCall& call : kSchemaCalls) {
    SCOPED_TRACE(call.name);
    InterfacePtr<IUnknown> made;
    MakeInATransaction(call, &made);
    ASSERT_FALSE(HasFatalFailure());
    auto transactions = As<IWorkspaceTransactions>(workspace_);
    ASSERT_EQ(transactions->AbortTransaction(), S_OK) << Utf16ToUtf8(PendingError());
    // The description of the new object is thrown away, because what it answers after the abort is
    // not laid down; it has to answer at all. An object that is no class, such as a dataset, gives
    // just "class missing".
    std::vector<std::string> ignored;
    if (made) DescribeClass(made.Get(), ignored);
    // Let go before the comparison, so that an object whose creation was undone is not still in
    // use while the database is opened anew.
    made = nullptr;
    ExpectHeldAsFresh();
    ASSERT_EQ(transactions->StartTransaction(), S_OK);
    // The second attempt would meet anything the abort left behind, such as a name still taken in
    // the held workspace. Its objects and changes are dropped by the abort that follows, and the
    // next row rebuilds the geodatabase.
    EXPECT_TRUE(SUCCEEDED(call.call(*this, held_, &made))) << "made again: " << Utf16ToUtf8(PendingError());
    made = nullptr;
    transactions->AbortTransaction();
  }
}

// The same calls committed: the held objects answer what the calls stored.
TEST_P(SchemaRollbackContractTest, ACommittedSchemaChangeLeavesEveryHeldObjectAsAFreshOne) {
  for (const SchemaCall& call : kSchemaCalls) {
    SCOPED_TRACE(call.name);
    InterfacePtr<IUnknown> made;
    MakeInATransaction(call, &made);
    ASSERT_FALSE(HasFatalFailure());
    auto transactions = As<IWorkspaceTransactions>(workspace_);
    // After this the changes are stored, so the fresh workspace sees them and the held objects
    // have to have kept them. A held object that fell back to its state from before the call fails
    // here, though it would pass the aborted test.
    ASSERT_EQ(transactions->CommitTransaction(), S_OK) << Utf16ToUtf8(PendingError());
    // The new object is not described by itself in this test. It is compared through the workspace
    // and the held objects, where its name is looked up.
    made = nullptr;
    ExpectHeldAsFresh();
  }
}

// Parameterised tests do not run until they are instantiated, which this does for each provider.
// StartAfresh reads the same parameter to choose how the database is removed.
KESTRUM_FOR_EACH_PROVIDER(SchemaRollbackContractTest);

}  // namespace
