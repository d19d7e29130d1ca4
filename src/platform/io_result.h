// The pending I/O result code: set by a failing file operation, taken by the
// caller or turned into the stop.
#pragma once

#include <cstdint>

// I/O result codes this system relies on.
constexpr uint16_t IoFileNotFound = 2;
constexpr uint16_t IoPathNotFound = 3;
constexpr uint16_t IoTooManyOpenFiles = 4;
constexpr uint16_t IoAccessDenied = 5;
constexpr uint16_t IoDiskReadError = 100;   // read past the end of a file
constexpr uint16_t IoDiskWriteError = 101;  // the disk is full
constexpr uint16_t IoFileNotOpen = 103;
constexpr uint16_t IoWriteProtected = 150;
constexpr uint16_t IoGeneralFailure = 162;

// The pending code; it becomes 0.
uint16_t TakeIoResult();
// Nothing when no code is pending, else the stop with that code.
void StopOnIoError();
// Sets the pending code (for the platform's own operations).
void SetIoResult(uint16_t code);
