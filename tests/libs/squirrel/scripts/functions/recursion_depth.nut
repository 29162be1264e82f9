function deep(n) { return n == 0 ? 0 : 1 + deep(n - 1) }
print(deep(5000) + "\n")  // expect: 5000
function tail(n, acc) { if (n == 0) return acc; return tail(n - 1, acc + 1) }
print(tail(1000000, 0) + "\n")  // expect: 1000000
function inf(n) { return inf(n + 1) + 1 }
inf(0)  // expect runtime error: stack overflow
