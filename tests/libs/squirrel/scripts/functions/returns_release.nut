// A returning frame lets go of what its registers held, its arguments and
// `this` too: once the last other reference is dropped, the value is gone. Each
// check reads a weak reference before any call or temporary could overwrite the
// registers the called frame used.
class Probe {
  function ping() { return 1 }
  function take(x) { local y = x; return 2 }
}
local p = Probe(), arg = []
local t = { self = p.weakref(), arg = arg.weakref() }
p.take(arg)
arg = null
local argGone = t.arg == null
p.ping()
p = null
local selfGone = t.self == null
print(argGone + " " + selfGone + "\n")  // expect: true true
