function sw(x) {
  local r = ""
  switch (x) {
    case 1: r += "one"
    case 2: r += "two"; break
    case "s": r += "str"; break
    default: r += "default"
  }
  return r
}
print(sw(1) + " " + sw(2) + " " + sw("s") + " " + sw(9) + "\n")  // expect: onetwo two str default
local n = 0
for (local i = 0; i < 4; i++) {
  switch (i) { case 1: continue; default: n += i }
}
print(n + "\n")  // expect: 5
