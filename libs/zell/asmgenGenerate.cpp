// The whole program: every function with its thunks, every class with its
// routines and descriptor, the data (descriptors, constants, texts), the module
// initialisation routine, then one linked block of read-only executable code
// from which the ZellCode's maps are filled.
#include <memory>
#include <string>

#include "misc/qy_fatal.h"
#include "zell/asmgen.h"
#include "zell/asmgenCode.h"
#include "zell/encoder/encoder.h"
#include "zell/runtime/zellCode.h"
#include "zell/semanticRecords.h"
#include "zell/symbols.h"

namespace {

// A slice without characters gives an empty string, so a nameless item needs no special handling
// by the callers.
std::string slice_text(NameSlice s) { return s.chars ? std::string(s.chars, size_t(s.length)) : std::string(); }

// "class.method" for a method, the name for a function, empty for a literal.
std::string func_name(const AstFunc* f) {
  // The empty result is a signal: putDescriptors writes 0 as the name word for it, and fillCode
  // registers no code name.
  if (!f->name.length) return {};
  if (f->cls) return slice_text(f->cls->name) + "." + slice_text(f->name);
  return slice_text(f->name);
}

// The member of that name nearest to the class: its own, else an ancestor's.
AstNode* find_member(ClassInfo* c, NameSlice name) {
  // The class's own member wins, which is how an override hides an inherited one. Ancestors are
  // then tried in list order and the first hit ends the search.
  if (auto it = c->members.find(name)) return it.value();
  for (AstClass* a : c->ancestors)
    if (auto it = a->info->members.find(name)) return it.value();
  return nullptr;
}

}  // namespace

// State of one generate() run. Labels are numbers until the block is linked, and fillCode then
// turns them into addresses.
struct AsmGen::Program {
  struct ClassLabels {
    ClassInfo* info;
    int newInst, freeInst;
    DynArray<int32_t> methods;  // direct-descriptor labels, -1 for none
  };

  // Owned here until generate() releases it, so each early return on an error also destroys the
  // half-built code.
  std::unique_ptr<ZellCode> code = std::make_unique<ZellCode>();
  DynArray<ClassLabels> classes;
  DynArray<FuncInfo*> funcs;
  int codeStart = -1, init = -1, empty = -1;
};

// Works in two passes, because a class can come before its base among the globals and the base's
// descriptor must exist before it can be linked.
void AsmGen::makeClassDescs(Program& p) {
  for (auto ref : symbols->globals) {
    auto* cls = ast_as<AstClass>(ref.value());
    if (!cls || !cls->info) continue;
    ClassInfo* c = cls->info;
    // Slot counts come from the root of the hierarchy, so one slot index means the same name in
    // all its classes. A class without a root is its own.
    ClassInfo* root = c->root ? c->root : c;
    std::string name = slice_text(cls->name);
    c->desc = ZellClassDesc::create(name.c_str(), nullptr, root->numMethodNames, root->numFieldNames, cls->native);
    // The key is a view into the descriptor's own copy of the name. A view of the local string
    // would dangle after this iteration.
    p.code->classes[std::string_view(c->desc->name.get())] = c->desc;
    p.classes.push(Program::ClassLabels{c, -1, -1, {}});
  }
  for (Program::ClassLabels& cl : p.classes) {
    ClassInfo* c = cl.info;
    if (c->base) c->desc->base.set(c->base->info->desc);
  }
}

// Needs the descriptor labels of the functions, so generate() calls it after handing those out.
void AsmGen::fillClassDescs(Program& p) {
  for (Program::ClassLabels& cl : p.classes) {
    ClassInfo* c = cl.info;
    ClassInfo* root = c->root ? c->root : c;
    // The label is also kept in the ClassInfo. It is handed out before the function bodies are
    // generated, while the routine behind it is emitted after them.
    cl.newInst = c->newInstLabel = newLabel();
    cl.freeInst = newLabel();
    // The slot tables cover the whole hierarchy: a sibling class may use a
    // name for the other kind of member, which leaves this class's slot empty.
    for (int i = 0; i < root->numMethodNames; i++) {
      AstNode* m = find_member(c, root->methodNames[i]);
      int32_t label = -1;
      if (m && m->ast == AST_FUNC) label = static_cast<AstFunc*>(m)->info->labels[FUNC_LABEL_DESC];
      cl.methods.push(label);
    }
    for (int i = 0; i < root->numFieldNames; i++) {
      AstNode* m = find_member(c, root->fieldNames[i]);
      // A name that is missing here, or that names a method in this class, leaves the field slot
      // unset.
      if (!m || m->ast != AST_FIELD) continue;
      auto* f = static_cast<AstField*>(m);
      std::string name = slice_text(f->name);
      c->desc->setField(i, ZellFieldDesc::create(f->offset, runtimeTypeWord(f->type), name.c_str()));
    }
  }
}

