// The text format of ConfigNode.
//
//   file   -> item* ; stops at a "}" or the end
//   item   -> token "=" value | token "{" file "}" | "//" comment
//   token  -> quoted | bare (up to space, tab, "=", "{" or a line break)
//   value  -> quoted | bare (to the end of the line, trailing blanks cut)
//
// Quoted tokens use " or ' and backslash escapes (\r \n \t \0, else the next
// character itself). Reading never fails; writing quotes only what needs it, so
// names holding "=", "{" or a leading "//" do not survive a round trip.
#include <physfs.h>

#include "configNode.h"
#include "misc/qy_streams.h"

namespace {
struct Token {
  const char* begin;
  const char* end;
  int len() const { return int(end - begin); }
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_break(char c) { return c == '\r' || c == '\n'; }

struct Cursor {
  const char* text;
  int length;
  int p = 0;

  bool atEnd() const { return p >= length; }
  char cur() const { return text[p]; }
  bool startsComment() const { return p + 1 < length && text[p] == '/' && text[p + 1] == '/'; }
  void skipBlanks() {
    while (!atEnd() && is_blank(cur())) p++;
  }
};

// quoted -> Q ( "\" any | "\" linebreak+ | not Q and not linebreak )* Q?
Token read_quoted(Cursor& c) {
  int start = c.p;
  char q = c.cur();
  c.p++;
  while (!c.atEnd()) {
    char ch = c.cur();
    if (ch == '\\' && c.p + 1 < c.length) {
      c.p++;
      if (is_break(c.cur())) {
        while (!c.atEnd() && is_break(c.cur())) c.p++;
      } else {
        c.p++;
      }
      continue;
    }
    if (is_break(ch)) break;
    c.p++;
    if (ch == q) break;
  }
  return {c.text + start, c.text + c.p};
}

Token read_name(Cursor& c) {
  if (c.cur() == '"' || c.cur() == '\'') return read_quoted(c);
  int start = c.p;
  while (!c.atEnd()) {
    char ch = c.cur();
    if (is_blank(ch) || is_break(ch) || ch == '=' || ch == '{') break;
    c.p++;
  }
  return {c.text + start, c.text + c.p};
}

Token read_value(Cursor& c) {
  if (!c.atEnd() && (c.cur() == '"' || c.cur() == '\'')) return read_quoted(c);
  int start = c.p;
  while (!c.atEnd() && !is_break(c.cur())) c.p++;
  int end = c.p;
  while (end > start && is_blank(c.text[end - 1])) end--;
  return {c.text + start, c.text + end};
}

char unescape(char c) {
  switch (c) {
    case 'r': return '\r';
    case 'n': return '\n';
    case 't': return '\t';
    case '0': return 0;
    default: return c;
  }
}

// Whether a token is a quoted one closed by its own quote; an escaped quote at
// the end of an unterminated one does not close it.
bool is_closed_quote(Token t) {
  if (t.len() < 2 || (t.begin[0] != '"' && t.begin[0] != '\'')) return false;
  for (const char* p = t.begin + 1; p < t.end; p++) {
    if (*p == '\\') p++;
    else if (*p == t.begin[0]) return p == t.end - 1;
  }
  return false;
}

String decode(Token t) {
  String s;
  int n = t.len();
  if (!is_closed_quote(t)) {
    s.set(t.begin, n);
    return s;
  }
  char* out = s.allocZeroed(n - 2);
  int k = 0;
  for (const char* p = t.begin + 1; p < t.end - 1; p++) {
    if (*p == '\\' && p + 1 < t.end - 1) p++, out[k++] = unescape(*p);
    else out[k++] = *p;
  }
  if (k < n - 2) s.set(out, k);
  return s;
}

// Blocks nested deeper than this are skipped whole: the recursion of the
// reader must not let a file of opening braces overflow the stack.
const int MAX_DEPTH = 256;

// Moves to the "}" closing the block whose content starts here, or to the end.
void skip_block(Cursor& c) {
  for (int open = 0; !c.atEnd(); c.p++) {
    if (c.cur() == '{') open++;
    if (c.cur() == '}' && open-- == 0) return;
  }
}

bool is_version_key(Token t) { return t.len() == 16 && memcmp(t.begin, "_CONFIG_VERSION_", 16) == 0; }

bool needs_quotes(const String& s) {
  for (int i = 0; i < s.len(); i++) {
    char c = s.ptr()[i];
    if (c == '\r' || c == '\n' || c == 0 || c == '"' || c == '\'' || c == ' ' || c == '\t') return true;
  }
  return false;
}

const char* escape_of(char c) {
  switch (c) {
    case '\\': return "\\\\";
    case '\r': return "\\r";
    case '\n': return "\\n";
    case '\t': return "\\t";
    case 0: return "\\0";
    case '"': return "\\\"";
    default: return nullptr;
  }
}

void write_text(OutputStream& out, const String& s) {
  if (!needs_quotes(s)) return out.write(s.ptr(), s.len());
  out.write("\"", 1);
  for (int i = 0; i < s.len(); i++) {
    const char* e = escape_of(s.ptr()[i]);
    if (e)
      out.write(e, 2);
    else
      out.write(s.ptr() + i, 1);
  }
  out.write("\"", 1);
}

void write_indent(OutputStream& out, int indent) {
  for (int i = 0; i < indent; i++) out.write("  ", 2);
}

// file -> item* up to a "}" or the end; blocks recurse with depth + 1.
int parse_into(ConfigNode& node, const char* text, int length, int depth) {
  Cursor c{text, length};
  while (!c.atEnd() && c.cur() != '}') {
    c.skipBlanks();
    Token name{}, value{};
    bool item = false;
    if (!c.atEnd() && !is_break(c.cur()) && c.cur() != '}' && !c.startsComment()) {
      name = read_name(c);
      c.skipBlanks();
      if (!c.atEnd() && c.cur() == '{') {
        c.p++;
        if (depth + 1 < MAX_DEPTH) {
          ConfigNode& child = node.addNode(nullptr);
          child.name = decode(name);
          c.p += parse_into(child, c.text + c.p, c.length - c.p, depth + 1);
        } else {
          skip_block(c);
        }
        if (!c.atEnd() && c.cur() == '}') c.p++;
      } else if (!c.atEnd() && c.cur() == '=') {
        c.p++;
        c.skipBlanks();
        value = read_value(c);
        item = true;
      }
    }
    if (c.startsComment())
      while (!c.atEnd() && !is_break(c.cur())) c.p++;
    while (!c.atEnd() && is_break(c.cur())) c.p++;
    if (item && !is_version_key(name)) {
      ConfigNode::Entry& e = node.entries.push();
      e.name = decode(name);
      e.value = decode(value);
    }
  }
  return c.p;
}

}  // namespace

int ConfigNode::parse(const char* text, int length) { return parse_into(*this, text, length, 0); }

void ConfigNode::write(OutputStream& out, int indent) {
  for (const Entry& e : entries) {
    write_indent(out, indent);
    write_text(out, e.name);
    out.write("=", 1);
    write_text(out, e.value);
    out.write("\n", 1);
  }
  for (ConfigNode* child : children) {
    out.write("\n", 1);
    write_indent(out, indent);
    write_text(out, child->name);
    if (!child->name.empty()) out.write(" ", 1);
    out.write("{\n", 2);
    child->write(out, indent + 1);
    write_indent(out, indent);
    out.write("}\n", 2);
  }
}

bool ConfigNode::load(const char* path) {
  PhysFSFileInputStream in;
  if (!in.open(path)) return false;
  int64_t n = in.length();
  if (n < 0 || n > 0x7fffffff) return false;
  DynArray<char> text;
  text.resize(int(n));
  if (in.readSome(text.data, int(n)) != int(n)) return false;
  parse(text.data, int(n));
  return true;
}

ConfigNode* ConfigNode::fromFile(const char* path) {
  ConfigNode* root = new ConfigNode(nullptr);
  if (root->load(path)) return root;
  delete root;
  return nullptr;
}

bool ConfigNode::save(const char* path) {
  PhysFSFileOutputStream out;
  if (!out.open(path, false)) return false;
  try {
    out.write("_CONFIG_VERSION_=2\n\n", 20);
    write(out, 0);
  } catch (const OutputStream::Exception&) {
    return false;
  }
  return true;
}
