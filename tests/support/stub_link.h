// What a musl stub's link may take in, for the tests that read its link map
// and symbol list (cmake/musl.cmake writes both beside the stub).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What every installer pays for the x86-64 Linux stub, in bytes: the
// screens' run and the command line's (--list, --check, --target, --info)
// together.
constexpr size_t StubSizeBudget = 72 * 1024;
// The ARM stubs' allowance: the same code in ARM's fixed four-byte (arm64)
// instructions takes about a tenth more even optimised across files.
constexpr size_t ArmStubSizeBudget = 80 * 1024;

// The file's lines; empty when it cannot be read.
std::vector<std::string> FileLines(const std::string& path);
// Symbols that only libstdc++'s or libsupc++'s compiled parts define:
// exceptions and unwinding, RTTI and vtables, operator new and delete, the
// library's throw helpers, streams.
bool IsCxxRuntimeSymbol(const std::string& name);
// Every input the link map names that is not an object file, musl's libc.a
// (muslLibc), libgcc.a or the linker's own; *linksLibc says whether musl's libc.a was one.
std::vector<std::string> ForeignLinkInputs(const std::vector<std::string>& map,
                                           const std::string& muslLibc, bool* linksLibc);
// The symbol list's lines that name a C++ runtime symbol.
std::vector<std::string> CxxRuntimeSymbols(const std::vector<std::string>& symbols);

// A stub carries one payload stamp, and it holds the stub's own size: where
// an installer's payload starts.
void ExpectStampedWithItsOwnSize(const std::vector<uint8_t>& stub);
