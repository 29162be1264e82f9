/*
 * Turns the command line into a WorldgenArgs and checks it against the disk. One pass over argv
 * takes the program folder option and collects up to four positional words, which are converted
 * and range-checked next. Only then are the program folder, its world script and the mode looked
 * up, so a mistyped number is reported before a missing script. Each step prints its own reason
 * and hands back an exit code or false, and the first failure ends the parse.
 */
#include "worldgenArgs.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "misc/qy_paths.h"

namespace {

namespace fs = std::filesystem;

const char USAGE[] =
    "usage: worldgen [-program-folder DIR] [MODE [SEED [STEPS [OUTDIR]]]]\n"
    "  DIR     the program folder to read (default the one worldgen lies in)\n"
    "  MODE    a gameplay mode of DIR/gameModes (default sandbox)\n"
    "  SEED    the world's seed, a whole number from 0 to 18446744073709551615 (default 1)\n"
    "  STEPS   fluid steps after generation, a whole number (default 20)\n"
    "  OUTDIR  the folder the pictures go to (default the current folder)\n";

// A null why prints the usage alone, which is how a request for help is answered. The code is
// returned so that callers can pass it straight on.
int usage_error(const char* why, const char* what) {
  if (why) fprintf(stderr, "worldgen: %s%s\n", why, what);
  fputs(USAGE, stderr);
  return EXIT_USAGE;
}

// Decimal digits only, as the game's seed field takes them: the same seed
// makes the same world in both.
bool parse_whole(const char* text, uint64_t max, uint64_t& out) {
  uint64_t v = 0;
  for (const char* p = text; *p; p++) {
    if (*p < '0' || *p > '9') return false;
    unsigned d = unsigned(*p - '0');
    // Tests before multiplying, so v never passes max or wraps. With max 2147483647 and v
    // 214748364, a next digit 7 gives a limit of 214748364 and is taken; an 8 gives 214748363 and
    // is refused. max must be at least 9, or max - d could wrap.
    if (v > (max - d) / 10) return false;
    v = v * 10 + d;
  }
  out = v;
  // An empty text skips the loop and would otherwise pass as 0.
  return *text != 0;
}

// The folder worldgen lies in, found as the game finds its own.
bool find_own_folder(std::string& folder) {
  char path[4096];
  if (!get_exe_path(path, sizeof path)) {
    fprintf(stderr,
            "worldgen: can't find the folder worldgen lies in: name the program folder with -program-folder DIR\n");
    return false;
  }
  folder = path;
  return true;
}

// Without a current folder a relative name names nothing.
bool absolute_folder(const char* name, std::string& folder) {
  // With an error code, absolute reports a failure here instead of throwing.
  std::error_code ec;
  fs::path path = fs::absolute(name, ec);
  if (ec) {
    fprintf(stderr, "worldgen: can't find the folder %s: %s\n", name, ec.message().c_str());
    return false;
  }
  folder = path.lexically_normal().string();
  return true;
}

// Every mode's world script begins with the same file.
bool has_world_script(const std::string& folder) {
  // The folder must already end in '/': the script's path is appended directly, and self is the
  // same name with that last character cut off.
  std::string main = folder + "gen/main.nut";
  std::error_code ec;
  std::string self = folder.substr(0, folder.size() - 1);
  fs::file_status own = fs::status(self, ec);
  // Without this test, naming a plain file as the folder would be reported as a missing script.
  if (fs::exists(own) && !fs::is_directory(own)) {
    fprintf(stderr, "worldgen: %s is not a program folder: it is not a folder\n", self.c_str());
    return false;
  }
  fs::file_status st = fs::status(main, ec);
  if (fs::is_regular_file(st)) return true;
  // The type none means the status query itself failed, for instance for lack of permission, and
  // ec holds the reason. Otherwise nothing is there, or something other than a regular file.
  std::string why = st.type() == fs::file_type::none ? "can't be read: " + ec.message() : "is missing";
  fprintf(stderr, "worldgen: %s is not a program folder: its world script %s %s\n", folder.c_str(), main.c_str(),
          why.c_str());
  return false;
}

// The folders of gameModes that hold a mode's description, as the game scans them.
std::vector<std::string> modes_of(const std::string& folder) {
  std::vector<std::string> modes;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder + "gameModes", ec))
    if (e.path().filename().string()[0] != '.' && fs::is_regular_file(e.path() / "info.nut", ec))
      modes.push_back(e.path().filename().string());
  // Directory order is unspecified; sorting keeps the list printed by check_mode the same from run
  // to run.
  std::sort(modes.begin(), modes.end());
  return modes;
}

