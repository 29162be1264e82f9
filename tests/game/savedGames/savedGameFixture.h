// A scratch write folder with one world script serving every gameplay mode of
// the tests ("explore" has a universe, of two worlds when generated, "sandbox"
// saves without one, "arena" keeps no saves), a double of the module's world
// whose step clones the state, and helpers over the slot files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gen/earthsea.h"
#include "physfsScratch.h"
#include "squirrel/sqbind.h"

class SavedGameFixture : public PhysfsScratch {
 protected:
  std::vector<std::unique_ptr<EarthseaData>> made;

  void SetUp() override;
  void TearDown() override;

  // Opens the mode and gives it a world and a game info table named `name`.
  void startGame(const char* mode, int slot, const char* name);
  // The universe table {enteredWorld = entered, worlds = [{id = 0}, ...]} in the world VM.
  void makeUniverse(int entered, int worlds);
  void newWorld();
  // From now on the module double's terrain blocks hold an older world's bytes.
  void handOutUsedBlocks();
  // How many worlds the module double made so far (any thread).
  int worldsMade() const;
  // A global of the world VM as an integer, -1 when absent.
  int worldGlobal(const char* name);

  std::filesystem::path slotFile(int slot, const char* file) const;
  std::string readFile(const std::filesystem::path& p) const;
  void writeFile(const std::filesystem::path& p, const std::string& bytes) const;
  // Every file under the scratch folder with its bytes, by relative path.
  std::vector<std::pair<std::string, std::string>> allFiles() const;
  // Those of one slot.
  std::vector<std::pair<std::string, std::string>> filesOf(int slot) const;
  std::string errorBar() const;
};
