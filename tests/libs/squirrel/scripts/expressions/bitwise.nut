print((6 & 3) + " " + (6 | 3) + " " + (6 ^ 3) + " " + (~5) + "\n")  // expect: 2 7 5 -6
print((1 << 4) + " " + (-16 >> 2) + " " + (-16 >>> 28) + "\n")  // expect: 16 -4 15
print((1 << 31) + "\n")  // expect: -2147483648
// each operand shape (registers, a literal on either side), and a float that
// leaves the integer path for the general one
local a = 6, b = 3, m = -8
print((a & b) + " " + (a | b) + " " + (a ^ b) + "\n")  // expect: 2 7 5
print((a & 3) + " " + (a | 3) + " " + (a ^ 3) + "\n")  // expect: 2 7 5
print((6 & b) + " " + (6 | b) + " " + (6 ^ b) + "\n")  // expect: 2 7 5
print((m & -1) + " " + (a | m) + " " + (-1 ^ a) + "\n")  // expect: -8 -2 -7
foreach (f in [@() 1.5 & a, @() a | 1.5, @() "x" ^ 1]) try { f() } catch (e) print(e + "\n")
// expect: bitwise op between 'float' and 'integer'
// expect: bitwise op between 'integer' and 'float'
// expect: bitwise op between 'string' and 'integer'
