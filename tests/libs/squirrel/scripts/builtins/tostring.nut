class P {
  function _tostring() { return "P!" }
}
print(P() + "\n")  // expect: P!
print(P().tostring() + "\n")  // expect: P!
local t = { _tostring = function() { return "T" } }
print(({}.setdelegate(t)).tostring() + "\n")  // expect: T
local s = {}.tostring()
print(s.slice(0, 8) + "\n")  // expect: (table :
print([].tostring().slice(0, 8) + "\n")  // expect: (array :
