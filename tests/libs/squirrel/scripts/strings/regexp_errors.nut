// What regexp() says about a malformed pattern, read from the pattern rules:
// groups and classes are closed, a closure is not repeated again, a repeat
// count is a number and a range runs upwards from one character to another.
local patterns = ["(a", "(?:a", "(", "(x|", "a|", "a)", "a**", "a?+", "(a*+)", "[\\", "a{2,1}", "a{,2}", "a{2,x}",
                  "a{1,2", "x{2", "a{99999}", "[a-]", "[z-a]", "[a-\\d]", "[a-z", "[b", "[]", "[^]"]
foreach (p in patterns) {
  try { regexp(p); print(p + " compiles\n") } catch (e) print(p + " " + e + "\n")
}
// expect: (a expected ')'
// expect: (?:a expected ')'
// expect: ( letter expected
// expect: (x| letter expected
// expect: a| letter expected
// expect: a) unexpected character
// expect: a** unexpected character
// expect: a?+ unexpected character
// expect: (a*+) expected ')'
// expect: [\ letter expected
// expect: a{2,1} invalid repeat range
// expect: a{,2} number expected
// expect: a{2,x} number expected
// expect: a{1,2 , or } expected
// expect: x{2 , or } expected
// expect: a{99999} repeat count too large
// expect: [a-] invalid range
// expect: [z-a] invalid range
// expect: [a-\d] invalid range
// expect: [a-z letter expected
// expect: [b letter expected
// expect: [] empty class
// expect: [^] empty class
// The edges that are well formed: empty groups and alternatives, a quoted
// character, ']' quoted in a class, ranges between escapes; a repeat sign with
// nothing to repeat, a ')' opening the pattern and a trailing '\' are plain
// characters.
local good = [["()", "", true], ["a||b", "b", true], ["(|a)", "", true], ["\\q", "q", true], ["[\\]]", "]", true],
              ["[\\t-\\r]+", "\t\n\r", true], ["[\\d-]", "-", true], ["a{2,}", "a", false], ["a{1,3}$", "aaa", true],
              ["*a", "*a", true], ["+", "+", true], ["?", "", false], ["{2}", "{2}", true], [")", ")", true],
              ["a{2}{3}", "aa{3}", true], ["a*?", "aa?", true], ["a|*", "*", true], ["(?a)", "?a", true],
              ["a\\", "a\\", true], ["\\", "\\", true]]
foreach (g in good) print(regexp(g[0]).match(g[1]) == g[2] ? "" : g[0] + " wrong\n")
print("done\n")  // expect: done
