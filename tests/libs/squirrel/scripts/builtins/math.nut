// The math library on 32-bit floats, printed as the engine's build prints them.
print(sqrt(2) + " " + sin(1) + " " + cos(1) + " " + tan(1) + "\n")  // expect: 1.41421 0.841471 0.540302 1.55741
print(asin(0.5) + " " + acos(0.5) + " " + atan(1) + " " + atan2(1, 2) + "\n")  // expect: 0.523599 1.0472 0.785398 0.463648
print(log(10) + " " + log10(1000) + " " + exp(1) + " " + pow(2, 10) + " " + pow(2, 0.5) + "\n")  // expect: 2.30259 3 2.71828 1024 1.41421
print(floor(-1.5) + " " + ceil(-1.5) + " " + fabs(-2.25) + " " + abs(-7) + "\n")  // expect: -2 -1 2.25 7
print(typeof abs(-7) + " " + typeof floor(1.5) + " " + typeof sqrt(4) + "\n")  // expect: integer float float
print(PI + " " + (RAND_MAX > 0) + "\n")  // expect: 3.14159 true
srand(7)
local a = rand()
srand(7)
print((a == rand()) + " " + (a >= 0 && a <= RAND_MAX) + "\n")  // expect: true true
sqrt("x")  // expect runtime error: parameter 1 has an invalid type 'string' ; expected: 'integer|float'
