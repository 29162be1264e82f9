// Malformed character classes are compile errors of the expression.
foreach (src in ["[a-]", "[z-a]", "[]", "[abc"]) {
  try { regexp(src); print(src + " compiles\n") } catch (e) print(src + " " + e + "\n")
}
// expect: [a-] invalid range
// expect: [z-a] invalid range
// expect: [] empty class
// expect: [abc letter expected
print(regexp("[0-9-]+").match("12-3") + " " + regexp("[-a]+").match("-a-") + "\n")  // expect: true true
