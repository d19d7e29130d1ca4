// The extractor program that an installer starts with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads the stub and checks that its PayloadOffset stamp holds its own size,
// since the installer reads its payload from there. False with *error set.
bool LoadStub(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);
// LoadStub of the stub zerith-pack takes without --stub: zerith-stub beside
// the packer (a build tree), else in the installed tree's stub directory
// (../lib/zerith from bin/). *path gets the file taken.
bool LoadDefaultStub(std::vector<uint8_t>* bytes, std::string* path, std::string* error);
// Where a stub's or an installer's payload starts: the value of the first
// stamp. False when there is none.
bool ReadPayloadStamp(const std::vector<uint8_t>& file, uint32_t* offset);