int check_mode(const WorldgenArgs& a) {
  std::vector<std::string> modes = modes_of(a.programFolder);
  if (std::find(modes.begin(), modes.end(), a.mode) != modes.end()) return 0;
  fprintf(stderr, "worldgen: no mode \"%s\" in %sgameModes; the modes are:", a.mode.c_str(), a.programFolder.c_str());
  for (const std::string& m : modes) fprintf(stderr, " %s", m.c_str());
  fputs("\n", stderr);
  return EXIT_USAGE;
}

// What is wrong with a SEED or STEPS the tool can't take: a negative whole
// number is named as such.
int bad_number(const char* name, const char* notWhole, const char* text) {
  uint64_t v = 0;
  // "-5" is named as negative, while "-5x" fails parse_whole after the dash and is reported as not
  // whole.
  bool negative = text[0] == '-' && parse_whole(text + 1, UINT64_MAX, v);
  std::string why = std::string(name) + (negative ? " can't be negative: " : notWhole);
  return usage_error(why.c_str(), text);
}

// MODE, SEED, STEPS and OUTDIR in their order, none required.
int take_positional(const char* const* positional, WorldgenArgs& a) {
  // Starts from the default, so a line without STEPS writes the same value back. INT_MAX as the
  // limit below makes the cast to int exact.
  uint64_t steps = uint64_t(a.steps);
  if (positional[0]) a.mode = positional[0];
  if (positional[1] && !parse_whole(positional[1], UINT64_MAX, a.seed))
    return bad_number("SEED", " is not a whole number from 0 to 18446744073709551615: ", positional[1]);
  if (positional[2] && !parse_whole(positional[2], INT_MAX, steps))
    return bad_number("STEPS", " is not a whole number: ", positional[2]);
  a.steps = int(steps);
  if (positional[3] && !*positional[3]) return usage_error("OUTDIR is empty", "");
  if (positional[3]) a.outDir = positional[3];
  return 0;
}

}  // namespace

int parse_worldgen_args(int argc, char** argv, WorldgenArgs& a) {
  const char* positional[4] = {};
  int n = 0;
  for (int i = 1; i < argc; i++) {
    bool folder = strcmp(argv[i], "-program-folder") == 0;
    // The folder is the next word whatever it begins with, and ++i below steps over it. If the
    // option is repeated, the last one holds.
    if (folder && (i + 1 == argc || !*argv[i + 1])) return usage_error("-program-folder needs a folder", "");
    if (folder) {
      if (!absolute_folder(argv[++i], a.programFolder)) return 1;
    } else if (argv[i][0] == '-' && !((n == 1 || n == 2) && isdigit(static_cast<unsigned char>(argv[i][1])))) {
      // A word with a dash is taken as an option unless it stands in the place of SEED or STEPS
      // and a digit follows the dash. So "sandbox -5" reaches bad_number, which can say that the
      // seed is negative.
      bool help = strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-help") == 0 || strcmp(argv[i], "-h") == 0;
      return usage_error(help ? nullptr : "no option ", argv[i]);
    } else if (n == 4) {
      return usage_error("one argument too many: ", argv[i]);
    } else {
      positional[n++] = argv[i];
    }
  }
  if (int code = take_positional(positional, a)) return code;
  if (a.programFolder.empty() && !find_own_folder(a.programFolder)) return 1;
  // The checks below and their messages append names directly to the folder.
  if (a.programFolder.back() != '/') a.programFolder += '/';
  if (!has_world_script(a.programFolder)) return 1;
  return check_mode(a);
}
