// The regexp class of the string library: a backtracking matcher over a parsed
// pattern. Runs of a single-character item under a closure (`.*`, `\d+`,
// `[a-z]{2,}`) are matched in a loop, so the matcher's recursion grows only with
// nested groups; a step budget bounds hostile patterns.
#include <cctype>
#include <cstdio>

#include "sqlib.h"

namespace {

enum RexType { X_CHAR, X_ANY, X_BOL, X_EOL, X_CLASS, X_WORDB, X_NWORDB, X_SEQ, X_ALT, X_GROUP, X_REPEAT };

struct RexNode {
  explicit RexNode(RexType t) : type(t) {}
  RexType type;
  uint64_t set[4] = {0, 0, 0, 0};  // X_CHAR (one bit) and X_CLASS
  SqVec<int> kids;                 // X_SEQ, X_ALT; X_GROUP and X_REPEAT use kids[0]
  int capture = -1;                // X_GROUP: capture index, -1 for (?:...)
  int min = 0, max = 0;            // X_REPEAT; max -1: unbounded
  bool single() const { return type == X_CHAR || type == X_ANY || type == X_CLASS; }
  bool has(unsigned char c) const { return set[c >> 6] >> (c & 63) & 1; }
  void add(unsigned char c) { set[c >> 6] |= uint64_t(1) << (c & 63); }
};

struct Regex {
  SqVec<RexNode> nodes;
  int root = -1;
  int ncaptures = 1;  // capture 0 is the whole match
};

struct RexError {
  const char* msg;
};

struct RexParser {
  Regex& rx;
  const char* begin;
  const char* p;
  const char* end;
  int depth = 0;
  int groups = 0;  // open '(' around the current item

  int add(RexType t) {
    rx.nodes.push_back(RexNode(t));
    return int(rx.nodes.size()) - 1;
  }
  [[noreturn]] void fail(const char* msg) { throw RexError{msg}; }

  // alternation -> sequence { '|' sequence }
  int alternation() {
    if (++depth > 200) fail("expression too complex");
    int first = sequence();
    if (p >= end || *p != '|') {
      depth--;
      return first;
    }
    int alt = add(X_ALT);
    rx.nodes[size_t(alt)].kids.push_back(first);
    while (p < end && *p == '|') {
      if (++p == end) fail("letter expected");  // an alternative left open
      int s = sequence();
      rx.nodes[size_t(alt)].kids.push_back(s);
    }
    depth--;
    return alt;
  }

  // sequence -> { atom [closure] }. A repeat sign where no item precedes it is
  // a plain character, and so is a ')' that opens the pattern; one that follows
  // a closure ends the sequence, '*' and '+' there are out of place.
  int sequence() {
    int seq = add(X_SEQ);
    bool repeated = false;
    while (p < end && *p != '|' && (*p != ')' || (groups == 0 && p == begin))) {
      if (repeated && (*p == '*' || *p == '+')) break;
      int a = atom();
      int c = closure(a);
      repeated = c != a;
      rx.nodes[size_t(seq)].kids.push_back(c);
    }
    return seq;
  }

  int number() {
    if (p >= end || !isdigit(static_cast<unsigned char>(*p))) fail("number expected");
    int n = 0;
    while (p < end && isdigit(static_cast<unsigned char>(*p))) {
      n = n * 10 + (*p++ - '0');
      if (n > 65535) fail("repeat count too large");
    }
    return n;
  }

  int closure(int a) {
    if (p >= end) return a;
    int mn, mx;
    switch (*p) {
      case '*': mn = 0; mx = -1; p++; break;
      case '+': mn = 1; mx = -1; p++; break;
      case '?': mn = 0; mx = 1; p++; break;
      case '{':
        p++;
        mn = number();
        mx = mn;
        if (p < end && *p == ',') {
          p++;
          mx = (p < end && *p == '}') ? -1 : number();
        }
        if (p >= end || *p != '}') fail(", or } expected");
        p++;
        if (mx >= 0 && mx < mn) fail("invalid repeat range");
        break;
      default: return a;
    }
    RexType t = rx.nodes[size_t(a)].type;
    if (t == X_BOL || t == X_EOL || t == X_WORDB || t == X_NWORDB) fail("nothing to repeat");
    int r = add(X_REPEAT);
    rx.nodes[size_t(r)].kids.push_back(a);
    rx.nodes[size_t(r)].min = mn;
    rx.nodes[size_t(r)].max = mx;
    return r;
  }

