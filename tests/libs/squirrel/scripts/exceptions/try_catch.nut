function thrower(x) { throw x }
try { thrower("s") } catch (e) { print("1:" + e + "\n") }  // expect: 1:s
try { thrower({ code = 5 }) } catch (e) { print("2:" + e.code + "\n") }  // expect: 2:5
try { local a = null; a.b } catch (e) { print("3:" + e + "\n") }  // expect: 3:the index 'b' does not exist
try { 1 / 0 } catch (e) { print("4:" + e + "\n") }  // expect: 4:division by zero
try {
  try { throw "inner" } catch (e) { throw "re-" + e }
} catch (e) { print("5:" + e + "\n") }  // expect: 5:re-inner
local n = 0
for (local i = 0; i < 5; i++) {
  try { if (i == 2) continue; if (i == 4) break; n += i } catch (e) {}
}
print("6:" + n + "\n")  // expect: 6:4
function f() { try { return "from try" } catch (e) {} }
print("7:" + f() + "\n")  // expect: 7:from try
try { [1, 2].sort(function(a, b) { throw "in sort" }) } catch (e) { print("8:" + e + "\n") }  // expect: 8:in sort
try { undefined_function() } catch (e) { print("9:" + e + "\n") }  // expect: 9:the index 'undefined_function' does not exist
try { "a" - 1 } catch (e) { print("10:" + e + "\n") }  // expect: 10:arith op - on between 'string' and 'integer'
try { ({}) < 1 } catch (e) { print("11:" + e + "\n") }  // expect: 11:comparison between 'table' and '1'
try { local x = 5; x() } catch (e) { print("12:" + e + "\n") }  // expect: 12:attempt to call 'integer'
assert(1 == 1)
try { assert(false) } catch (e) { print("13:" + e + "\n") }  // expect: 13:assertion failed
throw "uncaught"  // expect runtime error: uncaught
