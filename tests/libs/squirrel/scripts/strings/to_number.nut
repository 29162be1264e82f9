// A string holding '.', 'e' or 'E' reads as a float, any other as a decimal
// integer; what follows the number is ignored; no number at all is an error.
local cases = [
  ["1e3", "tointeger"], ["1E2", "tointeger"], ["1.9", "tointeger"], ["-1.9", "tointeger"],
  ["12abc", "tointeger"], [" 42", "tointeger"], ["0x10", "tointeger"], ["-7", "tointeger"],
  ["0x1A", "tofloat"], ["-0", "tofloat"], ["2.5e1", "tofloat"], ["7", "tofloat"],
  ["abc", "tointeger"], ["", "tofloat"], ["-", "tointeger"],
]
foreach (c in cases) {
  local out
  try { out = c[0][c[1]]() } catch (e) { out = e }
  print("[" + c[0] + "]." + c[1] + " " + out + " " + typeof out + "\n")
}
// expect: [1e3].tointeger 1000 integer
// expect: [1E2].tointeger 100 integer
// expect: [1.9].tointeger 1 integer
// expect: [-1.9].tointeger -1 integer
// expect: [12abc].tointeger 12 integer
// expect: [ 42].tointeger 42 integer
// expect: [0x10].tointeger 0 integer
// expect: [-7].tointeger -7 integer
// expect: [0x1A].tofloat 0 float
// expect: [-0].tofloat 0 float
// expect: [2.5e1].tofloat 25 float
// expect: [7].tofloat 7 float
// expect: [abc].tointeger cannot convert the string string
// expect: [].tofloat cannot convert the string string
// expect: [-].tointeger cannot convert the string string
"3".tointeger(16)  // expect runtime error: wrong number of parameters
