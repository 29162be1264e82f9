// The string library: format, printf, strip/lstrip/rstrip, split,
// startswith/endswith and escape.
#include "sqstdstring.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "sqlib.h"

namespace {

typedef std::basic_string<SQChar, std::char_traits<SQChar>, SqAlloc<SQChar>> SqString;

const size_t kMaxSpec = 32;
// Width and precision have at most two digits each: every conversion then fits
// the fixed buffer, and no script can ask the C library for gigabytes of padding.
const size_t kMaxWidthDigits = 2;

// Copies up to kMaxWidthDigits digits of a width or precision; false when there are more.
bool copy_digits(const char*& p, char* spec, size_t& n) {
  for (size_t d = 0; isdigit(static_cast<unsigned char>(*p)); d++) {
    if (d == kMaxWidthDigits) return false;
    spec[n++] = *p++;
  }
  return true;
}

// One conversion: copies its flags, width and precision and formats the argument.
bool format_one(SQVM* v, const char*& p, SQInteger& argidx, SqString& out) {
  char spec[kMaxSpec];
  size_t n = 0;
  spec[n++] = '%';
  while (*p && strchr("-+ #0", *p) && n < 8) spec[n++] = *p++;
  if (!copy_digits(p, spec, n)) {
    v->errorReturn("width format too long");
    return false;
  }
  if (*p == '.') {
    spec[n++] = *p++;
    if (!copy_digits(p, spec, n)) {
      v->errorReturn("precision format too long");
      return false;
    }
  }
  char conv = *p++;
  if (argidx > sq_nargs(v)) {
    v->errorReturn("not enough paramters for the given format string");
    return false;
  }
  const SQObjectPtr& arg = sq_arg(v, argidx++);
  char buf[512];
  switch (conv) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'c': {
      if (!sq_isnumeric(arg)) {
        v->errorReturn("integer expected for the specified format");
        return false;
      }
      if (n == 1 && (conv == 'd' || conv == 'i')) {  // the common plain form
        out.append(buf, sq_int_text(sq_tointeger(arg), buf));
        return true;
      }
      spec[n++] = conv;
      spec[n] = 0;
      // the length, not strlen: "%c" of 0 is a one-character string
      int len = snprintf(buf, sizeof(buf), spec, sq_tointeger(arg));
      out.append(buf, size_t(std::clamp(len, 0, int(sizeof(buf)) - 1)));
      return true;
    }
    case 'f': case 'g': case 'G': case 'e': case 'E': {
      if (!sq_isnumeric(arg)) {
        v->errorReturn("float expected for the specified format");
        return false;
      }
      spec[n++] = conv;
      spec[n] = 0;
      snprintf(buf, sizeof(buf), spec, double(sq_tofloat(arg)));
      out += buf;
      return true;
    }
    case 's': {
      if (arg._type != OT_STRING) {
        v->errorReturn("string expected for the specified format");
        return false;
      }
      if (n == 1) {  // printf stops at the first NUL, and so does this
        out.append(_stringval(arg), strlen(_stringval(arg)));
        return true;
      }
      spec[n++] = 's';
      spec[n] = 0;
      int len = snprintf(nullptr, 0, spec, _stringval(arg));
      if (len < 0) return false;
      SqString tmp(size_t(len) + 1, '\0');
      snprintf(tmp.data(), tmp.size(), spec, _stringval(arg));
      out.append(tmp.data(), size_t(len));
      return true;
    }
    default:
      v->errorReturn("invalid format");
      return false;
  }
}

bool format_string(SQVM* v, SQInteger fmtidx, SqString& out) {
  SQObjectPtr fmt = sq_arg(v, fmtidx);
  SQInteger argidx = fmtidx + 1;
  for (const char* p = _stringval(fmt); *p;) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    p++;
    if (*p == '%') {
      out += *p++;
      continue;
    }
    if (!format_one(v, p, argidx, out)) return false;
  }
  return true;
}

SQInteger str_format(SQVM* v) {
  SqString out;
  if (!format_string(v, 2, out)) return SQ_ERROR;
  v->spendBytes(SQInteger(out.size()));
  return sq_ret_str(v, out.data(), SQInteger(out.size()));
}

SQInteger str_printf(SQVM* v) {
  SqString out;
  if (!format_string(v, 2, out)) return SQ_ERROR;
  v->spendBytes(SQInteger(out.size()));
  if (v->_ss->_printfunc) v->_ss->_printfunc(v, "%s", out.c_str());
  return 0;
}

