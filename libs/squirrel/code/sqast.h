// Syntax tree produced by the parser and consumed by the code generator. One node
// shape for every construct keeps the tree cheap to build; the meaning of the
// child fields is listed per kind.
#pragma once
#include "sqobject.h"

enum SQNodeKind {
  // expressions
  N_LITERAL,    // value
  N_IDENT,      // value: name
  N_THIS,
  N_BASE,
  N_ROOT,       // `::name`: value name
  N_INDEX,      // a[b]
  N_CALL,       // a(list)
  N_UNARY,      // op a   (op: '-', '!', '~', TK_TYPEOF, TK_CLONE, TK_RESUME, TK_DELETE)
  N_BINARY,     // a op b
  N_AND,        // a && b
  N_OR,         // a || b
  N_TERNARY,    // a ? b : c
  N_ASSIGN,     // a op= b  (op: '=', TK_NEWSLOT, TK_PLUSEQ ...)
  N_INCDEC,     // a; op '+'/'-'; flag: prefix
  N_TABLE,      // list: keys, list2: values
  N_ARRAY,      // list: items
  N_FUNCTION,   // func
  N_CLASS,      // a: base, b: attributes table, list: members (N_MEMBER)
  N_MEMBER,     // a: key, b: value, c: attributes; flag: static
  N_COMMA,      // list
  // statements
  N_BLOCK,      // list
  N_EXPRSTMT,   // a
  N_LOCAL,      // list: names (N_IDENT), list2: initializers (may hold null)
  N_IF,         // a cond, b then, c else
  N_WHILE,      // a cond, b body
  N_DOWHILE,    // a body, b cond
  N_FOR,        // a init, b cond, c step, d body
  N_FOREACH,    // value: value name, key: a (N_IDENT or null), b: container, c: body
  N_SWITCH,     // a: subject, list: case values, list2: case bodies (N_BLOCK), b: default body
  N_BREAK,
  N_CONTINUE,
  N_RETURN,     // a (may be null)
  N_YIELD,      // a (may be null)
  N_THROW,      // a
  N_TRY,        // a body, value: catch name, b handler
  N_EMPTY,
};

struct SQFuncDecl;

struct SQNode {
  SQNodeKind kind;
  SQInteger line;
  int op = 0;
  bool flag = false;
  SQNode* a = nullptr;
  SQNode* b = nullptr;
  SQNode* c = nullptr;
  SQNode* d = nullptr;
  SqVec<SQNode*> list;
  SqVec<SQNode*> list2;
  SQObjectPtr value;
  SQFuncDecl* func = nullptr;
};

struct SQFuncDecl {
  SQObjectPtr name;
  SqVec<SQObjectPtr> params;
  SqVec<SQNode*> defaults;  // for the last params
  bool varparams = false;
  bool generator = false;
  SQNode* body = nullptr;
  SQInteger line = 0;
  SQInteger endLine = 0;  // of the body's last token
};

// Owns every node and declaration of one compilation.
struct SQAstArena {
  SqVec<SQNode*> nodes;
  SqVec<SQFuncDecl*> funcs;
  SQNode* node(SQNodeKind k, SQInteger line);
  SQFuncDecl* func();
  ~SQAstArena();
};
