// Writes a building scheme file from its readable text form:
//
//   # comment                      (anywhere; blank lines are skipped)
//   tiles NAME...                  the tile table the file records, in index order
//   textures NAME...               the texture table
//   origin X Z                     world cell of the first cell (default 0 0)
//   cells W H                      then H lines of W cells, each "." (none),
//                                  "sel" (selected, no tile) or
//                                  TILE/TOP/SIDE/ORIENT by name and code 0..7
//   heights                        then H + 1 lines of W + 1 corner heights
//                                  (all 0 when absent)
//
// usage: bldgen INPUT.txt OUTPUT.bld; errors name the file and line.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "buildingScheme.h"
#include "buildingTables.h"
#include "misc/qy_streams.h"

namespace {

struct Reader {
  const char* path;
  std::ifstream in;
  int line = 0;

  // The next line that holds anything besides a comment, split into words.
  bool next(std::vector<std::string>& words) {
    std::string text;
    while (std::getline(in, text)) {
      line++;
      text = text.substr(0, text.find('#'));
      std::istringstream split(text);
      words.assign(std::istream_iterator<std::string>(split), {});
      if (!words.empty()) return true;
    }
    return false;
  }
  [[noreturn]] void fail(const std::string& message) {
    fprintf(stderr, "%s:%d: %s\n", path, line, message.c_str());
    exit(1);
  }
  int number(const std::string& word) {
    size_t used = 0;
    int v = 0;
    try {
      v = std::stoi(word, &used);
    } catch (...) {
    }
    if (used != word.size()) fail("not an integer: " + word);
    return v;
  }
};

template <class T>
int index_of(Reader& r, const DynArray<T>& table, const std::string& name) {
  for (int i = 0; i < table.size(); i++)
    if (name == table[i].name.ptr()) return i;
  r.fail("unknown name: " + name);
}

BuildingCell parse_cell(Reader& r, const std::string& word) {
  using namespace HeightmapRenderer;
  if (word == ".") return BuildingCell();
  if (word == "sel") return BuildingCell(BUILDING_SELECTED);
  std::vector<std::string> parts;
  std::istringstream split(word);
  for (std::string part; std::getline(split, part, '/');) parts.push_back(part);
  if (parts.size() != 4) r.fail("a cell is ., sel or TILE/TOP/SIDE/ORIENT: " + word);
  int orient = r.number(parts[3]);
  if (orient < 0 || orient > 7) r.fail("orientation out of 0..7: " + word);
  BuildingCell c;
  c.tile = uint32_t(index_of(r, building_tiles, parts[0]) + 1);
  c.topTexture = uint32_t(index_of(r, building_textures, parts[1]));
  c.sideTexture = uint32_t(index_of(r, building_textures, parts[2]));
  c.orientation = uint32_t(orient);
  return c;
}

void read_grid(Reader& r, int rows, int columns, const char* what, auto store) {
  std::vector<std::string> words;
  for (int row = 0; row < rows; row++) {
    if (!r.next(words)) r.fail(std::string("missing ") + what + " rows");
    if (int(words.size()) != columns) r.fail(std::string("wrong number of ") + what + " in a row");
    for (int col = 0; col < columns; col++) store(row, col, words[size_t(col)]);
  }
}

BuildingScheme read_scheme(Reader& r) {
  using namespace HeightmapRenderer;
  BuildingScheme s;
  std::vector<std::string> words;
  while (r.next(words)) {
    const std::string& key = words[0];
    if (key == "tiles" || key == "textures") {
      for (size_t i = 1; i < words.size(); i++) {
        if (key == "tiles")
          building_tiles.push().name = words[i].c_str();
        else
          building_textures.push().name = words[i].c_str();
      }
    } else if (key == "origin" && words.size() == 3) {
      s.x = r.number(words[1]), s.z = r.number(words[2]);
    } else if (key == "cells" && words.size() == 3) {
      int w = r.number(words[1]), h = r.number(words[2]);
      if (w < 0 || h < 0 || w > 256 || h > 256) r.fail("cells W H within 0..256");
      s.reset(s.x, s.z, w, h);
      read_grid(r, h, w, "cells", [&](int row, int col, const std::string& word) {
        s.cells[row * w + col] = parse_cell(r, word);
      });
    } else if (key == "heights" && words.size() == 1) {
      read_grid(r, s.h + 1, s.w + 1, "heights", [&](int row, int col, const std::string& word) {
        size_t used = 0;
        float v = 0;
        try {
          v = std::stof(word, &used);
        } catch (...) {
        }
        if (used != word.size()) r.fail("not a number: " + word);
        s.heights[row * (s.w + 1) + col] = v;
      });
    } else {
      r.fail("unknown line: " + key);
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: bldgen INPUT.txt OUTPUT.bld\n");
    return 2;
  }
  Reader r{argv[1], std::ifstream(argv[1])};
  if (!r.in) r.fail("can't open");
  BuildingScheme scheme = read_scheme(r);
  StdFileOutputStream out;
  if (!out.open(argv[2], "wb")) {
    fprintf(stderr, "%s: can't create\n", argv[2]);
    return 1;
  }
  try {
    scheme.save(out);
  } catch (const OutputStream::Exception& e) {
    fprintf(stderr, "%s: %s at %d\n", argv[2], e.message, e.position);
    return 1;
  }
  return 0;
}
