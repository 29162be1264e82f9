const LIMIT = 10
const NAME = "n"
enum Color { red, green = 5, blue }
enum Mixed { a = "x", b = 1.5 }
print(LIMIT * 2 + " " + NAME + " " + Color.red + " " + Color.green + " " + Color.blue + "\n")  // expect: 20 n 0 5 1
print(Mixed.a + " " + Mixed.b + "\n")  // expect: x 1.5
print(getconsttable().LIMIT + "\n")  // expect: 10
