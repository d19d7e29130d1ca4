#pragma once

// The installer's --list: its title and every record, as zerith-pack --list
// prints them. Never returns.
[[noreturn]] void ListInstaller();
// The installer's --check: the seal and every record's CRC-32, nothing
// written. Each damaged record is named; quiet leaves out everything else.
// Exit code 0 when all is well, 2 otherwise. Never returns.
[[noreturn]] void CheckInstaller(bool quiet);
// The installer's --info: its title, entry and byte counts, the space it
// needs, its settings and its seal; a damaged installer is refused as at
// start-up. Exit code 0. Never returns.
[[noreturn]] void ShowInstallerInfo();
