// Drawing of the two on-screen message channels; between start_draw_text and
// end_draw_text.
#pragma once

// The bar's strip starts `top` rows below the screen's top edge: below the
// developer overlay's menu bar while that shows, so the menu bar hides none of it.
// The text is wrapped to the screen's width; the strip ends where the text
// does, or at error_bar_limit with the lines that fit above it.
void draw_error_message(int top);
// Rows from the screen's top to where the bar's strip ends for the message it
// holds now (0 without one), not cut by any limit; from the top it was last
// drawn at. A screen laid out below it is not covered by the bar.
int error_bar_bottom();
void draw_visual_log();
