/*
 * Turns a token kind into its printed name through a table filled at compile time from the two
 * token lists.
 */
#include "zell/tokens.h"

#include "misc/qy_fatal.h"

namespace {

constexpr int NUM_KINDS = LAST_KEYWORD + 1;

struct NameTable {
  // Slots that no list row fills stay null, such as 50, and token_name's assert relies on that.
  const char* names[NUM_KINDS] = {};
  constexpr NameTable() {
#define ZELL_TOKEN_NAME(e, n, s) names[n] = s;
    ZELL_TOKENS(ZELL_TOKEN_NAME)
#undef ZELL_TOKEN_NAME
    int k = FIRST_KEYWORD;
#define ZELL_KEYWORD_NAME(e, s) names[k++] = s;
    ZELL_KEYWORDS(ZELL_KEYWORD_NAME)
#undef ZELL_KEYWORD_NAME
  }
};

constexpr NameTable TOKEN_NAMES;

}  // namespace

const char* token_name(int kind) {
  const char* name = kind >= 0 && kind < NUM_KINDS ? TOKEN_NAMES.names[kind] : nullptr;
  ASSERT(name);
  return name;
}
