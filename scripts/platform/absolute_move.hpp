#pragma once
// The absolute mouse move that follows a touch or pen contact: the system hides the cursor
// during contact, and a mouse move shows it again.
namespace vexmoro::platform {

// One absolute synthetic mouse move to desktop pixel (x, y), normalised over the primary screen
// as absolute moves are taken (x * 65536 div width + 1, rounding down), then a 0.1 s pause of
// the calling thread. Fails with ZeroDivisionError when the primary screen reports no size.
void absolute_mouse_move(int x, int y);

}  // namespace vexmoro::platform
