// The screen decoding's table, made once per test run from DOSBox's own
// picture of all 256 characters and the 16 colours, and kept in the build
// folder for the other DOS tests.
#include <gtest/gtest.h>

#include "support/dos_programs.h"
#include "support/dos_screen.h"
#include "support/dosbox_session.h"
#include "support/temp_dir.h"

namespace {

constexpr int TimeoutMs = 60000;

// The 16 text colours of a VGA card's default palette.
constexpr uint32_t VgaColours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                     0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                     0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

bool SameGlyphs(const DosGlyphs& a, const DosGlyphs& b) {
  if (a.cellWidth != b.cellWidth) return false;
  for (int i = 0; i < 16; ++i) {
    if (a.palette[i] != b.palette[i]) return false;
  }
  for (int code = 0; code < 256; ++code) {
    for (int y = 0; y < DosGlyphHeight; ++y) {
      if (a.rows[code][y] != b.rows[code][y]) return false;
    }
  }
  return true;
}

TEST(DosCalibration, ReadsEveryGlyphAndColourFromDosBoxsScreen) {
  TempDir driveC = MakeTempDir("dos-calibration");
  ASSERT_TRUE(WriteWholeFile(driveC.path + "/CALIB.COM", CalibrationProgram()));
  DosBoxSetup setup;
  setup.driveC = driveC.path;
  setup.command = "CALIB.COM";
  DosBoxSession dosbox = StartDosBox(setup);
  ASSERT_EQ("", dosbox.startError) << DescribeDosBox(dosbox);

  DosGlyphs glyphs;
  DosFrame frame;
  std::string error;
  ASSERT_TRUE(WaitForDosFrame(
      dosbox, [&](const DosFrame& f) { return CalibrateGlyphs(f, &glyphs, &error); }, TimeoutMs,
      &frame))
      << error << "\n"
      << DescribeDosBox(dosbox);
  // A second picture, so that no half-drawn screen is the table.
  DosGlyphs again;
  ASSERT_TRUE(ReadDosFrame(dosbox, &frame, &error)) << error;
  ASSERT_TRUE(CalibrateGlyphs(frame, &again, &error)) << error;
  ASSERT_TRUE(SameGlyphs(glyphs, again));

  EXPECT_EQ(8, glyphs.cellWidth);
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(VgaColours[colour], glyphs.palette[colour]) << "colour " << colour;
  }
  // The blanks look alike, the full block is full, and letters differ.
  for (int code : {0, 32, 255}) {
    EXPECT_EQ((DosCell{32, 1, 1}), CanonicalCell(glyphs, static_cast<uint8_t>(code), 0x1E)) << code;
  }
  EXPECT_EQ((DosCell{32, 14, 14}), CanonicalCell(glyphs, 219, 0x1E));
  EXPECT_EQ((DosCell{'A', 14, 1}), CanonicalCell(glyphs, 'A', 0x1E));
  EXPECT_NE(CanonicalCell(glyphs, 'A', 0x1E), CanonicalCell(glyphs, 'B', 0x1E));
  // The lower half block is the upper one inverted.
  EXPECT_EQ(CanonicalCell(glyphs, 220, 0x21), CanonicalCell(glyphs, 223, 0x12));

  ASSERT_TRUE(PressDosKeys(dosbox, "space"));
  ASSERT_TRUE(WaitForDosBoxExit(dosbox, TimeoutMs)) << DescribeDosBox(dosbox);
  EXPECT_EQ(0, DosExitCode(dosbox));
  ASSERT_TRUE(SaveGlyphs(ZERITH_DOS_GLYPHS_PATH, glyphs));
  RemoveTempDir(driveC);
}

}  // namespace
