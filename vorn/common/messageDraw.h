// Drawing of the two on-screen message channels; between start_draw_text and
// end_draw_text.
#pragma once

// The bar's strip starts `top` rows below the screen's top edge: below the
// developer overlay's menu bar while that shows, so the menu bar hides none of it.
void draw_error_message(int top);
void draw_visual_log();
