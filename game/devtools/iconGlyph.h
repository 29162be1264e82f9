// A glyph of the icon font the developer tools merge into ImGui's atlas, as
// UTF-8 text (all of its code points lie in the basic plane).
#pragma once

struct IconGlyph {
  char text[4];
  explicit IconGlyph(unsigned cp) {
    text[0] = char(0xE0 | (cp >> 12)), text[1] = char(0x80 | ((cp >> 6) & 0x3F)), text[2] = char(0x80 | (cp & 0x3F));
    text[3] = 0;
  }
};
