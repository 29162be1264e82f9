// The cell operations of the fluid simulation on the layers HeightmapData points
// at. Amounts are in fixed-point units (1/8192); where water meets lava both turn
// into rock in equal parts, with a puff of vapour at high quality.
#pragma once

namespace HeightmapData {

// amount >= 1 adds water, reacting with lava; amount <= 0 removes up to -amount
// of water and leaves lava alone.
void addWater(int index, int amount);
// amount >= 1 adds lava, reacting with water; amount <= 0 removes up to -amount
// of lava and leaves water alone.
void addLava(int index, int amount);
// Raises land and target; the first time, recolours the cell as solidified lava.
void addRock(int index, float height);
// Forwarded to the game-logic module at high quality only.
void water_vapor_fx(int x, int z, float y, float amount);

}  // namespace HeightmapData

constexpr unsigned LAVA_ROCK_COLOR = 0x00030303u;
constexpr unsigned LAVA_ROCK_TOP_COLOR = 0x800A0A0Au;
