// Storage places: a local is an SSA renaming, a captured variable lives in
// its outer-value box, a field in its instance (a native class's behind the
// native pointer), an element in its array or table. An access lowers into up
// to four places, one per static type of the object expression.
#include "misc/qy_fatal.h"
#include "zell/asmgen.h"
#include "zell/codegenUtil.h"
#include "zell/runtime/zellPtr32.h"
#include "zell/semanticRecords.h"

namespace {

constexpr uint16_t NATIVE_POINTER = 12;    // the native object of a native instance
// The tag word that tableKey pairs with a string register to form a dynamic key.
constexpr uint32_t STRING_KEY_TAG = 0x80000080;

// Anything that is not a variable declaration is read as a parameter, so the caller must have
// ruled out other nodes.
uint32_t decl_type(const AstNode* d) {
  return d->ast == AST_VARDECL ? static_cast<const AstVarDecl*>(d)->type : static_cast<const AstFuncParam*>(d)->type;
}

}  // namespace

// The displacement is in bytes. The type selects the load instruction and becomes the static type
// of the new register.
uint16_t CodeGen::loadAt(uint16_t base, uint16_t disp, uint32_t type) {
  uint16_t r = newVReg(type);
  emit(ir_load_op(type), r, base, disp);
  return r;
}

// The value must already have the slot's type, as nothing is converted here. Pass fresh when the
// slot holds no earlier value: otherwise a dynamic or reference-counted slot has its old content
// dealt with first, which must come before the store overwrites it. Floats, vectors and plain
// words hold no reference and are just replaced.
void CodeGen::storeAt(uint16_t base, uint16_t disp, uint16_t v, uint32_t type, bool fresh) {
  if (type == RST_DYNAMIC) {
    if (!fresh) emitImm(KILD, base, disp);
    emit(STD, base, v, disp);
  } else if (type == RST_VEC4F || type == RST_FLOAT) {
    emit(type == RST_VEC4F ? STV : STF, base, v, disp);
  } else {
    if (!fresh && AsmGen::isRefCountedType(type)) emitImm(KILR, base, disp);
    emit(STI, base, v, disp);
  }
}

void CodeGen::genLValue(LValueList& out, AstNode* node) {
  // The list stays empty after an error, so callers that loop over the places do nothing more.
  out = LValueList();
  if (!node) return reportIR(funcNode, "codegen: null expression encountered");
  emitPtr(SLOC, IR_NOREG, node);
  switch (node->ast) {
    case AST_NAMEREF: return nameLValue(out, static_cast<AstNameRef*>(node));
    case AST_INDEXOP: return indexLValue(out, static_cast<AstIndexOp*>(node));
    case AST_TYPE:
    case AST_CAST:
    case AST_VARDECL:
      return reportIR(node, "codegen: unexpected %s while generating lvalue expression", ast_kind_name(node));
    default: return reportIR(node, "invalid l-value");
  }
}

void CodeGen::nameLValue(LValueList& out, AstNameRef* n) {
  AstNode* d = n->decl;
  const char* kind = d ? ast_kind_name(d) : "nothing";
  const bool variable = d && (d->ast == AST_VARDECL || d->ast == AST_FUNCPARAM);
  // A variable without an owner is not captured and stays an SSA local. With an owner it lives in
  // a box, and comparing the owner with the current function tells its own boxes from those of an
  // enclosing function. No load is emitted for either.
  FuncInfo* owner = variable ? ir_decl_owner(d) : nullptr;
  LValue lv{};
  if (!owner) {
    if (!variable) return reportIR(n, "invalid l-value reference to %s", kind);
    if (d->ast == AST_VARDECL && !static_cast<AstVarDecl*>(d)->local)
      return reportIR(n, "codegen: global lvalues are not supported yet");
    lv.kindBlock = LValue::pack(LV_LOCAL, curBlock);
    lv.decl = d;
  } else {
    // The box is found when the place is used (codegenOuter.cpp).
    lv.kindBlock = LValue::pack(owner == func ? LV_OWN_OUTER : LV_ENCLOSING_OUTER, curBlock);
    lv.decl = d;
  }
  lv.type = decl_type(d);
  out.push(lv);
}

void CodeGen::indexLValue(LValueList& out, AstIndexOp* n) {
  RValue object;
  genRValue(object, n->object);
  // A string literal as index makes a member place whatever the object's type is; instance or
  // table is decided at the fetch or store. The name needs no code, so the place stays in the
  // block of the object's branch.
  if (auto* name = ast_as<AstStrAtom>(n->index)) {
    for (const RValueBranch& b : object) {
      // The name's node stays with the place: a table key is made from its text.
      LValue lv{LValue::pack(LV_MEMBER, b.block), n->type, name, name->text, b.reg, IR_NOREG, 0,
                objectType(b.reg, n->object)};
      addLValue(out, lv, n);
    }
    return;
  }
  for (const RValueBranch& b : object) {
    setCurBlock(b.block);
    RValue index;
    // The index is generated once for each object type, because those branches end in different
    // blocks. The place takes the block where the index ended: two object types and two index
    // types give four places. If one index fails, the places already found are dropped too.
    genRValue(index, n->index);
    if (index.empty()) {
      out = LValueList();
      return;
    }
    for (const RValueBranch& i : index)
      addLValue(out, LValue{LValue::pack(LV_ELEMENT, i.block), n->type, nullptr, {}, b.reg, i.reg, 0, 0}, n);
  }
}

