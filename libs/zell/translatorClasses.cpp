// Class hierarchies: linking bases, the per-hierarchy slot tables of field and
// method names, and the field layout of script objects.
//
// Every class of a hierarchy numbers its members by the root's tables (names
// sorted by bytes), so a derived object can be used wherever a base one is.
// Script objects start with a 12-byte header; fields follow in declaration
// order except that vec4f fields are 16-byte aligned, which the layout reaches
// by filling the gap before them with small fields first.
#include <cstring>

#include "zell/diagnostics.h"
#include "zell/translator.h"

namespace {

int compare_names(void*, const void* a, const void* b) {
  const auto* x = static_cast<const NameSlice*>(a);
  const auto* y = static_cast<const NameSlice*>(b);
  int n = x->length < y->length ? x->length : y->length;
  int c = n ? memcmp(x->chars, y->chars, size_t(n)) : 0;
  return c ? c : x->length - y->length;
}

// Numbers the names of a map in byte order; the sorted names go to the pool.
NameSlice* number_slots(ZellPool& pool, ParserNameMap<int32_t, 8>& map, int32_t* count) {
  DynArray<NameSlice> names;
  for (auto ref : map) names.push(ref.name());
  names.sort(compare_names, nullptr);
  auto* table = static_cast<NameSlice*>(pool.alloc(sizeof(NameSlice) * size_t(names.num + 1), 8));
  for (int i = 0; i < names.num; i++) {
    table[i] = names[i];
    map.find(names[i]).value() = i;
  }
  *count = names.num;
  return table;
}

int32_t field_size(uint32_t type) { return type == RST_VEC4F ? 16 : type == RST_DYNAMIC ? 8 : 4; }

bool is_small_field(const AstField* f) { return f->type != RST_VEC4F && f->type != RST_DYNAMIC; }

}  // namespace

void Translator::linkClass(AstClass* cls) {
  ZELL_CHECK(!cls->info, "!d->info");
  ZellPool& pool = symbols->pool;
  ClassInfo* ci = pool.make<ClassInfo>(&pool, cls);
  cls->info = ci;
  NameSlice b = cls->baseName;
  if (b.chars) {
    auto found = symbols->globals.find(b);
    AstClass* base = found ? ast_as<AstClass>(found.value()) : nullptr;
    if (!found) {
      report_error(*symbols, cls, "unknown base class '%.*s'", b.length, b.chars);
    } else if (!base) {
      report_error(*symbols, cls, "%.*s is not a class", b.length, b.chars);
      report_error(*symbols, found.value(), "see declaration of %.*s", b.length, b.chars);
    } else {
      ci->base = base;
      if (!cls->native && base->native) report_error(*symbols, cls, "can't subclass a native class in script");
    }
  }
  for (AstField* f : cls->fields) addMember(ci, f);
  for (AstFunc* m : cls->methods) addMember(ci, m);
}

void Translator::linkAncestors(AstClass* cls) {
  ZellPool& pool = symbols->pool;
  ClassInfo* ci = cls->info;
  for (AstClass* a = ci->base; a; a = a->info->base) {
    for (AstClass* known : ci->ancestors)
      if (known == a) return report_error(*symbols, a, "class hierarchy has a loop");
    if (ci->ancestors.count() == MAX_CLASS_DEPTH) return report_error(*symbols, cls, "class hierarchy too deep");
    ci->ancestors.append(pool, a);
    a->info->descendants.append(pool, cls);
    if (a == ci->base) a->info->subclasses.append(pool, cls);
  }
}

void Translator::buildClassTables(ClassInfo* root) {
  ZellPool& pool = symbols->pool;
  root->root = root;
  for (AstField* f : root->cls->fields) root->fieldSlots.insert(f->name, 0);
  for (AstFunc* m : root->cls->methods) root->methodSlots.insert(m->name, 0);
  for (AstClass* d : root->descendants) {
    d->info->root = root;
    ClassInfo* base = d->info->base->info;
    for (AstField* f : d->fields) {
      if (AstNode* m = lookupMember(base, f->name)) {
        report_error(*symbols, f, "can't override member '%.*s' with a field", f->name.length, f->name.chars);
        report_error(*symbols, m, "see declaration of superclass member '%.*s'", f->name.length, f->name.chars);
      }
      root->fieldSlots.insert(f->name, 0);
    }
    for (AstFunc* fn : d->methods) {
      AstNode* m = lookupMember(base, fn->name);
      if (m && m->ast != AST_FUNC) {
        report_error(*symbols, fn, "can't override field '%.*s'", fn->name.length, fn->name.chars);
        report_error(*symbols, m, "see declaration of superclass field '%.*s'", fn->name.length, fn->name.chars);
      }
      root->methodSlots.insert(fn->name, 0);
    }
  }
  root->fieldNames = number_slots(pool, root->fieldSlots, &root->numFieldNames);
  root->methodNames = number_slots(pool, root->methodSlots, &root->numMethodNames);
  if (!root->cls->native) return layoutClass(root, 12);
  // Native objects are one 16-byte cell; their fields keep the host's offsets.
  root->instanceSize = 16;
  for (AstClass* sc : root->subclasses) {
    ASSERT(sc->native);
    sc->info->instanceSize = 16;
  }
}

void Translator::layoutClass(ClassInfo* ci, int32_t start) {
  AstField* firstDynamic = nullptr;
  bool hasVec4f = false;
  for (AstField* f : ci->cls->fields) {
    ASSERT(f->offset==-1);
    hasVec4f |= f->type == RST_VEC4F;
    if (f->type == RST_DYNAMIC && !firstDynamic) firstDynamic = f;
  }
  int32_t pos = start;
  auto place = [&pos](AstField* f) {
    f->offset = pos;
    pos += field_size(f->type);
  };
  if (hasVec4f && pos % 16) {
    if (pos % 16 < 9 && firstDynamic) place(firstDynamic);
    for (AstField* f : ci->cls->fields) {
      if (pos % 16 == 0) break;
      if (is_small_field(f) && f->offset == -1) place(f);
    }
    pos = (pos + 15) & ~15;
  }
  for (AstField* f : ci->cls->fields)
    if (f->type == RST_VEC4F) place(f);
  for (AstField* f : ci->cls->fields)
    if (f->offset == -1) place(f);
  ci->instanceSize = pos;
  for (AstClass* sc : ci->subclasses) layoutClass(sc->info, pos);
}
