// Placeholder for the developer tools' generator viewer until it exists: its
// once-a-second file check has nothing to watch. The viewer deletes this file.
#include "devTools.h"

void check_generator_viewer_files() {}
