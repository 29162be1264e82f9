// Drawing of the two on-screen message channels; between start_draw_text and
// end_draw_text.
#pragma once

void draw_error_message();
void draw_visual_log();
