/*
 * Keeps two sets of books: sorted arrays of value locations and deaths, and occupancy bits for
 * registers and spill units. Lookups and insertions share one binary search, and the slot
 * allocators search the bitmap before claiming units through markUnits. Adding or removing a value
 * leaves the occupancy bits alone, so callers pair those steps with setUsed and setFree.
 */
#include "zell/asmgenState.h"

namespace {

// The first position whose register is not below reg.
template <class T>
int lower_bound(const DynArray<T>& a, uint16_t reg) {
  // With registers 3, 7 and 9, asking for 8 gives position 2 and asking for 10 gives 3, one past
  // the end, so callers test the bound before reading.
  int lo = 0, hi = a.num;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (a[mid].reg < reg)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace

ValueLocs* AsmGenState::findValue(uint16_t reg) {
  int at = lower_bound(values, reg);
  return at < values.num && values[at].reg == reg ? &values[at] : nullptr;
}

const ValueLocs* AsmGenState::findValue(uint16_t reg) const {
  return const_cast<AsmGenState*>(this)->findValue(reg);
}

ValueLocs& AsmGenState::addValue(uint16_t reg) {
  int at = lower_bound(values, reg);
  if (at == values.num || values[at].reg != reg) {
    ValueLocs v{reg, RegLoc(), RegLoc()};
    values.insert(at, 1, &v);
  }
  // The entry lives inside the array, so a later insertion or removal can leave this reference
  // stale.
  return values[at];
}

bool AsmGenState::removeValue(uint16_t reg) {
  int at = lower_bound(values, reg);
  if (at == values.num || values[at].reg != reg) return false;
  values.erase(at, 1);
  return true;
}

void AsmGenState::setDeath(uint16_t reg, int32_t index) {
  int at = lower_bound(deaths, reg);
  if (at < deaths.num && deaths[at].reg == reg) {
    deaths[at].index = index;
    return;
  }
  ValueDeath d{reg, index};
  deaths.insert(at, 1, &d);
}

int32_t AsmGenState::deathIndex(uint16_t reg) const {
  int at = lower_bound(deaths, reg);
  return at < deaths.num && deaths[at].reg == reg ? deaths[at].index : -1;
}

bool AsmGenState::isUnitUsed(int unit) const {
  int w = unit >> 5;
  // Units beyond the bitmap read as free, which is what ends the open search in allocSlots.
  return w < slotBits.num && (slotBits[w] >> (unit & 31) & 1);
}

bool AsmGenState::areUnitsFree(int unit, int n) const {
  for (int u = unit; u < unit + n; u++)
    if (isUnitUsed(u)) return false;
  return true;
}

void AsmGenState::markUnits(int unit, int n, bool used) {
  int last = (unit + n - 1) >> 5;
  if (last >= slotBits.num) {
    int old = slotBits.num;
    slotBits.resize(last + 1);
    for (int w = old; w <= last; w++) slotBits[w] = 0;
  }
  for (int u = unit; u < unit + n; u++) {
    uint32_t bit = 1u << (u & 31);
    slotBits[u >> 5] = used ? slotBits[u >> 5] | bit : slotBits[u >> 5] & ~bit;
  }
  if (used && unit + n > units) units = unit + n;
}

RegLoc AsmGenState::allocISlot() {
  int unit = units;
  for (int u = units - 1; u >= 0; u--)
    if (!isUnitUsed(u)) {
      unit = u;
      break;
    }
  markUnits(unit, 1, true);
  return RegLoc(unit * 4, ISTK);
}

RegLoc AsmGenState::allocDSlot() {
  int unit = units;
  // A single free unit at the top is not extended: with 5 units and just unit 4 free, the pair
  // becomes units 5 and 6.
  for (int u = units - 2; u >= 0; u--)
    if (areUnitsFree(u, 2)) {
      unit = u;
      break;
    }
  markUnits(unit, 2, true);
  return RegLoc(unit * 4, ISTK);
}

RegLoc AsmGenState::allocVSlot() {
  // With 5 units and no free group, this gives unit 8, offset 32; units 5 to 7 stay free for
  // smaller slots.
  int unit = (units + 3) & ~3;
  for (int u = 0; u + 4 <= units; u += 4)
    if (areUnitsFree(u, 4)) {
      unit = u;
      break;
    }
  markUnits(unit, 4, true);
  return RegLoc(unit * 4, VSTK);
}

RegLoc AsmGenState::allocSlots(int n) {
  if (n <= 0) return RegLoc();
  // The run may straddle the count: with 6 units and just unit 5 free, n = 3 takes units 5 to 7.
  int unit = 0;
  while (!areUnitsFree(unit, n)) unit++;
  markUnits(unit, n, true);
  return RegLoc(unit * 4, ISTK);
}

void AsmGenState::setUsed(RegLoc l) {
  if (!l.isValid()) return;
  switch (l.p) {
    case IREG: usedIRegs |= 1u << l.i; break;
    case VREG: usedVRegs |= 1u << l.i; break;
    case ISTK: markUnits(l.i / 4, 1, true); break;
    case VSTK: markUnits(l.i / 4, 4, true); break;
  }
}

void AsmGenState::setFree(RegLoc l) {
  if (!l.isValid()) return;
  switch (l.p) {
    case IREG: usedIRegs &= ~(1u << l.i); break;
    case VREG: usedVRegs &= ~(1u << l.i); break;
    // Frees one unit, so a pair from allocDSlot must be released half by half.
    case ISTK: markUnits(l.i / 4, 1, false); break;
    case VSTK: markUnits(l.i / 4, 4, false); break;
  }
}
