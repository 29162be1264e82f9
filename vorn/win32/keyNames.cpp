// Display names of the virtual-key codes: the named keys below, "#" and the
// two-digit hexadecimal code for every other code.
#include <cstdio>
#include <iterator>

#include "input.h"

namespace {
struct KeyName {
  int vk;
  const char* name;
};

// Each code must lie in 0 to 255, since the constructor below uses it as an index without a check;
// the order of entries is free.
const KeyName named_keys[] = {
    {0x01, "Left Mouse Button"}, {0x02, "Right Mouse Button"}, {0x04, "Middle Mouse Button"}, {0x08, "Backspace"},
    {0x09, "Tab"}, {0x0D, "Enter"}, {0x10, "Shift"}, {0x11, "Ctrl"}, {0x12, "Alt"}, {0x13, "Pause"},
    {0x14, "Caps Lock"}, {0x1B, "Escape"}, {0x20, "Space"}, {0x21, "Page Up"}, {0x22, "Page Down"}, {0x23, "End"},
    {0x24, "Home"}, {0x25, "Left Arrow"}, {0x26, "Up Arrow"}, {0x27, "Right Arrow"}, {0x28, "Down Arrow"},
    {0x2D, "Insert"}, {0x2E, "Delete"},
    {0x30, "0"}, {0x31, "1"}, {0x32, "2"}, {0x33, "3"}, {0x34, "4"}, {0x35, "5"}, {0x36, "6"}, {0x37, "7"},
    {0x38, "8"}, {0x39, "9"},
    {0x41, "A"}, {0x42, "B"}, {0x43, "C"}, {0x44, "D"}, {0x45, "E"}, {0x46, "F"}, {0x47, "G"}, {0x48, "H"},
    {0x49, "I"}, {0x4A, "J"}, {0x4B, "K"}, {0x4C, "L"}, {0x4D, "M"}, {0x4E, "N"}, {0x4F, "O"}, {0x50, "P"},
    {0x51, "Q"}, {0x52, "R"}, {0x53, "S"}, {0x54, "T"}, {0x55, "U"}, {0x56, "V"}, {0x57, "W"}, {0x58, "X"},
    {0x59, "Y"}, {0x5A, "Z"},
    {0x5B, "Left Win"}, {0x5C, "Right Win"}, {0x5D, "Application"},
    {0x60, "NumPad 0"}, {0x61, "NumPad 1"}, {0x62, "NumPad 2"}, {0x63, "NumPad 3"}, {0x64, "NumPad 4"},
    {0x65, "NumPad 5"}, {0x66, "NumPad 6"}, {0x67, "NumPad 7"}, {0x68, "NumPad 8"}, {0x69, "NumPad 9"},
    {0x6A, "Multiply"}, {0x6B, "Add"}, {0x6D, "Subtract"}, {0x6E, "Decimal"}, {0x6F, "Divide"},
    {0x70, "F1"}, {0x71, "F2"}, {0x72, "F3"}, {0x73, "F4"}, {0x74, "F5"}, {0x75, "F6"}, {0x76, "F7"},
    {0x77, "F8"}, {0x78, "F9"}, {0x79, "F10"}, {0x7A, "F11"}, {0x7B, "F12"},
    {0x90, "Num Lock"}, {0x91, "Scroll Lock"},
    {0xBA, "Semicolon"}, {0xBB, "Equals"}, {0xBC, "Comma"}, {0xBD, "Minus"}, {0xBE, "Period"}, {0xBF, "Slash"},
    {0xC0, "Grave"}, {0xDB, "Left bracket"}, {0xDC, "Backslash"}, {0xDD, "Right bracket"}, {0xDE, "Apostrophe"},
};
// This count must change together with the list, or the build stops.
static_assert(std::size(named_keys) == 102);

// Four bytes hold "#", two digits and the terminating null: 7 gives #07, 255 gives #FF. The name
// table points into this storage, so it must live as long.
char unnamed[256][4];

struct KeyNameTable {
  const char* names[256];
  // Every code first gets its generic name and the listed ones then replace it, so no entry stays
  // null: 0x08 goes from #08 to Backspace, while 0x07 keeps #07.
  KeyNameTable() {
    for (int i = 0; i < 256; i++) {
      snprintf(unnamed[i], sizeof unnamed[i], "#%02X", i);
      names[i] = unnamed[i];
    }
    for (const KeyName& k : named_keys) names[k.vk] = k.name;
  }
};
// Filled during static initialisation, before main; an initialiser in another source file could
// run earlier and find null names.
const KeyNameTable key_name_table;
}  // namespace

const char* const* const key_names = key_name_table.names;

// The returned text is static and must not be freed.
const char* getKeyName(int vk) { return vk < 0 || vk > 255 ? "?" : key_names[vk]; }
