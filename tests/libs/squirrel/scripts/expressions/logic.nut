print((null || "x") + " " + (0 && "y") + " " + (1 && "z") + "\n")  // expect: x 0 z
print((!null) + " " + (!0) + " " + (!1) + " " + (!0.0) + " " + (!"") + "\n")  // expect: true true false true false
local x = 5
print((x > 3 ? "big" : "small") + "\n")  // expect: big
local k = 0
local r = (k = 1, k + 2)
print(r + "\n")  // expect: 3
print((1 == 1.0) + " " + (1 != 2) + " " + ("a" == "a") + " " + (null == false) + "\n")  // expect: true true true false
print((2 < 3) + " " + (2.5 >= 2) + " " + ("abc" < "abd") + "\n")  // expect: true true true
if (0.0) print("no\n"); else print("zero is false\n")  // expect: zero is false
