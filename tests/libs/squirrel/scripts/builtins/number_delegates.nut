print((5).tostring() + " " + (5).tofloat() + " " + 1.75.tointeger() + " " + (-1.75).tointeger() + " " + 2.5.tostring() + "\n")
// expect: 5 5 1 -1 2.5
print(true.tointeger() + " " + false.tofloat() + " " + true.tostring() + " " + (72).tochar() + "\n")
// expect: 1 0 true H
print(typeof (7).tofloat() + " " + typeof 7.0.tointeger() + "\n")  // expect: float integer
print(("12abc".tointeger()) + " " + ("-3".tointeger()) + " " + ("2e2".tofloat()) + "\n")  // expect: 12 -3 200
"abc".tointeger()  // expect runtime error: cannot convert the string
