// What a run has put on disk that it must take away if it does not end well:
// the folders it made and its temporary files. A signal that ends the tool
// (Ctrl-C, a kill) takes them away too, so its names are kept in fixed buffers
// that a signal handler can read; only the main thread adds or forgets names.
#pragma once

#include <string>

// A folder the run made, named before anything is made inside it: the
// deepest first, so that each is empty when its turn comes.
void leftover_folder(const std::string& path);
// A temporary file, named before it is created.
void leftover_temporary(const std::string& path);
// The run removed or kept them: a signal from now on leaves them be.
void forget_leftover_folders();
void forget_leftover_temporaries();
// Removes the temporaries, then the folders: async-signal-safe, and on any
// thread, for a run that ends where the main thread can't clean up.
void take_leftovers();
// SIGINT, SIGTERM and SIGHUP remove the temporaries, then the folders, and end
// the tool by the signal itself, so that its caller sees why it ended (a
// shell's 130, 143 and 129). A size limit's SIGXFSZ is ignored: the write it stops fails
// with EFBIG, whose reason the tool reports with the file's name.
void take_leftovers_on_signals();
