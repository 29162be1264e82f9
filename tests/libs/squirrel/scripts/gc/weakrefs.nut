local t = {}
local a = ["first", "second"]
t.thearray <- a.weakref()
print(t.thearray[0] + "\n")  // expect: first
a = 123
print(typeof(t.thearray) + "\n")  // expect: null
local obj = {}
local w = obj.weakref()
print(typeof w + " " + typeof w.ref() + "\n")  // expect: weakref table
obj = null
print((w.ref() == null) + "\n")  // expect: true
print((5).weakref() + "\n")  // expect: 5
