// The folder the pictures go to, made and tried before a world is made: a
// folder that can't be made or written ends the tool with the system's
// reason before the world takes its seconds, and a run that ends without
// pictures, or is ended by a signal, takes away the folders it made.
#pragma once

#include <string>
#include <vector>

struct PicturesFolder {
  std::vector<std::string> made;  // the folders this run made, deepest first

  // Makes `dir` and the folders above it that are missing, and writes and
  // removes a file in it; false, with the reason said on standard error,
  // when it can't, with nothing made left behind.
  bool make(const std::string& dir);
  // Removes the folders this run made, those left empty.
  void removeMade();
};