// The caller must have made the place's block current. IR_NOREG means there is no value to use.
// Members and elements can leave another block current, so read curBlock again afterwards.
uint16_t CodeGen::fetchLValue(const LValue& lv, AstNode* node) {
  switch (lv.kind()) {
    case LV_NONE: return IR_NOREG;
    case LV_LOCAL: return getLocalValue(lv.decl, lv.type, node);
    case LV_OWN_OUTER:
    case LV_ENCLOSING_OUTER: return fetchVar(lv.decl, lv.type, node);
    case LV_MEMBER: return fetchMember(lv, node);
    case LV_ELEMENT: return fetchElement(lv, node);
  }
  reportIR(node, "codegen: not implemented");
  fatal("%s(%d): failed ASSERT(%s)", __FILE_NAME__, __LINE__, "implemented l-value kind");
}

// The field of an instance type named by the place, after the messages for
// a missing member or one that is no field; null then. Only the class's own
// members count: a base class's field is reached through the base type.
AstField* CodeGen::fieldOf(uint32_t objType, NameSlice name, AstNode* node, bool storing) {
  // The type word must be an instance type, since the class node is taken straight out of it.
  AstClass* c = rst_pointer<AstClass>(objType);
  auto own = c->info->members.find(name);
  AstNode* m = own ? own.value() : nullptr;
  if (!m) {
    reportIR(node, "class '%.*s' has no member '%.*s'", int(c->name.length), c->name.chars, int(name.length),
             name.chars);
  } else if (m->ast != AST_FIELD) {
    // A read of a member that is no field returns here; a failed store, like a missing member,
    // also gets the note that points to the class declaration.
    if (!storing) {
      reportIR(node, "codegen: unexpected %s member", ast_kind_name(m));
      return nullptr;
    }
    reportIR(node, "member %.*s is not a field, can't set it", int(name.length), name.chars);
  } else {
    return static_cast<AstField*>(m);
  }
  reportIR(c, "see declaration of class %.*s", int(c->name.length), c->name.chars);
  return nullptr;
}

// The address the field's offset applies to: the instance, or a native
// instance's native object; both tested for null (the native object by the
// back end's LDI of it).
uint16_t CodeGen::fieldBase(uint16_t obj, AstNode* node) {
  throwIfZero(obj, node, "indexing a null instance");
  // Field offsets of a script class count from the instance itself, those of a native class from
  // the object behind the native pointer.
  if (!rst_pointer<AstClass>(regType(obj))->native) return obj;
  uint16_t p = newVReg(RST_INT);
  emit(LDI, p, obj, NATIVE_POINTER);
  return p;
}

uint16_t CodeGen::tableKey(const LValue& lv) {
  uint16_t s = newVReg(RST_STRING, 1);
  // The instruction takes an address, so it is taken from the syntax node and not from lv.member,
  // which lasts no longer than the place. This makes the function usable for member places alone,
  // whose decl is the string node.
  emitPtr(CSTR, s, &static_cast<AstStrAtom*>(lv.decl)->text);
  uint16_t key = newVReg(RST_DYNAMIC);
  emit(SETD, key, constReg(RST_INT, STRING_KEY_TAG), s);
  return key;
}

// Ends the current block with a jump to a fresh one. After an access, later code and recorded
// branches must use the new curBlock, not the block the place was made in.
void CodeGen::continueInNewBlock(AstNode* node) {
  int nb = newBlock();
  jump(nb);
  startBlock(nb, node);
}

uint16_t CodeGen::fetchMember(const LValue& lv, AstNode* node) {
  const uint16_t o = lv.object;
  if (o == IR_NOREG) return IR_NOREG;
  const uint32_t t = lv.objectType;
  const FuncType* ft = nullptr;
  // Methods are looked up before fields and table keys, so a method found for this type and name
  // wins.
  uint16_t m = fetchMethod(o, t, lv.member, node, &ft);
  if (m != IR_NOREG) {
    // The method's function value, not bound to the object.
    uint16_t f = newVReg(RST_FUNCTION);
    // The copy gives the value the static type RST_FUNCTION.
    emit(MOV, f, m);
    return f;
  }
  uint16_t v;
  if (RST_PTYPE(t) == RSTP_INSTANCE) {
    AstField* field = fieldOf(t, lv.member, node, false);
    if (!field) return IR_NOREG;
    // The displacement is 16 bits wide, so a field's offset has to stay below 65536.
    v = loadAt(fieldBase(o, node), uint16_t(field->offset), field->type);
  } else if (t == RST_TABLE) {
    // A table's values have no static type, so the result is dynamic and its users test it at run
    // time.
    v = newVReg(RST_DYNAMIC);
    emit(TGET, v, o, tableKey(lv));
  } else {
    reportIR(node, "codegen: unexpected object type %08X in fetchLValue", t);
    return IR_NOREG;
  }
  continueInNewBlock(node);
  return v;
}

