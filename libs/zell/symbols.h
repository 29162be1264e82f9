// ZellSymbols: the compile context of one compilation.
//
// It owns the pool that holds every node, name and module text of the front
// end, the list of source modules (module 0 is "EXTERN", the host's native
// declarations), the program-wide map of global names, the diagnostics callback
// and the error count. A host builds one, registers its natives and classes into
// EXTERN, adds its script files, compiles once and destroys it; everything the
// compiler made dies with it. One thread uses a context for its whole life.
//
// Registered declarations take the position of `declPos`, whose line grows by
// one for every declaration added to EXTERN: diagnostics about natives then name
// the registration order ("EXTERN" line 1 is the built-in class "array").
#pragma once

#include <cstdint>
#include <functional>

#include "zell/ast.h"
#include "zell/nameSlice.h"
#include "zell/parserChunkedList.h"
#include "zell/parserList.h"
#include "zell/parserNameMap.h"
#include "zell/pool.h"

class Parser;
struct FuncType;
typedef struct PHYSFS_File PHYSFS_File;

// One source module; copied into the module list by value.
struct ZellModule {
  NameSlice path;         // in the virtual file system; a pool copy
  int32_t index;          // in the module list
  const char* text;       // pool memory; null until loaded
  int32_t textLength;
  AstSeq* body;           // the top-level items
  ParserList<int32_t> imports;  // indices of the modules its `import`s named, in order
  FuncInfo* func;         // the semantic pass's record of the top-level code
  uint8_t failed;         // reading failed, or an error was reported in the module
};

// (level, text): 0 plain, 1 warning, 2 error.
using ZellMessageFn = std::function<void(int level, const char* text)>;

class ZellSymbols {
 public:
  static constexpr int EXTERN_MODULE = 0;

  ZellPool pool;
  ParserChunkedList<ZellModule> modules{&pool};
  ParserNameMap<AstNode*, 32> globals{&pool};  // filled by the semantic pass
  ParserChunkedList<FuncInfo*> functions{&pool};  // every function the semantic pass entered
  AstClass* arrayClass = nullptr;
  ZellMessageFn onMessage;
  int32_t errorCount = 0;
  Parser* parser = nullptr;  // while Parser::parse runs; gives new nodes their position
  AstNone declPos;           // where the next registered declaration is placed

  explicit ZellSymbols(ZellMessageFn messageFn);
  ZellSymbols(const ZellSymbols&) = delete;
  ZellSymbols& operator=(const ZellSymbols&) = delete;

  // A zeroed node at the parser's position, or at declPos outside a parse.
  template <class N>
  N* make() {
    return new_node<N>(pool, nodePos());
  }
  AstPos nodePos() const;

  // Registration into EXTERN. Names are copied into the pool; len -1 = up to the NUL.
  AstConst* addConst(const char* name, AstNode* value);
  AstConst* addBoolConst(const char* name, bool value);
  AstConst* addFloatConst(const char* name, float value);
  AstConst* addIntConst(const char* name, int32_t value);
  AstConst* addStringConst(const char* name, const char* text, int32_t len = -1);
  // A null newInst means scripts cannot create instances; a null base, no base.
  AstClass* addClass(const char* name, void* newInst, void* freeInst, const char* baseName = nullptr);
  void setNewInst(AstClass* cls, void* hook) { cls->newInst = hook; }
  void setFreeInst(AstClass* cls, void* hook) { cls->freeInst = hook; }
  AstField* addField(AstClass* cls, const char* name, uint32_t type, int32_t offset, int32_t flags);
  AstFunc* addFunction(const char* name, uint32_t returnType, void* code, bool needVM, bool varargs);
  // A method named "constructor" is the class's constructor.
  AstFunc* addMethod(AstClass* cls, const char* name, uint32_t returnType, void* code, bool varargs);
  AstFuncParam* addParam(AstFunc* func, const char* name, uint32_t type, AstNode* defaultValue = nullptr);
  AstVarDecl* addGlobal(const char* name, uint32_t type, void* address);
  // The math and utility library every generator script gets (stdLib.cpp).
  void addStdLib();

  // Binds a global name to its declaration; a second declaration of the name is
  // reported at both and the first binding stays. The same declaration again is silent.
  void addGlobalName(AstNode* decl, NameSlice name);
  // An instance type of the named class, resolved by the semantic pass, so the
  // class may be registered later.
  uint32_t classTypeByName(const char* name);
  NameSlice copyString(const char* text, int32_t len = -1) { return pool.copyText(text, len); }
  // The function's FuncType with its parameter placement; a return type still
  // unknown becomes void. Called by the semantic pass once per function.
  FuncType* buildFuncType(AstFunc* func);

  // Source modules (sourceFiles.cpp).
  // The index of the module with exactly this path, added when new; -1 for null.
  int addSourceFile(const char* path);
  int addSourceFile(NameSlice path);
  // Every ".zell" file under the folder, each folder's files (byte order) before
  // its subfolders (byte order); names starting with '.' are skipped. With an
  // importer, each file's module is recorded as imported by that module.
  void addSourceDir(const char* folder, int importer = -1);
  // Records that the module `importer` imports the module `imported`.
  void addImport(int importer, int imported);
  // True when the module's text is present afterwards.
  bool loadModule(int index);
  ZellModule& module(int index) { return modules.at(index); }

 private:
  // Appends a declaration to EXTERN and moves declPos to the next line.
  void addToExtern(AstNode* decl);
  void addSourceDirFiles(const char* folder, int depth, int importer);
  // Null when read, else the failure's message format (taking the path).
  const char* readModuleText(ZellModule& m, PHYSFS_File* file);
  AstFunc* newNativeFunc(const char* name, uint32_t returnType, void* code);
};

// Registers the built-in class "array" and its methods (arrayClass.cpp).
AstClass* register_array_class(ZellSymbols& symbols);
