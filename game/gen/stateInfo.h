// StateInfo: the one record per world state that holds its clock and the mana
// no object owns.
#pragma once

struct StateInfo {
  int time = 0;                // updates since the world started
  bool needManaRecalc = true;  // the mana step must recount owned mana; not saved
  double unownedMana = 0.0;

  int getTime() const { return time; }
  void setTime(const int& v) { time = v; }
  double getTimeSec() const { return time * 0.05; }
  bool getNeedManaRecalc() const { return needManaRecalc; }
  void setNeedManaRecalc(const bool& v) { needManaRecalc = v; }
  double getUnownedMana() const { return unownedMana; }
};
