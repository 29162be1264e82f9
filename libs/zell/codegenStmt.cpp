// Lowering of statements: locals are SSA values (a declaration or assignment
// records the local's new register in the block; the local-phi pass fills the
// joins), loops keep their break and continue targets, and a return jumps to
// the exit block with its value as the result phi's input.
#include "misc/qy_fatal.h"
#include "zell/codegenUtil.h"
#include "zell/semanticRecords.h"
#include "zell/funcType.h"
#include "zell/tokens.h"

namespace {

bool is_local_type(uint32_t t) {
  switch (RST_PTYPE(t)) {
    case RSTP_FUNCTION:
    case RSTP_INSTANCE: return true;
    case RSTP_CLASS: return false;
  }
  switch (t) {
    case RST_BOOL:
    case RST_INT:
    case RST_FLOAT:
    case RST_STRING:
    case RST_VEC4F:
    case RST_ENTITYID:
    case RST_ARRAY:
    case RST_TABLE:
    case RST_CLOSURE:
    case RST_FUNCTION:
    case RST_INSTANCE:
    case RST_CLASS:
    case RST_DYNAMIC: return true;
  }
  return false;
}

}  // namespace

void CodeGen::genStatement(AstNode* node) {
  if (!node) return;
  if (!blocks[curBlock].placed()) fatal("failed ASSERT(blocks[curBlock].start!=-1)");
  emitPtr(SLOC, IR_NOREG, node);
  switch (node->ast) {
    case AST_NOP:
    case AST_CONST:
    case AST_NAMEREF:
    case AST_INT_ATOM:
    case AST_FLOAT_ATOM:
    case AST_STR_ATOM:
    case AST_BOOL_ATOM:
    case AST_NULL:
    case AST_THIS:
    case AST_FUNC:
    case AST_CLASS: return;
    case AST_SCOPE: return genStatement(static_cast<AstScope*>(node)->body);
    case AST_SEQ:
      for (AstNode* s : static_cast<AstSeq*>(node)->items) genStatement(s);
      return;
    case AST_TABLE_CTOR:
    case AST_ARRAY_CTOR:
    case AST_CONDOP:
    case AST_BINOP:
    case AST_UNARY:
    case AST_INDEXOP:
    case AST_CALL: {
      RValue dropped;
      genRValue(dropped, node);
      // A value of several types ends in one block per type; each goes on to
      // the next statement.
      if (dropped.num > 1) {
        int join = newBlock();
        for (const RValueBranch& b : dropped) {
          setCurBlock(b.block);
          jump(join);
        }
        startBlock(join, node);
      }
      return;
    }
    case AST_ASSIGN: return genAssign(static_cast<AstAssign*>(node));
    case AST_VARDECL: return genVarDecl(static_cast<AstVarDecl*>(node));
    case AST_RETURN: return genReturn(static_cast<AstReturn*>(node));
    case AST_IF: {
      auto* s = static_cast<AstIf*>(node);
      genCond(s->cond);
      int t = newBlock(), e = newBlock(), f = s->otherwise ? newBlock() : e;
      branch(t, f);
      startBlock(t, s->then);
      genStatement(s->then);
      jump(e);
      if (s->otherwise) {
        startBlock(f, s->otherwise);
        genStatement(s->otherwise);
        jump(e);
      }
      return startBlock(e, node);
    }
    case AST_WHILE: {
      auto* s = static_cast<AstWhile*>(node);
      return genLoop(s->cond, s->body, nullptr, s->isDo);
    }
    case AST_FOR: {
      auto* s = static_cast<AstFor*>(node);
      genStatement(s->init);
      return genLoop(s->cond, s->body, s->step ? s->step : node, false);
    }
    case AST_FOREACH: return genForeach(static_cast<AstForeach*>(node));
    case AST_BREAK:
    case AST_CONTINUE: {
      const bool brk = node->ast == AST_BREAK;
      int target = brk ? breakTarget : continueTarget;
      if (target < 0) return reportIR(node, brk ? "'break' outside of loop or switch statement" : "'continue' outside of loop");
      jump(target);
      return startBlock(newBlock(), node);
    }
  }
  reportIR(node, "codegen: unexpected %s while generating statement", ast_kind_name(node));
}

// while (step null), do-while (isDo) and for (step: the step statement, or
// the FOR node itself when it has none).
void CodeGen::genLoop(AstNode* cond, AstNode* body, AstNode* step, bool isDo) {
  const int savedBreak = breakTarget, savedContinue = continueTarget;
  if (isDo) {
    int b = newBlock();
    jump(b);
    startBlock(b, body);
    int x = newBlock(), c = newBlock();
    breakTarget = x;
    continueTarget = c;
    genStatement(body);
    breakTarget = savedBreak;
    continueTarget = savedContinue;
    jump(c);
    startBlock(c, cond);
    genCond(cond);
    branch(b, x);
    return startBlock(x, cond);
  }
  int h = newBlock();
  jump(h);
  startBlock(h, cond ? cond : body);
  genCond(cond);
  int t = newBlock(), x = newBlock(), s = step ? newBlock() : h;
  branch(t, x);
  startBlock(t, body);
  breakTarget = x;
  continueTarget = s;
  genStatement(body);
  breakTarget = savedBreak;
  continueTarget = savedContinue;
  jump(s);
  if (step) {
    startBlock(s, step);
    if (step->ast != AST_FOR) genStatement(step);
    jump(h);
  }
  startBlock(x, body);
}

