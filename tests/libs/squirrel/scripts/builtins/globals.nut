print(_versionnumber_ + " " + _intsize_ + " " + _floatsize_ + " " + _charsize_ + "\n")  // expect: 304 4 4 1
print((getroottable() == this) + "\n")  // expect: true
local f = compilestring("return 6 * 7")
print(f() + "\n")  // expect: 42
local g = compilestring("::compiled_global <- 5", "buf")
g()
print(compiled_global + "\n")  // expect: 5
function who() { return callee() }
print((who() == who) + "\n")  // expect: true
function where() { local info = getstackinfos(1); return info.func + ":" + info.line }
print(where() + "\n")  // expect: where:10
local arr = array(2, "x")
print(arr[1] + " " + type(arr) + "\n")  // expect: x array
local old = setroottable({ print = print })
::print("in new root\n")  // expect: in new root
setroottable(old)
print(typeof getconsttable() + "\n")  // expect: table
try { compilestring("local = 1") } catch (e) { print("compile: " + e + "\n") }  // expect: compile: expected 'IDENTIFIER'
seterrorhandler(function(e) { ::print("handler got " + e + "\n") })
throw "final"  // expect: handler got final
// expect runtime error: final
