// Shows or hides the cursor when `shouldHideMouse` changed since the last
// WM_SETCURSOR, without waiting for the pointer to move. Main thread only.
#pragma once

void update_cursor_visibility();
