// What a debug hook hears: a frame an error ends returns; frames replaced by
// tail calls return together with the last one; functions compiled without
// debug information report no lines.
local log = []
function thrower() { throw "x" }
function catcher() { try { thrower() } catch (e) {} return 1 }
function down(n) { if (n == 0) return 0; return down(n - 1) }
local anon = function() { return 2 }
enabledebuginfo(null)
local quiet = compilestring("local a = 1\nreturn a", "quiet")
enabledebuginfo(true)
local loud = compilestring("local b = 2\nreturn b", "loud")
setdebughook(function(type, src, line, name) {
  if (type != 'l' || src == "quiet" || src == "loud") log.append(type.tochar() + (name == null ? "null" : name))
})
catcher()
down(2)
anon()
quiet()
loud()
setdebughook(null)
print(log.reduce(@(a, b) a + " " + b) + "\n")
// expect: ccatcher cthrower rthrower rcatcher cdown cdown cdown rdown rdown rdown cnull rnull cmain rmain cmain lmain lmain rmain
function fails() { throw "out" }
setdebughook(function(type, src, line, name) { if (type != 'l') ::print(type.tochar() + name + " ") })
try { fails() } catch (e) print("caught\n")  // expect: cfails rfails caught
setdebughook(null)