// Writes two descriptors per function, five 32-bit words each: code, dispatch routine, type
// record, name, closure descriptor. The two differ only in the first word.
void AsmGen::putDescriptors(Program& p) {
  dasm_put(D, 2, D_SECTION, 0);
  dasm_put(D, 2, D_ALIGN, 4);
  for (FuncInfo* f : p.funcs) {
    const int* l = f->labels;
    std::string name = func_name(f->func);
    int nameLabel = name.empty() ? -1 : textLabel(name.c_str());
    const uint32_t type = pack_ptr32(getFuncType(f->ftype));
    for (int desc : {FUNC_LABEL_DESC, FUNC_LABEL_CLOSURE_DESC}) {
      dasm_put(D, 2, D_PCLABEL, l[desc]);
      // The closure descriptor enters through the wrapper. The direct one enters the body, or for
      // a native function holds the native address itself, cut to 32 bits.
      if (desc == FUNC_LABEL_CLOSURE_DESC) dasm_put(D, 2, D_DDPC, l[FUNC_LABEL_CLOSURE]);
      else if (l[FUNC_LABEL_BODY] >= 0) dasm_put(D, 2, D_DDPC, l[FUNC_LABEL_BODY]);
      else dasm_put(D, 2, D_DD, int32_t(reinterpret_cast<uintptr_t>(native_code(f->func))));
      dasm_put(D, 2, D_DDPC, l[FUNC_LABEL_DISPATCH]);
      dasm_put(D, 2, D_DD, int32_t(type));
      if (nameLabel >= 0) dasm_put(D, 2, D_DDPC, nameLabel);
      else dasm_put(D, 2, D_DD, 0);
      dasm_put(D, 2, D_DDPC, l[FUNC_LABEL_CLOSURE_DESC]);
    }
  }
  flushConstants();
}

// Runs every module's top-level code in module order, with the VM in rdi.
void AsmGen::putGlobalRoutines(Program& p) {
  dasm_put(D, 2, D_SECTION, 1);
  p.init = newLabel();
  dasm_put(D, 2, D_PCLABEL, p.init);
  dasm_put(D, 2, PUSH_Q, R_BP);
  dasm_put(D, 3, MOV_QQ, R_BP, R_SP);
  dasm_put(D, 2, PUSH_Q, R_BX);
  // Keeps the stack 16-byte aligned at the calls: entry leaves it 8 off, the two pushes bring it
  // to 8 off again, and these 8 bytes even it out.
  dasm_put(D, 3, SUB_QI, R_SP, 8);
  // rbx survives calls under System V, whereas rdi does not, so the VM is reloaded from rbx before
  // each module.
  dasm_put(D, 3, MOV_QQ, R_BX, R_DI);
  for (const ZellModule& m : symbols->modules) {
    if (!m.func) continue;
    ZELL_CHECK(m.func->labels[FUNC_LABEL_BODY] >= 0, "f.func->label>=0");
    dasm_put(D, 3, MOV_QQ, R_DI, R_BX);
    dasm_put(D, 2, CALL_PC, m.func->labels[FUNC_LABEL_BODY]);
  }
  // rbx was pushed right below the saved rbp, hence rbp - 8.
  dasm_put(D, 4, MOV_QM, R_BX, R_BP, -8);
  dasm_put(D, 3, MOV_QQ, R_SP, R_BP);
  dasm_put(D, 2, POP_Q, R_BP);
  dasm_put(D, 1, RET);
  // A routine that only sets up a frame and returns; its address becomes emptyEntry.
  p.empty = newLabel();
  dasm_put(D, 2, D_PCLABEL, p.empty);
  dasm_put(D, 2, PUSH_Q, R_BP);
  dasm_put(D, 3, MOV_QQ, R_BP, R_SP);
  dasm_put(D, 3, MOV_QQ, R_SP, R_BP);
  dasm_put(D, 2, POP_Q, R_BP);
  dasm_put(D, 1, RET);
}

