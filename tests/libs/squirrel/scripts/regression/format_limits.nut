// A format width or precision of gigabytes made the C library pad for minutes.
function check(f) { try { print(f() + "\n") } catch (e) { print(e + "\n") } }
check(@() format("%.2000000000f", 1.0))  // expect: precision format too long
check(@() format("%2000000000d", 1))     // expect: width format too long
check(@() format("%100s", "x"))          // expect: width format too long
check(@() format("[%99.99f]", -3.4e38).len() + " " + format("[%-99s][%99d]", "x", -2147483648).len())  // expect: 142 202
