// A saved module of the viewer's last run asks for a new run. The scene asks
// once a second while the developer tools are on, whatever the mode.
#include "devTools.h"
#include "fileNotify.h"
#include "generatorViewerMode.h"

void check_generator_viewer_files() {
  auto* viewer = static_cast<GeneratorViewerMode*>(generator_viewer_mode);
  for (const String& f : viewer->watchedFiles)
    if (was_physfs_file_changed(f.ptr())) {
      viewer->needRun = true;
      return;
    }
}
