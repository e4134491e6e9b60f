#include "shell/break_handler.h"

#include "archive/format.h"
#include "platform/signals.h"
#include "platform/temp_registry.h"

namespace velk {
namespace {

void (*volatile gRestore)() = nullptr;

// The break's work as a hook of the signal registry, in its files stage.
void OnBreak() { ControlC(); }

}  // namespace

int16_t ControlC() {
  CleanUp();  // async-signal-safe: builds the path without allocating
  // The terminal restore shows the text cursor and ends mouse reporting (the cursor and the mouse
  // cursor of the break handler).
  if (auto restore = gRestore) restore();
  return 0;
}

void InstallBreakHandler(void (*restoreTerminal)()) {
  gRestore = restoreTerminal;
  platform::AddSignalHook(platform::SignalStage::kFiles, OnBreak);
  platform::InstallTempCleanupOnSignals();  // the temporary files the commands have recorded
}

void RemoveBreakHandler() {
  platform::RemoveSignalHook(OnBreak);
  gRestore = nullptr;
}

}  // namespace velk
