// The world VM is entered by one thread at a time: the step's tasks during a
// step (and world generation on its worker), the main thread between steps.
// Frame-time users run their calls between steps through run_when_safe. Every
// entry into the VM holds a WorldVmEntry for the call; debug builds stop at an
// entry from a second thread while another holds the VM. Nesting on one
// thread (a hook calling natives that call back) is allowed.
#pragma once

class WorldVmEntry {
 public:
  WorldVmEntry();
  ~WorldVmEntry();
  WorldVmEntry(const WorldVmEntry&) = delete;
  WorldVmEntry& operator=(const WorldVmEntry&) = delete;
};

// Whether some thread other than the caller holds the VM now.
bool world_vm_held_elsewhere();
