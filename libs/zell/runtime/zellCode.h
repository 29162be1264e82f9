// The compiled program and the run-time records through which the runtime, the
// generated thunks and the host reach its functions and classes.
//
// Type words inside compiled data are run-time type words: a static word with
// low bits 00 unchanged, a function type as ZellFuncType* | 1, a class as
// ZellClassDesc* | 2 and a class instance as ZellClassDesc* | 3. The records
// keep 32-bit fields because compiled code reads them by offset; everything they
// point at lies in the low 2 GiB.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"
#include "zell/runtime/zellPtr32.h"

struct ZellVM;
struct ZellBaseClass;

// The run-time signature of a function; 24 bytes followed by the parameter words.
struct ZellFuncType {
  uint32_t returnType;
  uint32_t thisType;  // owning class's instance word for a method, 4096 when it captures outers, else 0
  int32_t paramCount;
  int32_t outerCount;
  uint8_t varargs;
  uint8_t needVM;     // the function receives the ZellVM
  uint16_t pad;
  Ptr32<uint32_t> params;  // points right behind this header

  // Makes a record in the shared heap with room for the parameter words.
  static ZellFuncType* create(uint32_t returnType, uint32_t thisType, int paramCount, int outerCount,
                              bool varargs, bool needVM, const uint32_t* paramTypes);
  bool operator==(const ZellFuncType& other) const;
  String typeToString() const;
};
static_assert(sizeof(ZellFuncType) == 24);

// Five words in the code area, twice per function: the direct descriptor (entry =
// compiled body or native function) and the closure descriptor (entry = closure
// wrapper, closureDesc = itself).
struct ZellFuncDesc {
  uint32_t entry;
  uint32_t dispatch;   // dynamic-dispatch thunk
  Ptr32<ZellFuncType> type;
  Ptr32<const char> name;  // "class.method" for methods, 0 for a function literal
  Ptr32<ZellFuncDesc> closureDesc;
};
static_assert(sizeof(ZellFuncDesc) == 20);

// A field of a class; from the shared heap with its name behind it.
struct ZellFieldDesc {
  int32_t offset;
  uint32_t type;  // run-time type word
  Ptr32<const char> name;

  static ZellFieldDesc* create(int offset, uint32_t type, const char* name);
};
static_assert(sizeof(ZellFieldDesc) == 12);

using ZellFreeInstFn = void (*)(ZellBaseClass*);

// One per class, from the shared heap: seven words, a ZellFuncDesc* per method
// slot, a ZellFieldDesc* per field, then the class name.
struct ZellClassDesc {
  uint32_t newInst;   // instance-creation entry
  uint32_t freeInst;  // instance-release entry, called with the instance
  uint32_t native;
  Ptr32<ZellClassDesc> base;  // 0 for a root class
  Ptr32<const char> name;
  int32_t methodCount;
  int32_t fieldCount;
  uint32_t slots[];  // methods, then fields

  static ZellClassDesc* create(const char* name, ZellClassDesc* base, int methodCount, int fieldCount, bool native);
  // Frees the record and its field records.
  void destroy();
  ZellFuncDesc* method(int i) const { return unpack_ptr32<ZellFuncDesc>(slots[i]); }
  ZellFieldDesc* field(int i) const { return unpack_ptr32<ZellFieldDesc>(slots[methodCount + i]); }
  void setMethod(int i, const ZellFuncDesc* f) { slots[i] = f ? pack_ptr32(f) : 0; }
  void setField(int i, const ZellFieldDesc* f) { slots[methodCount + i] = f ? pack_ptr32(f) : 0; }
};

// Name maps of the program: MurmurHash3 x86 32-bit with seed 0 over the name.
struct ZellNameHash {
  size_t operator()(std::string_view s) const;
};
template <class V>
using ZellNameMap = std::unordered_map<std::string_view, V, ZellNameHash>;

struct ZellCode {
  uint32_t initEntry;   // global label 1: runs every module's top level in order
  uint32_t emptyEntry;  // global label 2
  ZellNameMap<ZellFuncDesc*> functions;  // keys are the names in the code area
  ZellNameMap<ZellClassDesc*> classes;
  DynArray<char> nameText;  // names of code addresses, NUL-separated
  std::unordered_map<uint32_t, uint32_t> nameOffsets;  // code address -> offset in nameText
  DynArray<void*> dataBlocks;  // owned records (the ZellFuncType records), shared heap
  void* codeBlock;
  uint32_t section1;   // offset of the code section in the block
  uint32_t codeSize;

  ZellCode();
  ~ZellCode();
  ZellCode(const ZellCode&) = delete;
  ZellCode& operator=(const ZellCode&) = delete;

  ZellVM* createVM();
  ZellFuncDesc* findFunction(std::string_view name) const;
  ZellClassDesc* findClass(std::string_view name) const;
  void addName(uint32_t address, std::string_view name);
  const char* nameOf(uint32_t address) const;
  // Takes the code block (mapped in the low region) and its size.
  void setCodeBlock(void* block, uint32_t size, uint32_t sec1);
};