  static void addPredefined(RexNode& n, char c) {
    bool neg = isupper(static_cast<unsigned char>(c));
    for (int ch = 0; ch < 256; ch++) {
      bool in = false;
      switch (tolower(c)) {
        case 'a': in = isalpha(ch); break;
        case 'w': in = isalnum(ch) || ch == '_'; break;
        case 's': in = isspace(ch); break;
        case 'd': in = isdigit(ch); break;
        case 'x': in = isxdigit(ch); break;
        case 'c': in = iscntrl(ch); break;
        case 'p': in = ispunct(ch); break;
      }
      if (in != neg) n.add(static_cast<unsigned char>(ch));
    }
  }

  static bool isPredefined(char c) { return strchr("aAwWsSdDxXcCpP", c) != nullptr && c != 0; }

  static char escapeChar(char c) {
    switch (c) {
      case 't': return '\t';
      case 'n': return '\n';
      case 'r': return '\r';
      case 'f': return '\f';
      case 'v': return '\v';
      default: return c;
    }
  }

  int charNode(unsigned char c) {
    int n = add(X_CHAR);
    rx.nodes[size_t(n)].add(c);
    return n;
  }

  int atom() {
    char c = *p++;
    switch (c) {
      case '(': {
        int capture = -1;
        if (end - p >= 2 && p[0] == '?' && p[1] == ':') p += 2;
        else capture = rx.ncaptures++;
        if (p == end) fail("letter expected");
        groups++;
        int inner = alternation();
        groups--;
        if (p >= end || *p != ')') fail("expected ')'");
        p++;
        int g = add(X_GROUP);
        rx.nodes[size_t(g)].kids.push_back(inner);
        rx.nodes[size_t(g)].capture = capture;
        return g;
      }
      case '[': return charClass();
      case '.': return add(X_ANY);
      case '^': return add(X_BOL);
      case '$': return add(X_EOL);
      case '\\': {
        if (p >= end) return charNode('\\');  // a trailing '\' stands for itself
        char e = *p++;
        if (e == 'b') return add(X_WORDB);
        if (e == 'B') return add(X_NWORDB);
        if (isPredefined(e)) {
          int n = add(X_CLASS);
          addPredefined(rx.nodes[size_t(n)], e);
          return n;
        }
        return charNode(static_cast<unsigned char>(escapeChar(e)));
      }
      default: return charNode(static_cast<unsigned char>(c));
    }
  }

  int charClass() {
    int n = add(X_CLASS);
    bool neg = p < end && *p == '^';
    if (neg) p++;
    RexNode cls(X_CLASS);
    if (p < end && *p == ']') fail("empty class");
    while (p < end && *p != ']') {
      unsigned char lo = static_cast<unsigned char>(*p++);
      if (lo == '\\') {
        if (p >= end) fail("letter expected");
        char e = *p++;
        if (isPredefined(e)) {
          addPredefined(cls, e);
          continue;
        }
        lo = static_cast<unsigned char>(escapeChar(e));
      }
      unsigned char hi = lo;
      // a '-' after a character always starts a range, even when ']' follows:
      // "[a-]" is a range from 'a' down to ']' and so an invalid one
      if (end - p >= 2 && *p == '-') {
        p++;
        hi = static_cast<unsigned char>(*p++);
        if (hi == '\\' && p < end) {
          if (isPredefined(*p)) fail("invalid range");  // a range ends at a character, not a class
          hi = static_cast<unsigned char>(escapeChar(*p++));
        }
        if (hi < lo) fail("invalid range");
      }
      for (int ch = lo; ch <= hi; ch++) cls.add(static_cast<unsigned char>(ch));
    }
    if (p >= end) fail("letter expected");
    p++;
    for (int i = 0; i < 4; i++) rx.nodes[size_t(n)].set[i] = neg ? ~cls.set[i] : cls.set[i];
    return n;
  }
};

struct Capture {
  SQInteger begin = -1, end = -1;
};

// Continuation of a match: what remains to match after the current node.
struct Cont {
  enum Kind { SEQ_REST, GROUP_END, REPEAT_MORE } kind;
  int node;
  int index;          // SEQ_REST: next child; REPEAT_MORE: count so far
  SQInteger start;    // REPEAT_MORE: where the last iteration began
  const Cont* next;
};

struct Matcher {
  const Regex& rx;
  const unsigned char* s;
  SQInteger len;
  SQInteger bol;
  SqVec<Capture> caps;
  SQInteger endpos = -1;
  bool whole = false;  // the match must end at the end of the string
  int64_t steps = 0;
  int64_t scanned = 0;  // characters a repeat ran over without steps of their own
  int depth = 0;
  // Backtracking that blows up ends early; a search that takes a few steps per
  // character ends on any input, since the limit grows with it.
  int64_t stepLimit = 5000000 + 64 * int64_t(len);

