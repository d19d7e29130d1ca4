// The files of an extraction written beside the caller, which decodes: the
// caller fills pieces and sends them in order, and writer threads create,
// write and commit the staged files they make up, each file whole on one
// thread, a few files side by side. What they make stays as if it were
// made in the pieces' order: a file that replaces another takes its place
// only once every earlier piece is written, and a fault takes back every
// file and directory of the pieces after it. Where the host has no threads
// (DOS), or none can be started, each piece is written as it is sent.
// Nothing of the screens or the run's reports is done by the writer.
#pragma once

#include <cstdint>

#include "platform/host_limits.h"
#include "text/short_text.h"

// The bytes of a piece: a decoded chunk, its data after a preamble.
constexpr uint16_t FilePieceSize = 16384;
// Pieces in flight at most, FilePieceCount (platform/host_limits.h): their
// buffers are the writer's memory.

struct FilePiece {
  uint8_t* bytes;   // FilePieceSize bytes, the caller's to fill
  uint16_t offset;  // the data starts here
  uint16_t count;   // data bytes
  bool opens;       // a new file at path starts with this piece
  bool commits;     // the file takes its name after this piece
  bool discards;    // the file is removed after this piece
  uint16_t mode;    // with opens: the file's permission bits
  ShortText path;   // with opens or linkTarget
  // Not nullptr: the piece makes a symbolic link at path holding this
  // target (CreateSymbolicLink), and nothing else; the caller keeps it until
  // DrainFileWriter has returned. Every staged name is made by the writer.
  const ShortText* linkTarget;
  // The caller has made the directory at path, and nothing else comes with
  // the piece: a fault of an earlier piece removes it again.
  bool madeDirectory;
};

// What stopped the writer: the I/O result code (IoDiskWriteError for a
// short write) and the path of the file it belongs to; code 0 for none. Of
// several faults, the one of the earliest piece.
struct WriterFault {
  uint16_t code = 0;
  ShortText path;
};

// Takes the buffers (AllocateBuffer: the stop with 203 when there is no
// memory) and starts the writer's threads; beside false, every piece is
// written on the caller's thread as it is sent.
void StartFileWriter(bool beside = true);
// Whether several threads write: the caller may then make directories
// ahead of the files sent, and tell the writer so (madeDirectory). With
// one, every file sent is written before a directory is made, as before.
bool FileWriterMakesAhead();
// Whether a file sent and not yet written for good is to take path, its
// letters' case aside (a file system may not tell them apart).
bool FileInFlightAt(const ShortText& path);
// A free piece, its flags cleared, once the writer has room; nullptr when the
// writer has stopped on a fault.
FilePiece* NextFilePiece();
// The piece NextFilePiece gave goes to the writer.
void SendFilePiece();
// Waits until every piece sent is written; false when the writer stopped on
// a fault.
bool DrainFileWriter();
WriterFault FileWriterFault();
// Whether the last link piece made its link; after DrainFileWriter. A link
// that cannot be made is no fault of the writer.
bool FileWriterLinkMade();
// Writes what was sent, removes a file whose commit was not sent, takes
// back what came after a fault, ends the writer and gives its buffers back.
// Nothing when it is not started.
void StopFileWriter();
