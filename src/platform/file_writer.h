// The files of an extraction written beside the caller, which decodes: the
// caller fills pieces and sends them in order, the writer creates, writes
// and commits the staged files they make up, one file at a time, in the same
// order. Where the host has threads the writer is a thread of its own; where
// it has none (DOS), or one cannot be started, each piece is written as it is
// sent. Nothing of the screens or the run's reports is done by the writer.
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
};

// What stopped the writer: the I/O result code (IoDiskWriteError for a
// short write) and the path of the file it belongs to; code 0 for none.
struct WriterFault {
  uint16_t code = 0;
  ShortText path;
};

// Takes the buffers (AllocateBuffer: the stop with 203 when there is no
// memory) and starts the writer; beside false, every piece is written on
// the caller's thread as it is sent.
void StartFileWriter(bool beside = true);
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
// Writes what was sent, removes a file whose commit was not sent, ends the
// writer and gives its buffers back. Nothing when it is not started.
void StopFileWriter();
