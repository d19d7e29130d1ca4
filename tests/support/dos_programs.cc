#include "support/dos_programs.h"

#include <initializer_list>

namespace {

constexpr uint16_t Multiplier = 25173;
constexpr uint16_t Increment = 13849;

std::string Bytes(std::initializer_list<uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Cursor off, ES:DI at the first cell.
std::string Prologue() {
  return Bytes({
      0xB4, 0x01,        // mov ah, 1
      0xB9, 0x00, 0x20,  // mov cx, 2000h: the cursor's start line with bit 5, hidden
      0xCD, 0x10,        // int 10h
      0xB8, 0x00, 0xB8,  // mov ax, 0B800h
      0x8E, 0xC0,        // mov es, ax
      0xFC,              // cld
      0x31, 0xFF,        // xor di, di
  });
}

// Waits for a key, then ends with exit code 0.
std::string Epilogue() {
  return Bytes({
      0x31, 0xC0,        // xor ax, ax
      0xCD, 0x16,        // int 16h: read a key
      0xB8, 0x00, 0x4C,  // mov ax, 4C00h
      0xCD, 0x21,        // int 21h
  });
}

uint8_t Low(int value) {
  return static_cast<uint8_t>(value & 0xFF);
}
uint8_t High(int value) {
  return static_cast<uint8_t>((value >> 8) & 0xFF);
}

uint16_t Step(uint16_t state) {
  return static_cast<uint16_t>(state * Multiplier + Increment);
}

}  // namespace

std::string KeyWaitProgram() {
  return Epilogue();
}

std::string CalibrationProgram() {
  constexpr int rest = 2000 - CalibrationBackgroundCell - 8;
  return Prologue() +
         Bytes({
             0xB8, 0x00,      CalibrationAttribute,  // mov ax: character 0 in the attribute
             0xB9, 0x00,      0x01,                  // mov cx, 256
             0xAB,                                   // stosw
             0xFE, 0xC0,                             // inc al
             0xE2, 0xFB,                             // loop back to stosw
             0xB8, 0xDB,      0x00,                  // mov ax, 00DBh: full block, colour 0
             0xB9, 0x10,      0x00,                  // mov cx, 16
             0xAB,                                   // stosw
             0xFE, 0xC4,                             // inc ah
             0xE2, 0xFB,                             // loop back to stosw
             0xB8, 0x20,      0x00,                  // mov ax, 0020h: blank, background 0
             0xB9, 0x08,      0x00,                  // mov cx, 8
             0xAB,                                   // stosw
             0x80, 0xC4,      0x10,                  // add ah, 10h
             0xE2, 0xFA,                             // loop back to stosw
             0xB8, 0x20,      0x07,                  // mov ax, 0720h
             0xB9, Low(rest), High(rest),            // mov cx, the cells left
             0xF3, 0xAB,                             // rep stosw
         }) +
         Epilogue();
}

std::string RandomScreenProgram(uint16_t seed) {
  const std::string step = Bytes({
      0x89, 0xD8,                             // mov ax, bx
      0xF7, 0xE6,                             // mul si
      0x05, Low(Increment), High(Increment),  // add ax, increment
      0x89, 0xC3,                             // mov bx, ax
      0x88, 0xE0,                             // mov al, ah
  });
  return Prologue() +
         Bytes({
             0xBB, Low(seed), High(seed),              // mov bx, seed
             0xBE, Low(Multiplier), High(Multiplier),  // mov si, multiplier
             0xB9, 0xD0, 0x07,                         // mov cx, 2000
         }) +
         step + Bytes({0xAA}) +  // stosb: the character
         step +
         Bytes({
             0x24, 0x7F,  // and al, 7Fh: no blink
             0xAA,        // stosb: the attribute
             0xE2, 0xE4,  // loop back to the first step
         }) +
         Epilogue();
}

std::vector<ScreenBytes> RandomScreenCells(uint16_t seed) {
  std::vector<ScreenBytes> cells;
  uint16_t state = seed;
  for (int i = 0; i < 2000; ++i) {
    state = Step(state);
    const uint8_t code = High(state);
    state = Step(state);
    cells.push_back({code, static_cast<uint8_t>(High(state) & 0x7F)});
  }
  return cells;
}
