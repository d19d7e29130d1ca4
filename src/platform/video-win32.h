// What the Windows keyboard needs from the Windows presenter.
#pragma once

// The console window was smaller than the picture needs at the last present:
// a message shows instead, and keys other than Escape are held back.
bool WindowTooSmall();
