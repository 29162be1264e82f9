local proto = { function hello() { return "hello " + name } }
local obj = { name = "obj" }.setdelegate(proto)
print(obj.hello() + "\n")  // expect: hello obj
print((obj.getdelegate() == proto) + "\n")  // expect: true
local mm = {
  _get = function(k) { if (k == "magic") return 42; throw null }
  _set = function(k, v) { ::print("set " + k + "=" + v + "\n") }
  _newslot = function(k, v) { ::print("newslot " + k + "\n") }
  _delslot = function(k) { ::print("delslot " + k + "\n") }
  _add = function(o) { return "added" }
  _cmp = function(o) { return 0 }
  _typeof = function() { return "mytype" }
  _tostring = function() { return "I am t" }
  _call = function(env, a) { return "called " + a }
}
local t = {}.setdelegate(mm)
print(t.magic + "\n")  // expect: 42
t.x = 1                 // expect: set x=1
t.y <- 2                // expect: newslot y
delete t.z              // expect: delslot z
print((t + 1) + " " + typeof t + " " + t + " " + t(5) + "\n")  // expect: added mytype I am t called 5
print((t <= {}.setdelegate(mm)) + "\n")  // expect: true
print(t.nothere)  // expect runtime error: the index 'nothere' does not exist
