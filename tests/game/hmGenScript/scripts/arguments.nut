// How the world script meets the glue: truncation, a caught failure, extra
// arguments, a missing number, and null for a mask.
function fails(f) {
  try { f(); return "ok" } catch (e) { return e.slice(0, 28) }
}
echo(get_noise_hash1(2.9) == get_noise_hash1(2))
// expect: true
echo(get_noise_hash1(-2.9) == get_noise_hash1(-2))
// expect: true
echo(fails(@() set_sky_name(5)))
// expect: Exception in native function
echo(fails(@() set_player_pos(null)))
// expect: Exception in native function
echo(fails(@() noise1()))
// expect: Exception in native function
echo(noise1(0.0, "extra", {}))
// expect: 0
echo(fails(@() carve_lake(null, null, null, null, 1.0)))
// expect: Exception in native function
echo(fails(@() fractal_noise1(1.0, 2, HmapMask(0.0), 0.5)))
// expect: Exception in native function
echo(fractal_noise1(1.0, 2, null, 0.5) == fractal_noise1(1.0, 2, null, 0.5))
// expect: true
// expect log: expected SqFloatRamp
