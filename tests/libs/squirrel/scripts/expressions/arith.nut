print((1 + 2 * 3 - 4) + "\n")      // expect: 3
print((7 / 2) + " " + (7 % 3) + " " + (-7 / 2) + " " + (-7 % 3) + "\n")  // expect: 3 1 -3 -1
print((7.0 / 2) + " " + (1 + 0.5) + "\n")  // expect: 3.5 1.5
print((2147483647 + 1) + "\n")     // expect: -2147483648
print((0x7fffffff * 2) + "\n")     // expect: -2
print(-2147483648 / -1 + "\n")     // expect: -2147483648
print((5.5 % 2) + "\n")            // expect: 1.5
local a = 10
a += 5; a -= 3; a *= 2; a /= 4; a %= 4
print(a + "\n")                    // expect: 2
local b = 1
print((b++) + " " + b + " " + (++b) + " " + (b--) + " " + (--b) + "\n")  // expect: 1 2 3 3 1
print((1.0 / 3) + "\n")            // expect: 0.333333
print(1e10 + " " + 1.0 + " " + 0.1 + " " + 123456789.0 + "\n")  // expect: 1e+10 1 0.1 1.23457e+08
print((-(3)) + " " + (-(2.5)) + "\n")  // expect: -3 -2.5
print(0x10 + " " + 010 + " " + 'a' + "\n")  // expect: 16 8 97
print((3 <=> 5) + " " + (5 <=> 5) + " " + ("b" <=> "a") + "\n")  // expect: -1 0 1
