// Whether the installer runs with the rights an installer marked for them
// asks for: root on Linux, an elevated administrator on Windows.
#pragma once

bool RunsPrivileged();
// The refusal when it does not, one line.
extern const char NotPrivilegedMessage[];
