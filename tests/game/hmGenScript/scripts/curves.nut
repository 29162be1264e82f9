// Curves made by the world script are evaluated in it. eval takes the
// out-of-range mode as a required number, so leaving it out fails the call.
c <- create_smooth_curve("anim/world.anim", "line", [0, 0, 1, 1, 1, 1])
echo(c.eval(0.5, OOB_DEFAULT))
// expect: 0.5
echo(c.eval(1.25, OOB_REPEAT))
// expect: 0.25
echo(get_scalar_curve("anim/world.anim", "line").eval(0.25, OOB_CONST))
// expect: 0.25
try { c.eval(0.5) } catch (e) { echo(e.slice(0, 28)) }
// expect: Exception in native function