  bool step() {
    if (++steps > stepLimit || depth > 3000) throw RexError{"regexp too complex for this input"};
    return true;
  }

  // A step or a character is about one value's work; a budgeted loop of long
  // searches must stop.
  void spend(SQVM* v) const { v->spendValues(steps + scanned); }

  bool single(const RexNode& n, SQInteger pos) const {
    if (pos >= len) return false;
    return n.type == X_ANY || n.has(s[pos]);
  }

  static bool word(unsigned char c) { return isalnum(c) || c == '_'; }

  bool cont(const Cont* k, SQInteger pos) {
    step();
    if (!k) {
      if (whole && pos != len) return false;
      endpos = pos;
      return true;
    }
    const RexNode& n = rx.nodes[size_t(k->node)];
    switch (k->kind) {
      case Cont::SEQ_REST: {
        if (size_t(k->index) == n.kids.size()) return cont(k->next, pos);
        Cont c{Cont::SEQ_REST, k->node, k->index + 1, 0, k->next};
        return match(n.kids[size_t(k->index)], pos, &c);
      }
      case Cont::GROUP_END: {
        Capture saved = caps[size_t(n.capture)];
        caps[size_t(n.capture)].end = pos;
        if (cont(k->next, pos)) return true;
        caps[size_t(n.capture)] = saved;
        return false;
      }
      case Cont::REPEAT_MORE:
        if (pos == k->start && k->index > n.min) return false;  // an empty iteration ends the loop
        return repeat(k->node, k->index, pos, k->next);
    }
    return false;
  }

  bool repeat(int node, int count, SQInteger pos, const Cont* next) {
    const RexNode& n = rx.nodes[size_t(node)];
    if (n.max < 0 || count < n.max) {
      Cont c{Cont::REPEAT_MORE, node, count + 1, pos, next};
      depth++;
      bool ok = match(n.kids[0], pos, &c);
      depth--;
      if (ok) return true;
    }
    return count >= n.min && cont(next, pos);
  }

  bool match(int node, SQInteger pos, const Cont* next) {
    step();
    const RexNode& n = rx.nodes[size_t(node)];
    switch (n.type) {
      case X_CHAR:
      case X_ANY:
      case X_CLASS: return single(n, pos) && cont(next, pos + 1);
      case X_BOL: return pos == bol && cont(next, pos);
      case X_EOL: return pos == len && cont(next, pos);
      case X_WORDB:
      case X_NWORDB: {
        bool a = pos > 0 && word(s[pos - 1]), b = pos < len && word(s[pos]);
        return ((a != b) == (n.type == X_WORDB)) && cont(next, pos);
      }
      case X_SEQ: {
        Cont c{Cont::SEQ_REST, node, 0, 0, next};
        return cont(&c, pos);
      }
      case X_ALT:
        for (int kid : n.kids)
          if (match(kid, pos, next)) return true;
        return false;
      case X_GROUP: {
        if (n.capture < 0) return match(n.kids[0], pos, next);
        Capture saved = caps[size_t(n.capture)];
        caps[size_t(n.capture)].begin = pos;
        Cont c{Cont::GROUP_END, node, 0, 0, next};
        depth++;
        bool ok = match(n.kids[0], pos, &c);
        depth--;
        if (!ok) caps[size_t(n.capture)] = saved;
        return ok;
      }
      case X_REPEAT: {
        const RexNode& item = rx.nodes[size_t(n.kids[0])];
        if (!item.single()) return repeat(node, 0, pos, next);
        SQInteger count = 0;
        while ((n.max < 0 || count < n.max) && single(item, pos + count)) count++;
        scanned += count;
        for (; count >= n.min; count--)
          if (cont(next, pos + count)) return true;
        return false;
      }
    }
    return false;
  }

