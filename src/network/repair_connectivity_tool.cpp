// RepairConnectivityTool: the object, its log, the sink and the progress steps.
//
// RepairConnectivityTool writes its log as UTF-8 with "\r\n" line ends ("Error(context): text",
// "Warning(context): text", "text at 03/01 02PM:15:30"), opened through platform/system's
// OpenLogFile (created or truncated, a symbolic link as the last part refused); the error and
// warning counters count with or without a log. The progress steps the sink only when the count
// lands on an exact multiple of the step size. Its edit context: on a multi-user workspace whose
// network is not registered as versioned (IDatasetLifecycle::IsRegisteredAsVersioned FALSE), or
// when asked, no session (the network's schema lock made exclusive, the logical network readied for
// direct edits); otherwise the workspace's session, started by the tool when none runs, and an
// operation unless one is open. Stopping saves a session the tool started once (when saving fails
// it is ended unsaved and the save's failure answered); an aborted run ends it unsaved, and so does
// the tool's destructor when a run left it open. An operation or session of the caller is never
// ended.
#include "network/repair_connectivity_tool.h"

#include <string>
#include <utility>

#include "com/module.h"
#include "interfaces/editing.h"
#include "system/files.h"
#include "system/time.h"
#include "wendle/bstring.h"

namespace repair_tool_log {

// Two decimal digits of `value` (0 to 99).
void AppendTwoDigits(String& text, unsigned value) {
  text += OLECHAR(u'0' + value / 10 % 10);
  text += OLECHAR(u'0' + value % 10);
}

// The step size of a run of `total` units.
uint32_t StepSizeFor(uint32_t total) {
  if (total <= 9) return 1;
  if (total <= 9999) return 10;
  if (total <= 99999) return 100;
  if (total <= 999999) return 500;
  return 1000;
}

}  // namespace repair_tool_log

String RepairLogTime(const SYSTEMTIME& time) {
  using repair_tool_log::AppendTwoDigits;
  const unsigned hour12 = time.wHour % 12 == 0 ? 12 : time.wHour % 12;
  String text;
  AppendTwoDigits(text, time.wMonth);
  text += u'/';
  AppendTwoDigits(text, time.wDay);
  text += u' ';
  AppendTwoDigits(text, hour12);
  text += time.wHour < 12 ? u"AM:" : u"PM:";
  AppendTwoDigits(text, time.wMinute);
  text += u':';
  AppendTwoDigits(text, time.wSecond);
  return text;
}

RepairConnectivityTool::RepairConnectivityTool() { networkExtent_.SetEmpty(); }

RepairConnectivityTool::~RepairConnectivityTool() {
  // A run that ends without stopping its edit context does not leave the tool's session open, even
  // when its operation cannot be aborted.
  if (editOperationOpen_ || editSessionOpened_) StopRepairEditOperation(true);
  if (editSessionOpened_) {
    if (auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(workspace_)) editing->StopEditing(VARIANT_FALSE);
  }
  network_ = nullptr;
  if (logFile_) std::fclose(logFile_);
  progressSink_ = nullptr;
  workspace_ = nullptr;
}

// --- The log ---

HRESULT RepairConnectivityTool::OpenRepairLog(const OLECHAR* path) {
  if (logFile_) std::fclose(std::exchange(logFile_, nullptr));
  if (!path) return S_OK;
  logFile_ = OpenLogFile(path);
  return logFile_ ? S_OK : E_FAIL;
}

void RepairConnectivityTool::WriteRepairLogText(const String& text) {
  if (!logFile_) return;
  // A text that cannot be converted loses only what cannot be converted: ToUtf8 never copies raw
  // units. Write failures are ignored.
  const std::string bytes = text.ToUtf8();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), logFile_);
  std::fflush(logFile_);
}

void RepairConnectivityTool::LogRepairError(const String& text) {
  ++errorCount_;
  String line;
  line.Format(u"Error(%s): %s\r\n", context_, text);
  WriteRepairLogText(line);
}

void RepairConnectivityTool::LogRepairWarning(const String& text) {
  ++warningCount_;
  String line;
  line.Format(u"Warning(%s): %s\r\n", context_, text);
  WriteRepairLogText(line);
}

void RepairConnectivityTool::LogRepairTimestamp(const String& text) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  String line;
  line.Format(u"%s at %s\r\n", text, RepairLogTime(now));
  WriteRepairLogText(line);
}

// --- The sink ---

HRESULT RepairConnectivityTool::SetRepairProgressSink(IUnknown* sink) {
  if (!sink) return E_POINTER;
  progressSink_.QueryFrom(sink);
  return S_OK;
}

HRESULT RepairConnectivityTool::SetRepairStatus(const String& text) {
  if (progressSink_) progressSink_->SetStatus(BString(text.c_str()));
  return S_OK;
}

HRESULT RepairConnectivityTool::ReportRepairMessage(UINT id, LONG value) {
  if (!progressSink_) return S_OK;
  const String format(id, GetResourceModule());
  String message;
  message.Format(format.c_str(), value, context_);
  progressSink_->AddMessage(BString(message.c_str()));
  return S_OK;
}

HRESULT RepairConnectivityTool::ReportRepairFeature(LONG classId, LONG objectId) {
  if (progressSink_) progressSink_->AddFeature(classId, objectId);
  return S_OK;
}

// --- Progress ---

HRESULT RepairConnectivityTool::BeginRepairProgress(uint32_t total) {
  progressCount_ = 0;
  progressStepSize_ = repair_tool_log::StepSizeFor(total);
  progressSteps_ = total / progressStepSize_;
  if (progressSink_) {
    progressSink_->SetStepCount(LONG(progressSteps_));
    progressSink_->SetStepSize(1);
  }
  return S_OK;
}

int RepairConnectivityTool::StepRepairProgress(uint32_t units) {
  progressCount_ += units;
  if (!progressSink_ || progressCount_ % progressStepSize_ != 0) return 0;
  progressSink_->Step();
  VARIANT_BOOL cancel = VARIANT_FALSE;
  progressSink_->QueryCancel(&cancel);
  return cancel == VARIANT_TRUE ? 1 : 0;
}

HRESULT RepairConnectivityTool::GetRepairCounts(LONG* errors, LONG* warnings, BYTE* staleElementsFound) const {
  if (!errors || !warnings || !staleElementsFound) return E_POINTER;
  *errors = errorCount_;
  *warnings = warningCount_;
  *staleElementsFound = staleElementsFound_;
  return S_OK;
}
