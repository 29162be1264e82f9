// Default-delegate methods not met elsewhere: rawdelete, pacall, class newmember and
// rawnewmember, setconsttable, enabledebuginfo, resurrectunreachable.
local t = { a = 1, b = 2 }.setdelegate({ _delslot = function(k) { ::print("never\n") } })
print(t.rawdelete("a") + " " + t.len() + " " + (t.rawdelete("zz") == null) + "\n")  // expect: 1 1 true
function add(x, y) { return this.k + x + y }
print(add.pacall([{ k = 100 }, 2, 3]) + " " + add.acall([{ k = 0 }, 1, 1]) + "\n")  // expect: 105 2
class C {
  static log = []
  function _newmember(k, v, attrs, isstatic) { log.append(k); rawnewmember(k, v, attrs, isstatic) }
}
C.newmember("viaMeta", 1)
C.rawnewmember("direct", 2, { note = "attr" }, true)
print(C.log.len() + " " + C.log[0] + " " + C.viaMeta + " " + C.direct + " " + C.getattributes("direct").note + "\n")
// expect: 1 viaMeta 1 2 attr
local old = setconsttable({ LIMIT = 3 })
print(typeof old + " " + getconsttable().LIMIT + " " + compilestring("return LIMIT")() + "\n")  // expect: table 3 3
setconsttable(old)
enabledebuginfo(false)
local f = compilestring("return 1")
enabledebuginfo(true)
print(f() + "\n")  // expect: 1
function cycle() { local a = []; a.append(a) }
cycle()
local back = resurrectunreachable()
print(back.len() + " " + typeof back[0] + " " + (resurrectunreachable() == null) + "\n")  // expect: 1 array true