  bool at(SQInteger pos) {
    for (auto& c : caps) c = Capture();
    if (!match(rx.root, pos, nullptr)) return false;
    caps[0].begin = pos;
    caps[0].end = endpos;
    return true;
  }
};

SQInteger rex_release(SQUserPointer p, SQInteger) {
  Regex* rx = static_cast<Regex*>(p);
  rx->~Regex();
  sq_vm_free(rx, sizeof(Regex));
  return 0;
}

Regex* get_regex(SQVM* v) {
  SQObjectPtr& self = sq_arg(v, 1);
  if (self._type != OT_INSTANCE || !_instance(self)->_userpointer) v->raise("invalid regexp object");
  return static_cast<Regex*>(_instance(self)->_userpointer);
}

SQInteger rex_constructor(SQVM* v) {
  SQObjectPtr self = sq_arg(v, 1), pattern = sq_arg(v, 2);
  void* mem = sq_vm_malloc(sizeof(Regex));
  if (!mem) throw SQOutOfMemory();
  Regex* rx = new (mem) Regex();
  try {
    const char* text = _stringval(pattern);
    RexParser parser{*rx, text, text, text + _string(pattern)->_len};
    rx->root = parser.alternation();
    if (parser.p != parser.end) throw RexError{"unexpected character"};
  } catch (const RexError& e) {
    rex_release(rx, 0);
    return v->errorReturn("%s", e.msg);
  } catch (...) {
    rex_release(rx, 0);
    throw;
  }
  _instance(self)->_userpointer = rx;
  _instance(self)->_hook = rex_release;
  return 0;
}

// Finds the first match at or after `start`; the captures are in the matcher.
bool rex_find(SQVM* v, Matcher& m, SQInteger start) {
  bool found = false;
  try {
    for (SQInteger pos = start; pos <= m.len && !found; pos++) found = m.at(pos);
  } catch (const RexError& e) {
    m.spend(v);
    v->raise("%s", e.msg);
  }
  m.spend(v);
  return found;
}

SQObjectPtr range_table(SQVM* v, SQInteger b, SQInteger e) {
  SQTable* t = sq_newtable_object(v->_ss);
  SQObjectPtr ref(t);
  t->newSlot(SQObjectPtr(v->_ss->newString("begin")), SQObjectPtr(b));
  t->newSlot(SQObjectPtr(v->_ss->newString("end")), SQObjectPtr(e));
  return ref;
}

SQInteger start_arg(SQVM* v, SQInteger len) {
  SQInteger start = sq_nargs(v) >= 3 ? sq_tointeger(sq_arg(v, 3)) : 0;
  if (start < 0 || start > len) v->raise("invalid start index");
  return start;
}

SQInteger rex_match(SQVM* v) {
  Regex* rx = get_regex(v);
  SQObjectPtr str = sq_arg(v, 2);
  Matcher m{*rx, reinterpret_cast<const unsigned char*>(_stringval(str)), _string(str)->_len, 0, {}};
  m.caps.resize(size_t(rx->ncaptures));
  m.whole = true;
  bool ok = false;
  try {
    ok = m.at(0);
  } catch (const RexError& e) {
    m.spend(v);
    v->raise("%s", e.msg);
  }
  m.spend(v);
  return sq_ret_bool(v, ok);
}

SQInteger rex_search(SQVM* v) {
  Regex* rx = get_regex(v);
  SQObjectPtr str = sq_arg(v, 2);
  Matcher m{*rx, reinterpret_cast<const unsigned char*>(_stringval(str)), _string(str)->_len, 0, {}};
  m.caps.resize(size_t(rx->ncaptures));
  m.bol = start_arg(v, m.len);
  if (!rex_find(v, m, m.bol)) return 0;
  return sq_ret(v, range_table(v, m.caps[0].begin, m.caps[0].end));
}

SQInteger rex_capture(SQVM* v) {
  Regex* rx = get_regex(v);
  SQObjectPtr str = sq_arg(v, 2);
  Matcher m{*rx, reinterpret_cast<const unsigned char*>(_stringval(str)), _string(str)->_len, 0, {}};
  m.caps.resize(size_t(rx->ncaptures));
  m.bol = start_arg(v, m.len);
  if (!rex_find(v, m, m.bol)) return 0;
  SQArray* a = new SQArray(v->_ss);
  SQObjectPtr ref(a);
  // a group that matched nothing, or only the empty string, reports 0,0
  for (auto& c : m.caps) {
    bool empty = c.begin < 0 || c.end <= c.begin;
    a->_values.push_back(range_table(v, empty ? 0 : c.begin, empty ? 0 : c.end));
  }
  return sq_ret(v, ref);
}

SQInteger rex_subexpcount(SQVM* v) { return sq_ret_int(v, get_regex(v)->ncaptures); }

const SQRegFunction kRexMethods[] = {
    {"constructor", rex_constructor, 2, ".s"},
    {"match", rex_match, 2, "xs"},
    {"search", rex_search, -2, "xsn"},
    {"capture", rex_capture, -2, "xsn"},
    {"subexpcount", rex_subexpcount, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void sq_register_regexp(SQVM* v, SQTable* where) {
  SQClass* c = new SQClass(v->_ss, nullptr);
  SQObjectPtr ref(c);
  for (const SQRegFunction* r = kRexMethods; r->name; r++)
    c->newSlot(SQObjectPtr(v->_ss->newString(r->name)), SQObjectPtr(sq_make_native(v, *r)), false);
  where->newSlot(SQObjectPtr(v->_ss->newString("regexp")), ref);
}
