#pragma once

// The installer's --license: the stored licence on standard output, code page
// 437 shown as --list shows the title (UTF-8, control characters escaped),
// exit 0. An installer without one prints nothing there, says so on standard
// error and ends with 0 too: there is nothing to accept. Never returns.
[[noreturn]] void PrintLicence();
