// A smooth curve from (x, y, slope) triples, evaluated in every mode.
local c = create_smooth_curve("anim/script.anim", "line", [0, 0, 1, 1, 1, 1]);
print(c.eval(0.5, OOB_DEFAULT) + "\n");
// expect: 0.5
print(c.eval(1.25, OOB_CONST) + " " + c.eval(1.25, OOB_REPEAT) + " " + c.eval(1.25, OOB_DEFAULT) + "\n");
// expect: 1 0.25 1
print(c.start() + " " + c.end() + " " + c.length() + "\n");
// expect: 0 1 1
print(c.getName() + " " + c.getFileName() + "\n");
// expect: line anim/script.anim
print(OOB_DEFAULT + " " + OOB_CONST + " " + OOB_REPEAT + "\n");
// expect: 0 1 2

// A clone is another instance of the same curve.
local d = clone c;
print(d.eval(1.25, OOB_REPEAT) + " " + d.getName() + "\n");
// expect: 0.25 line
print((get_scalar_curve("ANIM/script.anim", "line").eval(0.25, 1)) + "\n");
// expect: 0.25

// A hump: slopes 0 at both ends of a rise to 2 over [1, 3].
local h = create_smooth_curve("anim/script.anim", "hump", [1, 0, 0, 3, 2, 0]);
print(h.eval(2, 1) + " " + h.eval(0, 1) + " " + h.eval(9, 1) + "\n");
// expect: 1 0 2

// A non-number element is a script error with the binding's text.
try {
  create_smooth_curve("anim/script.anim", "bad", [0, 0, 1, "x", 1, 1]);
} catch (e) {
  print(e + "\n");
}
// expect: sq_get*() failed (type error)
try {
  create_smooth_curve("anim/script.anim", "short", [0, 0, 1]);
} catch (e) {
  print("short: error\n");
}
// expect: short: error
