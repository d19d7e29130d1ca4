// What the other Windows files need from the Windows process code.
#pragma once

// An event set while the break key is pending (the console's handler runs on
// a thread of its own), so that waits end the moment it is pressed.
void* BreakEvent();
