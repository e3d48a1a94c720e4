#include "com/string_table.h"

#include <vector>

std::span<const ModuleString> ModuleStringTable() {
  static const std::vector<ModuleString> table = [] {
    // The module's strings other than the error messages, by ID. A subsystem adds the texts its
    // classes load here, one row each, e.g. {282, u"Geometric Network"},
    std::vector<ModuleString> all = {
        // The display names of the class descriptions (src/classes); 3 keeps its two blanks and its
        // trailing blank.
        {2, u"VORN Object"},
        {3, u"VORN  Feature "},
        {4, u"VORN Simple Junction Feature"},
        {5, u"VORN Simple Edge Feature"},
        {7, u"VORN Complex Edge Feature"},
        // The category texts of composite datasets (src/network): workspace kind, then dataset kind.
        {282, u"Geometric Network"},
        {283, u"ZNE"},
        {284, u"Local Geodatabase"},
        {340, u"Topology"},
        // The place of a parse error in a metadata document (src/metadata).
        {257, u"XML error on line"},
        {258, u"position"},
        // The display name of the FGDC metadata synchroniser (src/metadata).
        {303, u"FGDC CSDGM"},
        // The lineage steps of a copied or moved dataset's metadata (src/metadata).
        {367, u"Dataset copied."},
        {368, u"Dataset moved."},
        // The detail of a refused class name (src/classes).
        {306, u"Invalid characters in the object name"},
        // The messages and status texts of the connectivity repair tool (src/network): the messages
        // are formatted with an object ID and the tool's context.
        {380, u"Junction connected at coincident vertices avoided on edge OID=%d, feature class %s"},
        {381, u"Junction OID=%d, feature class %s has an invalid geometry"},
        {382, u"Edge OID=%d, feature class %s, has an invalid geometry"},
        {383, u"Orphan junction inserted for edge OID=%d, feature class %s"},
        {384, u"Indeterminate connectivity due to coincident junctions for edge OID=%d, feature class %s"},
        {385, u"Opening..."},
        {386, u"Closing..."},
        {387, u"Repairing (%s) ..."},
        {388, u"Establishing Connectivity (%s) ..."},
        {389, u"Cleaning ..."},
        {390, u"Processing Edge Elements..."},
        {391, u"Processing Junction Elements..."},
        {419, u"Verifying (%s) ..."},
        // The messages of a network feature's connectivity validation (src/network).
        {260, u"%s edge feature (subtype: %s) does not connect to %d %s junction features (subtype: %s)."},
        {261, u"%s edge feature (subtype: %s) does not connect to between %d and %d %s junction features "
              u"(subtype: %s)."},
        {262, u"The edge feature %s (subtype: %s) may not connect to the junction feature %s (subtype: %s)."},
        {263, u"%s edge feature (subtype: %s) may not connect to the %s edge feature (subtype: %s) via the %s "
              u"junction feature (subtype: %s)."},
        {264, u"%s junction feature (subtype: %s) may not connect to the %s edge feature (subtype: %s)."},
        {265, u"%s junction feature (subtype: %s) does not connect to %d %s edge features (subtype: %s)."},
        {273, u"%s junction feature (subtype: %s) does not connect to between %d and %d %s edge features "
              u"(subtype: %s)."},
        // The messages of an attribute rule about a value outside its domain (src/classes).
        {266, u"Field %s attribute value %d is not within range of %d and %d."},
        {267, u"Field %s attribute value %s is not within range of %s and %s."},
        {268, u"Field %s date value not within range."},
        {269, u"Field %s required value not specified."},
        {270, u"Field %s value type not supported."},
        {271, u"Field %s attribute value %d is not member of coded value domain."},
        {272, u"Field %s attribute value %s is not member of coded value domain."},
        // The messages of the object-class validator about a row's related objects (src/classes).
        {274, u"The feature %s (subtype: %s) may not be related to a %s (subtype: %s) because there is no "
              u"relationship rule."},
        {275, u"The feature %s (subtype: %s) has %d related %s (subtype: %s) features, thus violating the %s "
              u"relationship class that specifies %d-%d."},
        {289, u"%s feature (subtype: %s) may not participate in %d composite relationships."},
        {290, u"%s feature (subtype: %s) must participate in one composite relationship as a child."},
        {291, u"The feature %s (subtype: %s) may not be related to a %s (subtype: %s) because there is no "
              u"composite relationship rule."},
        // The notice that ends a cut-off message listing of a connectivity repair (src/network).
        {392, u"Too many warnings, listing stopped ..."},
        // The detail of a connectivity rebuild stopped at a junction without element (src/network).
        {311, u"A corrupt junction outside of the rebuild area was found at an edge endpoint; reapply tool with "
              u"enlarged rebuild area."},
        // The default name of a query table and the name of the object-ID field it adds
        // (src/querytables).
        {409, u"Query Table"},
        {410, u"OID"},
        // The details of a refused replica (src/editing, the workspace's replica registration).
        {413, u"Cannot have multiple child replicas in a database."},
        {415, u"Local GeoDatabase cannot be a parent replica."},
        // The category of every in-memory relationship class (src/relationships).
        {432, u"Memory relationship class"},
    };
    const std::span<const ModuleString> messages = ErrorMessageStrings();
    all.insert(all.end(), messages.begin(), messages.end());
    return all;
  }();
  return table;
}
