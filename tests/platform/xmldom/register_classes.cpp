// The tests of this program create documents by class ID: the class table receives the document
// class before any test runs, as in every module that creates it.
#include "xmldom/xmldom_classes.h"

[[maybe_unused]] static const bool registered = (RegisterXmlDomClasses(), true);
