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
enabledebuginfo(false)
local quietAgain = compilestring("local c = 3\nreturn c", "quiet again")
setdebughook(function(type, src, line, name) {
  if (type != 'l' || src == "quiet" || src == "loud" || src == "quiet again")
    log.append(type.tochar() + (name == null ? "null" : name))
})
catcher()
down(2)
anon()
quiet()
loud()
quietAgain()
setdebughook(null)
print(log.reduce(@(a, b) a + " " + b) + "\n")
// expect: ccatcher cthrower rthrower rcatcher cdown cdown cdown rdown rdown rdown cnull rnull cmain rmain cmain lmain lmain rmain cmain rmain
function fails() { throw "out" }
setdebughook(function(type, src, line, name) { if (type != 'l') ::print(type.tochar() + name + " ") })
try { fails() } catch (e) print("caught\n")  // expect: cfails rfails caught
setdebughook(null)
// lines heard as loops jump back: each run of a statement on a new line, not a loop's test or step
local lines = []
function counted() {
  local n = 0
  for (local i = 0; i < 3; i++)
    if (i != 1)
      n += i
  while (n > 0)
    n -= 2
  return n
}
setdebughook(function(type, src, line, name) { if (type == 'l' && name == "counted") lines.append(line) })
local r = counted()
setdebughook(null)
print(r + ": " + lines.reduce(@(a, b) a + " " + b) + "\n")
// expect: 0: 35 36 37 38 37 37 38 39 40 41
// making a generator is a call that returns at once; the generator is called
// at each resume and returns at each yield and at its end
local heard = []
function gen() { yield 1; yield 2 }
setdebughook(function(type, src, line, name) { if (type != 'l' && name == "gen") heard.append(type.tochar()) })
local g = gen()
heard.append("made")
foreach (step in [1, 2, 3]) { resume g; heard.append(step) }
foreach (v in gen()) heard.append("v" + v)
setdebughook(null)
print(heard.reduce(@(a, b) a + " " + b) + "\n")
// expect: c r made c r 1 c r 2 c r 3 c r c r v1 c r v2 c r
