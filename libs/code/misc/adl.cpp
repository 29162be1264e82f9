// The AMD display library's GPU activity probe. The library exists only with
// AMD's proprietary driver; where it is missing every query reports "nothing".
#include "misc/qy_adl.h"

#include "misc/qy_heap.h"
#include "misc/qy_log.h"
#include "misc/qy_system.h"

namespace {

// The library's activity record: a size word, then clocks and the busy percentage.
struct AdlActivity {
  int size;
  int engineClock;
  int memoryClock;
  int vddc;
  int activityPercent;
  int currentPerformanceLevel;
  int currentBusSpeed;
  int currentBusLanes;
  int maximumBusLanes;
  int reserved;
};
// The library writes into this record, so its ten ints must keep their order and size.
static_assert(sizeof(AdlActivity) == 40);

using AdlAlloc = void* (*)(int);
using AdlCreate = int (*)(AdlAlloc, int);
using AdlDestroy = int (*)();
using AdlActivityGet = int (*)(int, AdlActivity*);

constexpr const char* ADL_LIBRARIES[] = {"libatiadlxx.so", "libatiadlxy.so"};

// Both are set after a successful init_adl and both are null after unload, so a non-null library
// means the probe is ready.
LibraryHandle adl_library = nullptr;
AdlActivityGet adl_activity_get = nullptr;

// Passed to the library, which calls it for memory it hands back.
void* adl_alloc(int size) { return dlmalloc(size_t(size)); }

// The function pointer goes with the library, as it points into its code.
void unload() {
  free_library(adl_library);
  adl_library = nullptr;
  adl_activity_get = nullptr;
}

LibraryHandle open_library() {
  for (const char* name : ADL_LIBRARIES)
    if (LibraryHandle lib = load_library(name)) return lib;
  return nullptr;
}

}  // namespace

bool init_adl() {
  if (adl_library) return true;
  adl_library = open_library();
  if (!adl_library) return false;
  auto create = reinterpret_cast<AdlCreate>(get_library_proc(adl_library, "ADL_Main_Control_Create"));
  // Neither is called here; a library lacking one of them is turned down as a whole.
  void* destroy = get_library_proc(adl_library, "ADL_Main_Control_Destroy");
  void* count = get_library_proc(adl_library, "ADL_Adapter_NumberOfAdapters_Get");
  adl_activity_get =
      reinterpret_cast<AdlActivityGet>(get_library_proc(adl_library, "ADL_Overdrive5_CurrentActivity_Get"));
  if (create && destroy && count && adl_activity_get) {
    // Zero is the library's success code. On any other result the library is unloaded, so a later
    // call starts afresh.
    if (create(adl_alloc, 1) == 0) return true;
    debug("ADL_Main_Control_Create failed!");
  }
  unload();
  return false;
}

// On failure *percent keeps its old value. A null percent just asks whether the query works.
bool get_gpu_activity(int* percent) {
  if (!adl_library || !adl_activity_get) return false;
  AdlActivity activity = {};
  // The size word must be filled in before the call.
  activity.size = sizeof activity;
  if (adl_activity_get(0, &activity) != 0) return false;
  if (percent) *percent = activity.activityPercent;
  return true;
}

// Destroy has to run while the library is still loaded. Afterwards init_adl may be called again.
void close_adl() {
  if (!adl_library) return;
  auto destroy = reinterpret_cast<AdlDestroy>(get_library_proc(adl_library, "ADL_Main_Control_Destroy"));
  if (destroy) destroy();
  unload();
}
