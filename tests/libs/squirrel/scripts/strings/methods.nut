local s = "Hello World"
print(s.len() + " " + s.slice(0, 5) + " " + s.slice(-5) + " " + s.find("World") + " " + (s.find("xyz") == null) + "\n")
// expect: 11 Hello World 6 true
print(s.tolower() + " " + s.toupper() + "\n")  // expect: hello world HELLO WORLD
print("42".tointeger() + 1 + " " + "1.5".tofloat() + "\n")  // expect: 43 1.5
print((65).tochar() + " " + 3.7.tointeger() + " " + (2).tofloat() + " " + s[0] + "\n")  // expect: A 3 2 72
print("a\tb\\n\"q\"" + "\n")  // expect: a	b\n"q"
print(@"verbatim\n ""quoted""" + "\n")  // expect: verbatim\n "quoted"
print("x" + null + true + 1.25 + "\n")  // expect: xnulltrue1.25
