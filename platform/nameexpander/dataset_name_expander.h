// DatasetNameExpander: the stand-in for the replica tools' dataset-name expander, created through
// the class table by CLSID_DatasetNameExpander (nameexpander_classes.h). Expand answers a new tree
// (expanded_name_tree.h) of one item per input name, in input order; the item of a feature
// dataset's name (dataset type 4) holds the names of its feature classes, relationship classes,
// geometric networks and topologies, in that order, as the name's member lists give them
// (IFeatureDatasetNameContents, and IFeatureDatasetNameContentsEx for the topologies; a list the
// name does not offer is left out). With the first option on, Expand also opens the workspace name
// and asks its IWorkspaceDatasetCheck whether each input dataset name (type and name) is taken.
// The expander keeps only its two options between calls. One thread.
#pragma once

#include "interfaces/name_expansion.h"
#include "ole/platform_object.h"

class ExpandedNameList;
struct IDatasetMoniker;
struct IWorkspaceDatasetCheck;

class DatasetNameExpander final : public PlatformObject<DatasetNameExpander, IDatasetNameExpander> {
 public:
  // A new expander with both options on, one reference; null when memory runs out.
  static DatasetNameExpander* Make() { return Create(); }

  HRESULT SetOption(LONG option, VARIANT_BOOL on) override;
  HRESULT Option(LONG option, VARIANT_BOOL* on) override;
  HRESULT Expand(IEnumNameMoniker* names, INameMoniker* workspaceName, IExpandedNameList** tree,
                 VARIANT_BOOL* exists) override;

 private:
  friend class PlatformObject<DatasetNameExpander, IDatasetNameExpander>;
  DatasetNameExpander() = default;

  // The option flag `option` stands for; null for another option.
  bool* OptionFlag(LONG option) noexcept;

  bool reportExisting_ = true;
  bool secondOption_ = true;
};