void CodeGen::genAssign(AstAssign* a) {
  const TokenKind k = TokenKind(a->op);
  TokenKind arith;
  switch (k) {
    case TokenKind::COLON_ASSIGN:
    case TokenKind::ASSIGN: arith = TokenKind::NONE_50; break;
    case TokenKind::ADD_ASSIGN: arith = TokenKind::PLUS; break;
    case TokenKind::SUB_ASSIGN: arith = TokenKind::MINUS; break;
    case TokenKind::MUL_ASSIGN: arith = TokenKind::MUL; break;
    case TokenKind::DIV_ASSIGN: arith = TokenKind::DIV; break;
    case TokenKind::MOD_ASSIGN: arith = TokenKind::MOD; break;
    default: return reportIR(a, "codegen: unexpected assign op %s", token_name(k));
  }
  RValue right;
  genRValue(right, a->value);
  if (right.empty()) return;
  int join = right.num > 1 ? newBlock() : -1;
  for (const RValueBranch& rb : right) {
    setCurBlock(rb.block);
    LValueList places;
    genLValue(places, a->target);
    if (places.empty()) return;
    if (join < 0 && places.num > 1) join = newBlock();
    for (const LValue& lv : places) {
      setCurBlock(lv.block());
      RValue one;
      one.push(RValueBranch{lv.block(), rb.reg});
      uint16_t v = castTo(lv.type, one, a->value, false);
      if (v != IR_NOREG && arith != TokenKind::NONE_50) {
        uint16_t old = fetchLValue(lv, a);
        RValue sum;
        if (old != IR_NOREG && genArith(sum, arith, old, v, a)) v = castTo(lv.type, sum, a, false);
        else v = IR_NOREG;
      }
      if (v != IR_NOREG) storeLValue(lv, v, k == TokenKind::COLON_ASSIGN, a);
      if (join >= 0) jump(join);
    }
  }
  if (join >= 0) startBlock(join, a);
}

void CodeGen::genVarDecl(AstVarDecl* v) {
  if (!v->local) return;
  if (!is_local_type(v->type)) reportIR(v, "codegen: unexpected local var type %08X", v->type);
  uint16_t value = IR_NOREG;
  if (v->init) {
    RValue init;
    genRValue(init, v->init);
    value = castTo(v->type, init, v->init, false);
  }
  // Without an initial value, or when it failed (its error is reported), the
  // local starts as its type's zero: its reads then report nothing more.
  if (value == IR_NOREG) value = zeroValue(v->type);
  setLocalValue(v, v->owner ? newOuterBox(v->type, value) : value);
}

uint16_t CodeGen::zeroValue(uint32_t type) {
  uint16_t value = newVReg(type, 1);
  emitImm(type == RST_DYNAMIC ? CNUL : type == RST_FLOAT ? CFLP : type == RST_VEC4F ? ZR4F : CINT, value, 0);
  return value;
}

void CodeGen::genReturn(AstReturn* r) {
  const uint32_t type = func->ftype->returnType;
  if (r->value && type == RST_VOID) reportIR(r, "function return type is 'void', can't return a value");
  if (!r->value && type != RST_VOID) reportIR(r, "missing return value");
  uint16_t v = IR_NOREG;
  if (r->value) {
    RValue value;
    genRValue(value, r->value);
    v = type == RST_VOID ? IR_NOREG : castTo(type, value, r->value, false);
    if (v != IR_NOREG && type == RST_DYNAMIC) emit(STD, resultReg, v, 0);
  }
  const int from = curBlock;
  jump(exitBlock);
  if (v != IR_NOREG && type != RST_DYNAMIC && resultReg != IR_NOREG) {
    IRBlock& exit = blocks[exitBlock];
    exit.preds[exit.predIndex(from)].phis.push(IRPhiIn{resultReg, v});
  }
  startBlock(newBlock(), r);
}

// A block that nothing jumps to (the rest after a return) is removed later
// and needs no value. Otherwise the caller must not read a result that was
// never written: a reference would be released or used as an object.
void CodeGen::genEndOfBody() {
  const uint32_t type = func->ftype->returnType;
  if (type == RST_VOID || resultReg == IR_NOREG || blocks[curBlock].preds.num == 0) return jump(exitBlock);
  uint16_t v = zeroValue(type);
  if (type == RST_DYNAMIC) emit(STD, resultReg, v, 0);
  const int from = curBlock;
  jump(exitBlock);
  if (type != RST_DYNAMIC) {
    IRBlock& exit = blocks[exitBlock];
    exit.preds[exit.predIndex(from)].phis.push(IRPhiIn{resultReg, v});
  }
}
