// The files of one save, replaced together: each is written to "<file>.tmp"
// beside it, and only when every one was written and closed are the
// temporaries renamed over the old files. A save that is not committed deletes
// its temporaries, so a failure leaves the old files as they were.
//
// PhysicsFS has no rename: the rename works on the write folder's native paths.
#pragma once

#include "misc/qy_streams.h"
#include "misc/qy_utils.h"

// What a temporary's name adds to its file's name.
constexpr char TEMPORARY_SUFFIX[] = ".tmp";

// Renames a file of the write folder over another; false when it cannot.
bool rename_in_write_folder(const char* from, const char* to);

class AtomicSave {
 public:
  static constexpr int MAX_FILES = 3;  // info, universe and world

  AtomicSave() = default;
  ~AtomicSave();
  AtomicSave(const AtomicSave&) = delete;
  AtomicSave& operator=(const AtomicSave&) = delete;

  // Opens the temporary of the virtual path; throws "Can't create output file".
  void open(PhysFSFileOutputStream& out, const char* path);
  // Closes the stream; a failed final write throws.
  static void close(PhysFSFileOutputStream& out);
  // Renames the temporaries over their files; throws naming a file that fails.
  void commit();
  // Whether the save replaces the file of this virtual path.
  bool writes(const char* path) const;

 private:
  TempString<260> files[MAX_FILES];
  int count = 0;
  int renamed = 0;
};
