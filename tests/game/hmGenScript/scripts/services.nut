// The position kept between functions, progress, button names and debug output.
set_player_pos(make4f(3, 4, 5, 1))
local p = get_player_pos()
echo(getx(p) + getz(p))
// expect: 8
p = get_player_pos()
echo(p == get_player_pos())
// expect: false
show_progress("shaping land", 0.5)
echo(typeof get_assigned_button_name(B_forward))
// expect: string
debug_object("marker for the log")
// expect log: marker for the log
