// The tools' main menu bar: the console toggle, the mode buttons and cheats,
// the Tools, Profiler and Debug menus, and help, frame rate and Hide at the
// right edge.
#pragma once

void devtools_menu_bar();
