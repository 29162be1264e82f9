print(typeof 1 + " " + typeof 1.0 + " " + typeof "s" + " " + typeof null + " " + typeof true + "\n")
// expect: integer float string null bool
print(typeof {} + " " + typeof [] + " " + typeof print + " " + typeof function(){} + "\n")
// expect: table array function function
class C {}
print(typeof C + " " + typeof C() + " " + typeof C().weakref() + "\n")  // expect: class instance weakref
local t = { a = 1, b = [1, 2] }
local u = clone t
u.a = 2
u.b.append(3)
print(t.a + " " + u.a + " " + t.b.len() + "\n")  // expect: 1 2 3
local arr = [1, 2]
local arr2 = clone arr
arr2.append(3)
print(arr.len() + " " + arr2.len() + "\n")  // expect: 2 3
print(type(1) + "\n")  // expect: integer