SQInteger strip_impl(SQVM* v, bool left, bool right) {
  SQObjectPtr s = sq_arg(v, 2);
  const SQChar* b = _stringval(s);
  const SQChar* e = b + _string(s)->_len;
  v->spendBytes(_string(s)->_len);
  if (left)
    while (b < e && isspace(static_cast<unsigned char>(*b))) b++;
  if (right)
    while (e > b && isspace(static_cast<unsigned char>(e[-1]))) e--;
  return sq_ret_str(v, b, SQInteger(e - b));
}
SQInteger str_strip(SQVM* v) { return strip_impl(v, true, true); }
SQInteger str_lstrip(SQVM* v) { return strip_impl(v, true, false); }
SQInteger str_rstrip(SQVM* v) { return strip_impl(v, false, true); }

// Fields are the runs between separators: empty ones are dropped, and the
// string ends at its first NUL, as a C tokenizer sees it.
SQInteger str_split(SQVM* v) {
  SQObjectPtr s = sq_arg(v, 2), seps = sq_arg(v, 3);
  if (_string(seps)->_len == 0) return v->errorReturn("empty separators string");
  SQArray* a = new SQArray(v->_ss);
  SQObjectPtr ref(a);
  const SQChar* str = _stringval(s);
  SQInteger len = SQInteger(strlen(str)), start = 0;
  v->spendBytes(len);
  for (SQInteger i = 0; i <= len; i++) {
    if (i < len && !memchr(_stringval(seps), str[i], size_t(_string(seps)->_len))) continue;
    if (i > start) a->_values.push_back(SQObjectPtr(v->_ss->newString(str + start, i - start)));
    start = i + 1;
  }
  v->spendValues(a->size());
  return sq_ret(v, ref);
}

SQInteger str_startswith(SQVM* v) {
  SQObjectPtr s = sq_arg(v, 2), c = sq_arg(v, 3);
  SQInteger n = _string(c)->_len;
  v->spendBytes(n);
  return sq_ret_bool(v, n <= _string(s)->_len && memcmp(_stringval(s), _stringval(c), size_t(n)) == 0);
}

SQInteger str_endswith(SQVM* v) {
  SQObjectPtr s = sq_arg(v, 2), c = sq_arg(v, 3);
  SQInteger n = _string(c)->_len, l = _string(s)->_len;
  v->spendBytes(n);
  return sq_ret_bool(v, n <= l && memcmp(_stringval(s) + l - n, _stringval(c), size_t(n)) == 0);
}

SQInteger str_escape(SQVM* v) {
  SQObjectPtr s = sq_arg(v, 2);
  v->spendBytes(_string(s)->_len);
  SqString out;
  for (SQInteger i = 0; i < _string(s)->_len; i++) {
    unsigned char c = static_cast<unsigned char>(_stringval(s)[i]);
    const char* esc = nullptr;
    switch (c) {
      case '\a': esc = "\\a"; break;
      case '\b': esc = "\\b"; break;
      case '\t': esc = "\\t"; break;
      case '\n': esc = "\\n"; break;
      case '\v': esc = "\\v"; break;
      case '\f': esc = "\\f"; break;
      case '\r': esc = "\\r"; break;
      case '\\': esc = "\\\\"; break;
      case '"': esc = "\\\""; break;
      case '\'': esc = "\\'"; break;
      case 0: esc = "\\0"; break;
    }
    if (esc) {
      out += esc;
    } else if (c < 32 || c > 126) {
      char buf[8];
      snprintf(buf, sizeof(buf), "\\x%02x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return sq_ret_str(v, out.data(), SQInteger(out.size()));
}

const SQRegFunction kStringFuncs[] = {
    {"format", str_format, -2, ".s"},
    {"printf", str_printf, -2, ".s"},
    {"strip", str_strip, 2, ".s"},
    {"lstrip", str_lstrip, 2, ".s"},
    {"rstrip", str_rstrip, 2, ".s"},
    {"split", str_split, 3, ".ss"},
    {"startswith", str_startswith, 3, ".ss"},
    {"endswith", str_endswith, 3, ".ss"},
    {"escape", str_escape, 2, ".s"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

SQRESULT sqstd_register_stringlib(HSQUIRRELVM v) {
  SQObjectPtr& t = v->stackGet(-1);
  if (t._type != OT_TABLE) return v->errorReturn("table expected");
  sq_register_functions(v, _table(t), kStringFuncs);
  sq_register_regexp(v, _table(t));
  return SQ_OK;
}

SQRESULT sqstd_format(HSQUIRRELVM v, SQInteger nformatstringidx, SQInteger* outlen, SQChar** output) {
  SqString out;
  if (!format_string(v, nformatstringidx, out)) return SQ_ERROR;
  SQChar* buf = v->_ss->scratchPad(SQInteger(out.size()) + 1);
  memcpy(buf, out.c_str(), out.size() + 1);
  *outlen = SQInteger(out.size());
  *output = buf;
  return SQ_OK;
}