uint16_t CodeGen::fetchElement(const LValue& lv, AstNode* node) {
  if (lv.object == IR_NOREG || lv.index == IR_NOREG) return IR_NOREG;
  const uint32_t t = regType(lv.object);
  RValue index;
  // The converters take an RValue, so the single index register is wrapped as one branch of the
  // current block.
  index.push(RValueBranch{curBlock, lv.index});
  uint16_t v;
  if (t == RST_ARRAY) {
    uint16_t i = toInt(index, node, false);
    if (i == IR_NOREG) return IR_NOREG;
    uint16_t a = newVReg(RST_INT);
    // AIND turns array and index into the element's address, and the load then reads at
    // displacement 0. Array elements are dynamic values, whatever the place's own type says.
    emit(AIND, a, lv.object, i);
    v = loadAt(a, 0, RST_DYNAMIC);
  } else if (t == RST_TABLE) {
    uint16_t key = toDynamic(index, node);
    if (key == IR_NOREG) return IR_NOREG;
    v = newVReg(RST_DYNAMIC);
    emit(TGET, v, lv.object, key);
  } else {
    reportIR(node, "codegen: dynamic lookup is not implemented yet");
    return IR_NOREG;
  }
  continueInNewBlock(node);
  return v;
}

// The value must already be converted to the place's type: locals and fields take it as it is. The
// declaring flag matters for tables, where it selects TNEW instead of TSET; instances and arrays
// ignore it.
void CodeGen::storeLValue(const LValue& lv, uint16_t v, bool declaring, AstNode* node) {
  switch (lv.kind()) {
    case LV_NONE: return;
    case LV_LOCAL: return setLocalValue(lv.decl, v);
    case LV_OWN_OUTER:
    case LV_ENCLOSING_OUTER: return storeVar(lv.decl, v, node);
    case LV_MEMBER: return storeMember(lv, v, declaring, node);
    case LV_ELEMENT: return storeElement(lv, v, declaring, node);
  }
  reportIR(node, "codegen: not implemented");
  fatal("%s(%d): failed ASSERT(%s)", __FILE_NAME__, __LINE__, "implemented l-value kind");
}

void CodeGen::storeMember(const LValue& lv, uint16_t v, bool declaring, AstNode* node) {
  const uint16_t o = lv.object;
  if (o == IR_NOREG) return;
  const uint32_t t = lv.objectType;
  if (RST_PTYPE(t) == RSTP_INSTANCE) {
    AstField* field = fieldOf(t, lv.member, node, true);
    if (!field) return;
    // The field already holds a value, so the store is not fresh and the old content is handled
    // first.
    storeAt(fieldBase(o, node), uint16_t(field->offset), v, field->type, false);
  } else if (t == RST_TABLE) {
    uint16_t key = tableKey(lv);
    RValue value;
    value.push(RValueBranch{curBlock, v});
    // A table slot takes dynamic values, so here, unlike for a field, the value is converted on
    // the spot.
    uint16_t d = toDynamic(value, node);
    if (d == IR_NOREG) return;
    emit(declaring ? TNEW : TSET, o, key, d);
  } else {
    return reportIR(node, "codegen: unexpected object type %08X in lvalue", t);
  }
  continueInNewBlock(node);
}

void CodeGen::storeElement(const LValue& lv, uint16_t v, bool declaring, AstNode* node) {
  if (lv.object == IR_NOREG || lv.index == IR_NOREG) return;
  const uint32_t t = regType(lv.object);
  RValue index;
  index.push(RValueBranch{curBlock, lv.index});
  if (t == RST_ARRAY) {
    // Array elements are stored without conversion, so a value of another type must be made
    // dynamic by the caller.
    ZELL_CHECK(regType(v) == RST_DYNAMIC, "regs[v].type==RST_DYNAMIC");
    uint16_t i = toInt(index, node, false);
    if (i == IR_NOREG) return;
    uint16_t a = newVReg(RST_INT);
    emit(AIND, a, lv.object, i);
    storeAt(a, 0, v, RST_DYNAMIC, false);
  } else if (t == RST_TABLE) {
    RValue value;
    value.push(RValueBranch{curBlock, v});
    // Both value and key have to be dynamic for a table. If either conversion fails, no store is
    // emitted.
    uint16_t d = toDynamic(value, node);
    if (d == IR_NOREG) return;
    uint16_t key = toDynamic(index, node);
    if (key == IR_NOREG) return;
    emit(declaring ? TNEW : TSET, lv.object, key, d);
  } else {
    return reportIR(node, "codegen: dynamic lookup is not implemented yet");
  }
  continueInNewBlock(node);
}
