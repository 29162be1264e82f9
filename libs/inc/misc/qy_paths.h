// The program's folder, the user folder and conversions between virtual
// (PhysicsFS) paths and native ones. Results are TempString<260>: at most 259
// characters. Native paths use '/'.
#pragma once

#include <cstdint>

#include "misc/qy_utils.h"

using PathString = TempString<260>;

// The program's folder with its trailing '/'; empty when it cannot be read.
extern char app_path[260];
// The program's own folder name inside the user's data folder.
extern const char app_folder_word[];

// The full name of the running program; false when it cannot be read or does not fit.
bool get_exe_filename(char* buffer, unsigned size);
// The program's folder, separator kept; false on the failures of get_exe_filename.
bool get_exe_path(char* buffer, unsigned size);
// Cuts a file name right after its last '/'; a name without one becomes "".
void cut_to_folder(char* path);

// Modification time in seconds since 1970; 0 when the file cannot be examined.
int64_t get_file_time(const char* path);

// An absolute, normalised native path; relative paths are taken from app_path.
// A null path gives app_path; a result that does not fit gives "".
PathString make_full_path(const char* path);
// The native path of a virtual file: its mount folder followed by the path; ""
// when the file is in no mount or the result does not fit.
PathString get_real_path(const char* virtualPath);
// Whether a typed name stays inside the folder it is joined to: no ':' or '\\'
// anywhere (PhysicsFS refuses them), no leading '/' and no "." or ".." element.
// Names typed into the tools pass this before anything resolves them natively.
bool is_safe_virtual_path(const char* path);

// $XDG_DATA_HOME (default ~/.local/share) with a trailing '/'; app_path when
// neither is known.
PathString get_appdata_path();
PathString get_appdata_path(const char* name);
// The user folder + name; with "" the user folder itself, ending in '/'.
PathString get_appdata_folder_path(const char* name);
// Whether get_appdata_folder_path(name) fits, for what must not fail on it.
bool appdata_folder_path_fits(const char* name);
// Like mkdir -p: a fresh machine may lack even the user folder's parents.
void create_folders(const char* path);
