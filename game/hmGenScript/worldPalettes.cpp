// Lines are read as the C library's line reader takes them into a 1024-byte
// buffer: up to a newline (kept) or 1023 characters, so a longer line goes on
// as a line of its own. Fields are split at every run of ',', ';', CR and LF;
// empty fields vanish. A value is an unsigned integer of automatic base
// (decimal, 0x hexadecimal, leading-zero octal); a field that is no number
// leaves its column out of the row, and a later row of the same name replaces
// the earlier one.
#include "worldPalettes.h"

#include <physfs.h>

#include <cstdlib>
#include <cstring>

#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"
#include "fileNotify.h"
#include "misc/qy_paths.h"
#include "scriptErrors.h"
#include "sqVMReload.h"
#include "squirrel/sqbind.h"

const char* const world_palettes_path = "gen/palettes.csv";

namespace {

String palettes_real_path;
int64_t palettes_mod_time = -1;

constexpr int LINE_BUFFER = 1024;
const char* const separators = ",;\r\n";

// The next line as the reader gives it; false at the end of the text.
bool next_line(const DynArray<char>& text, int& at, char (&line)[LINE_BUFFER]) {
  if (at >= text.num) return false;
  int len = 0;
  while (at < text.num && len < LINE_BUFFER - 1) {
    char c = text[at++];
    line[len++] = c;
    if (c == '\n') break;
  }
  line[len] = 0;
  return true;
}

void split_fields(const char* line, DynArray<String>& fields) {
  fields.clear();
  for (const char* p = line + strspn(line, separators); *p; p += strspn(p, separators)) {
    int len = int(strcspn(p, separators));
    fields.push(String(p, len));
    p += len;
  }
}

void read_whole(PHYSFS_File* f, DynArray<char>& text) {
  char buf[4096];
  PHYSFS_sint64 n;
  while ((n = PHYSFS_readBytes(f, buf, sizeof buf)) > 0)
    for (PHYSFS_sint64 i = 0; i < n; i++) text.push(buf[i]);
}

void add_row(SQVM* vm, const sqbind::SqObject& palettes, const DynArray<String>& columns,
             const DynArray<String>& fields) {
  sqbind::SqObject row = sqbind::create_table(vm, columns.num);
  row.setSlot(columns[0].ptr(), fields[0].ptr());
  for (int i = 1; i < fields.num && i < columns.num; i++) {
    const char* s = fields[i];
    char* end = nullptr;
    unsigned long v = strtoul(s, &end, 0);
    if (end != s) row.setSlot(columns[i].ptr(), int(uint32_t(v)));
  }
  palettes.setSlot(fields[0].ptr(), row);
}

}  // namespace

void load_world_palettes(SQVM* vm) {
  palettes_mod_time = script_file_time(world_palettes_path);
  palettes_real_path = get_real_path(world_palettes_path);
  PHYSFS_File* f = PHYSFS_openRead(world_palettes_path);
  if (!f) throw_script_error("can't open %s", world_palettes_path);
  DynArray<char> text;
  read_whole(f, text);
  PHYSFS_close(f);
  int at = 0;
  char line[LINE_BUFFER];
  if (!next_line(text, at, line)) throw_script_error("error reading %s", world_palettes_path);
  DynArray<String> columns, fields;
  split_fields(line, columns);
  sqbind::SqObject palettes = sqbind::create_table(vm, 50);
  sqbind::setGlobal(vm, "world_palettes", palettes);
  while (next_line(text, at, line)) {
    if (line[0] == '#') continue;
    split_fields(line, fields);
    // Without a header column the row has nowhere to keep its name.
    if (fields.num == 0 || columns.num == 0) continue;
    add_row(vm, palettes, columns, fields);
  }
}

bool world_palettes_changed() {
  return was_real_file_changed(palettes_real_path) && script_file_time(world_palettes_path) != palettes_mod_time;
}
