// clone copies tables, arrays and instances; any other value is an error.
local t = { a = 1 }, c = clone t
c.a = 2
print(t.a + " " + c.a + " " + (clone [1, 2]).len() + "\n")  // expect: 1 2 2
function gen() { yield 1 }
foreach (v in [1, 1.5, "s", null, true, gen(), print]) {
  try { clone v; print("cloned\n") } catch (e) print(e + "\n")
}
// expect: cloning a integer
// expect: cloning a float
// expect: cloning a string
// expect: cloning a null
// expect: cloning a bool
// expect: cloning a generator
// expect: cloning a function
print(08 + " " + 012 + " " + 0x + " " + 09.5 + "\n")  // expect: 8 10 0 9.5
