print(format("%s %d 0x%02X", "this is a test :", 123, 10) + "\n")  // expect: this is a test : 123 0x0A
print(format("[%5.2f] [%-4d] [%e] [%%] [%c]", 3.14159, 7, 1500.0, 65) + "\n")  // expect: [ 3.14] [7   ] [1.500000e+03] [%] [A]
print(format("%g %d", 2, 2.9) + "\n")  // expect: 2 2
printf("%s-%s\n", "a", "b")  // expect: a-b
print("[" + strip("  x y \t\n") + "][" + lstrip("  x ") + "][" + rstrip("  x ") + "]\n")  // expect: [x y][x ][  x]
local a = split("1.2-3;;4/5", ".-/;")
print(a.len() + " " + a[3] + " " + a[4] + "\n")  // expect: 5 4 5
print(startswith("squirrel", "squ") + " " + endswith("squirrel", "rel") + " " + endswith("a", "abc") + "\n")  // expect: true true false
print(escape("a\tb\"c\x01") + "\n")  // expect: a\tb\"c\x01
format("%d", "x")  // expect runtime error: integer expected for the specified format
