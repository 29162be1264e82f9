// `=` never changes a class; `<-` does, and once the class has an instance
// its fields are fixed while methods may still be added or replaced.
class C {
  x = 1
  function m() { return "m1" }
}
try { C.x = 2 } catch (e) print(e + "\n")  // expect: trying to set 'class'
C.x <- 2  // before the first instance: allowed
local c = C()
print(c.x + "\n")  // expect: 2
try { C.x = 3 } catch (e) print(e + "\n")  // expect: trying to set 'class'
try { C.x <- 3 } catch (e) print(e + "\n")  // expect: trying to modify a class that has already been instantiated
try { C.y <- 3 } catch (e) print(e + "\n")  // expect: trying to modify a class that has already been instantiated
try { C.m = @() "m3" } catch (e) print(e + "\n")  // expect: trying to set 'class'
C.m <- @() "m2"
C.n <- @() "n1"
print(c.m() + " " + c.n() + " " + C.x + "\n")  // expect: m2 n1 2
C.rawset("x", 9)  // quietly ignored
C.rawset("z", 9)
print(C.x + " " + ("z" in C) + "\n")  // expect: 2 false
class NoCtor { v = 7 }
print(NoCtor(1, 2, 3).v + "\n")  // expect: 7
print((c instanceof C) + " " + (1 instanceof C) + "\n")  // expect: true false
c instanceof 1  // expect runtime error: cannot apply instanceof between a integer and a instance
