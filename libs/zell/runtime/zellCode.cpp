// The compiled program: its maps, name table, owned records and code block.
#include "zell/runtime/zellCode.h"

#include <murmurhash.h>

#include <cstring>

#include "zell/runtime/zellVM.h"

size_t ZellNameHash::operator()(std::string_view s) const {
  uint32_t h;
  lmmh_x86_32(s.data(), unsigned(s.size()), 0, &h);
  return h;
}

ZellCode::ZellCode()
    : initEntry(0), emptyEntry(0), functions(8), classes(8), nameOffsets(8), codeBlock(nullptr), section1(0), codeSize(0) {}

ZellCode::~ZellCode() {
  if (codeBlock) low_region_unmap(codeBlock, codeSize);
  for (void* p : dataBlocks) dlfree(p);
  // destroy() frees the field records too; method descriptors lie in the code block and went with
  // it.
  for (auto& entry : classes) entry.second->destroy();
  // The keys point into the block unmapped above; clear() drops the nodes without reading them.
  functions.clear();
  classes.clear();
}

ZellVM* ZellCode::createVM() { return ZellVM::create(this); }

ZellFuncDesc* ZellCode::findFunction(std::string_view name) const {
  auto it = functions.find(name);
  return it == functions.end() ? nullptr : it->second;
}

ZellClassDesc* ZellCode::findClass(std::string_view name) const {
  auto it = classes.find(name);
  return it == classes.end() ? nullptr : it->second;
}

void ZellCode::addName(uint32_t address, std::string_view name) {
  // An offset stays valid when nameText moves as it grows. After a first name of three letters the
  // next starts at 4, past the NUL.
  nameOffsets[address] = uint32_t(nameText.num);
  nameText.append(int(name.size()), name.data());
  nameText.push(0);
}

// The pointer leads into nameText, so it holds only until the next addName(). An unknown address
// gives null.
const char* ZellCode::nameOf(uint32_t address) const {
  auto it = nameOffsets.find(address);
  return it == nameOffsets.end() ? nullptr : nameText.data + it->second;
}

void ZellCode::setCodeBlock(void* block, uint32_t size, uint32_t sec1) {
  // The destructor unmaps a single block, so a second one must not replace it.
  ASSERT(!codeBlock);
  codeBlock = block;
  codeSize = size;
  section1 = sec1;
}

ZellFieldDesc* ZellFieldDesc::create(int offset, uint32_t type, const char* name) {
  size_t len = strlen(name);
  auto* f = static_cast<ZellFieldDesc*>(dlmalloc(sizeof(ZellFieldDesc) + len + 1));
  if (!f) fatal("Not enough memory for script");
  f->offset = offset;
  f->type = type;
  char* text = reinterpret_cast<char*>(f + 1);
  memcpy(text, name, len + 1);
  f->name.set(text);
  return f;
}

ZellClassDesc* ZellClassDesc::create(const char* name, ZellClassDesc* base, int methodCount, int fieldCount, bool native) {
  size_t words = size_t(methodCount) + size_t(fieldCount), len = strlen(name);
  // One block holds header, slots and name: two methods, one field and a three-letter name take 28
  // + 12 + 4 = 44 bytes.
  auto* d = static_cast<ZellClassDesc*>(dlmalloc(sizeof(ZellClassDesc) + 4 * words + len + 1));
  if (!d) fatal("Not enough memory for script");
  d->newInst = 0;
  d->freeInst = 0;
  d->native = native;
  d->base.bits = base ? pack_ptr32(base) : 0;
  d->methodCount = methodCount;
  d->fieldCount = fieldCount;
  // Slots not yet set read as null, which dlfree() in destroy() accepts.
  memset(d->slots, 0, 4 * words);
  char* text = reinterpret_cast<char*>(d->slots + words);
  memcpy(text, name, len + 1);
  d->name.set(text);
  return d;
}

// The field pointers live in the record's own slots, so the fields go first. The base is only
// referred to and stays.
void ZellClassDesc::destroy() {
  for (int i = 0; i < fieldCount; i++) dlfree(field(i));
  dlfree(this);
}
