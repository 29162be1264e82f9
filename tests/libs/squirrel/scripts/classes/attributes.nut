class Foo </ test = "class attr" /> {
  </ doc = "a method" />
  function m() {}
  </ flippy = 10 />
  field = null
}
print(Foo.getattributes(null).test + "\n")  // expect: class attr
print(Foo.getattributes("m").doc + " " + Foo.getattributes("field").flippy + "\n")  // expect: a method 10
Foo.setattributes("field", { x = 1 })
print(Foo.getattributes("field").x + "\n")  // expect: 1
local names = []
foreach (k, v in Foo) names.append(k)
names.sort()
print(names[0] + " " + names[1] + "\n")  // expect: field m
