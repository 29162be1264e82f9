// What regexp() says about a malformed pattern, read from the pattern rules: a
// closure needs something before it, groups and classes are closed, a repeat
// count is a number and a range runs upwards from one character to another.
local patterns = ["(a", "(?:a", ")", "a)", "*a", "+", "?", "{2}", "a**", "a?+", "a{2}{3}", "a|*", "(?a)",
                  "a\\", "[\\", "a{2,1}", "a{,2}", "a{2,x}", "a{1,2", "a{99999}", "[a-]", "[z-a]", "[a-\\d]",
                  "[a-z", "[]", "[^]"]
foreach (p in patterns) {
  try { regexp(p); print(p + " compiles\n") } catch (e) print(p + " " + e + "\n")
}
// expect: (a expected ')'
// expect: (?:a expected ')'
// expect: ) unexpected ')'
// expect: a) unexpected ')'
// expect: *a nothing to repeat
// expect: + nothing to repeat
// expect: ? nothing to repeat
// expect: {2} nothing to repeat
// expect: a** nothing to repeat
// expect: a?+ nothing to repeat
// expect: a{2}{3} nothing to repeat
// expect: a|* nothing to repeat
// expect: (?a) nothing to repeat
// expect: a\ trailing '\'
// expect: [\ trailing '\'
// expect: a{2,1} invalid repeat range
// expect: a{,2} number expected
// expect: a{2,x} number expected
// expect: a{1,2 expected '}'
// expect: a{99999} repeat count too large
// expect: [a-] invalid range
// expect: [z-a] invalid range
// expect: [a-\d] invalid range
// expect: [a-z expected ']'
// expect: [] empty class
// expect: [^] empty class
// The edges that are well formed: empty groups and alternatives, a quoted
// character, ']' quoted in a class, ranges between escapes.
local good = [["()", "", true], ["a||b", "b", true], ["(|a)", "", true], ["\\q", "q", true], ["[\\]]", "]", true],
              ["[\\t-\\r]+", "\t\n\r", true], ["[\\d-]", "-", true], ["a{2,}", "a", false], ["a{1,3}$", "aaa", true]]
foreach (g in good) print(regexp(g[0]).match(g[1]) == g[2] ? "" : g[0] + " wrong\n")
print("done\n")  // expect: done
