// The extractor program that an installer starts with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads the stub and checks that its PayloadOffset stamp holds its own size,
// since the installer reads its payload from there. False with *error set.
bool LoadStub(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);
// The stubs zerith-pack --arch chooses from, in the order --help lists them:
// the architecture's name and the stub's file name. The stub built for the
// packer's own machine is zerith-stub, whatever its architecture.
struct StubArchitecture {
  const char* name;
  const char* fileName;
};
constexpr StubArchitecture StubArchitectures[] = {
    {"x86-64", "zerith-stub-x86-64"}, {"arm64", "zerith-stub-arm64"},
    {"armhf", "zerith-stub-armhf"},   {"windows", "zerith-stub.exe"},
    {"dos", "zerith-stub-dos.exe"},
};
// The file name of the stub for the architecture named, zerith-stub for the
// packer's own (ZERITH_HOST_ARCH); false for a name not in the list.
bool StubFileFor(const std::string& architecture, std::string* fileName);
// "x86-64, arm64, armhf, windows, dos": every name of the list.
std::string StubArchitectureNames();
// The architectures whose stub LoadStubFor would find, in the list's order,
// joined with ", "; empty when none.
std::string InstalledStubArchitectures();
// LoadStub of the stub for the architecture named (empty: the packer's own
// machine): its file beside the packer (a build tree), else in the installed
// tree's stub directory (../lib/zerith from bin/). *path gets the file taken.
bool LoadStubFor(const std::string& architecture, std::vector<uint8_t>* bytes, std::string* path,
                 std::string* error);
// A Windows program (a PE file: "MZ", and "PE\0\0" where the MZ header
// points), which names its installer .exe.
bool IsWindowsProgram(const std::vector<uint8_t>& file);
// A DOS or Windows program ("MZ"), which names its installer .exe.
bool IsMzProgram(const std::vector<uint8_t>& file);
// Where a stub's or an installer's payload starts: the value of the first
// stamp. False when there is none.
bool ReadPayloadStamp(const std::vector<uint8_t>& file, uint32_t* offset);