// Runs after linking, since label offsets are final only then.
void AsmGen::fillCode(Program& p, void* block, uint32_t size) {
  auto* base = static_cast<uint8_t*>(block);
  // Gives the 32-bit address of a label, or 0 for label -1 and for a label that was never placed.
  auto at = [&](int label) -> uint32_t {
    int off = label >= 0 ? dasm_getpclabel(D, unsigned(label)) : -1;
    return off >= 0 ? pack_ptr32(base + off) : 0;
  };
  ZellCode& code = *p.code;
  code.setCodeBlock(block, size, uint32_t(dasm_getpclabel(D, unsigned(p.codeStart))));
  code.initEntry = at(p.init);
  code.emptyEntry = at(p.empty);
  for (FuncInfo* f : p.funcs) {
    std::string name = func_name(f->func);
    // Native functions have no body label and so get no entry.
    if (!name.empty() && f->labels[FUNC_LABEL_BODY] >= 0) code.addName(at(f->labels[FUNC_LABEL_BODY]), name);
  }
  for (auto ref : symbols->globals) {
    auto* fn = ast_as<AstFunc>(ref.value());
    if (!fn || !fn->info || fn->info->labels[FUNC_LABEL_DESC] < 0) continue;
    auto* desc = unpack_ptr32<ZellFuncDesc>(at(fn->info->labels[FUNC_LABEL_DESC]));
    code.functions[std::string_view(desc->name.get())] = desc;
  }
  for (Program::ClassLabels& cl : p.classes) {
    ZellClassDesc* d = cl.info->desc;
    d->newInst = at(cl.newInst);
    d->freeInst = at(cl.freeInst);
    // A method slot labelled -1 becomes 0 here.
    for (int i = 0; i < cl.methods.num; i++) d->slots[i] = at(cl.methods[i]);
    std::string name = slice_text(cl.info->cls->name);
    code.addName(d->newInst, name + "::newInst");
    code.addName(d->freeInst, name + "::freeInst");
  }
  for (const CodeName& n : codeNames) code.addName(at(n.label), n.name);
  // The type records pass to the ZellCode. Clearing the flag afterwards records that this object
  // no longer owns them; on a failed run it stays as it was.
  for (const FuncTypeEntry& e : funcTypes) code.dataBlocks.push(e.record);
  ownsFuncTypes = false;
}

// Returns null once an error has been reported or no block could be made; otherwise the caller
// owns the result.
ZellCode* AsmGen::generate() {
  if (symbols->errorCount) return nullptr;
  Program p;
  makeClassDescs(p);
  for (FuncInfo* f : symbols->functions) {
    ZELL_CHECK(f->labels[FUNC_LABEL_BODY] < 0, "f->label<0");
    ZELL_CHECK(f->func->body && f->func->body->ast == AST_SCOPE, "f->func->body && f->func->body->ast==AST_SCOPE");
    // All functions get their labels before any code is emitted, so a body can refer to a function
    // that comes later.
    for (int l : {FUNC_LABEL_DESC, FUNC_LABEL_DISPATCH, FUNC_LABEL_CLOSURE, FUNC_LABEL_CLOSURE_DESC})
      f->labels[l] = newLabel();
    getFuncType(f->ftype);
    // A native function keeps -1 as its body label, which the later steps use to tell it apart.
    if (!native_code(f->func)) f->labels[FUNC_LABEL_BODY] = newLabel();
    p.funcs.push(f);
  }
  fillClassDescs(p);
  dasm_put(D, 2, D_SECTION, 1);
  p.codeStart = newLabel();
  dasm_put(D, 2, D_PCLABEL, p.codeStart);
  for (FuncInfo* f : p.funcs) {
    if (f->labels[FUNC_LABEL_BODY] >= 0) genScriptFunction(f, f->labels[FUNC_LABEL_BODY]);
    genClosureWrapper(f);
  }
  if (symbols->errorCount) return nullptr;
  for (FuncInfo* f : p.funcs) genDynamicDispatch(f);
  if (symbols->errorCount) return nullptr;
  for (Program::ClassLabels& cl : p.classes) {
    genNewInst(cl.info, cl.newInst);
    genFreeInst(cl.info, cl.freeInst);
  }
  if (symbols->errorCount) return nullptr;
  putDescriptors(p);
  putGlobalRoutines(p);
  if (symbols->errorCount) return nullptr;
  uint32_t size = 0;
  void* block = asmgen_code_block(*symbols, D, &size);
  if (!block) return nullptr;
  fillCode(p, block, size);
  return p.code.release();
}
