#include "platform/file_writer.h"

#include "platform/files.h"
#include "platform/io_result.h"
#include "platform/process.h"
#include "platform/writer_thread.h"

namespace {

// The writer starts on pieces once this many wait, or when the caller waits
// for it; the caller, once the ring is full, waits until half is free. Both
// keep the wake-ups to a few per ring.
constexpr uint32_t WriterBatch = FilePieceCount >= 4 ? FilePieceCount / 4 : 1;
constexpr uint32_t CallerRoom = FilePieceCount / 2;
constexpr uint32_t RingBytes = FilePieceCount * uint32_t{FilePieceSize};
static_assert(FilePieceCount <= WritePartsMax);

// The ring of pieces. `sent` and `done` only grow (modulo 2^32): pieces sent,
// and pieces written and free again. Each side waits on a word the other
// changes: the writer on `callerSignal`, the caller on `done`. All zero
// until StartFileWriter.
struct Writer {
  FilePiece pieces[FilePieceCount];
  uint8_t* buffers;
  bool threaded;
  uint32_t sent;
  uint32_t done;
  uint32_t closing;  // nothing more will be sent
  uint32_t urgent;   // the caller waits for everything sent
  bool drained;      // since a drain: the writer is woken at the next piece
  uint32_t faulted;
  uint32_t finished;  // the thread writes nothing more
  uint32_t callerSignal;
  uint32_t writerWaits;
  uint32_t callerWaits;
  uint32_t callerWants;  // ... until at most this many pieces are left
  // The writer's own: the file being written, the last link, what stopped it.
  DosFile file;
  bool fileOpen;
  bool linkMade;
  WriterFault fault;
};

Writer writer;

uint32_t Load(const uint32_t& word) {
  return __atomic_load_n(&word, __ATOMIC_SEQ_CST);
}

void Store(uint32_t& word, uint32_t value) {
  __atomic_store_n(&word, value, __ATOMIC_SEQ_CST);
}

// Whether the other side still waited: only the first to see it wakes it,
// once per wait.
bool TakeWaiter(uint32_t& waits) {
  return __atomic_exchange_n(&waits, 0, __ATOMIC_SEQ_CST) != 0;
}

FilePiece& PieceAt(uint32_t index) {
  return writer.pieces[index % FilePieceCount];
}

void CloseOpenFile() {
  if (writer.fileOpen) DiscardStagedFile(writer.file);
  writer.fileOpen = false;
}

// A pending code is the fault: the file is dropped and nothing more is
// written; the caller learns of it at its next piece. False after one.
bool Succeeded() {
  const uint16_t code = TakeIoResult();
  if (code == 0) return true;
  writer.fault.code = code;
  CloseOpenFile();
  TakeIoResult();
  Store(writer.faulted, 1);
  return false;
}

// The data of the file's pieces gathered since the last write, in one write.
struct Gathered {
  WritePart parts[FilePieceCount];
  int count;
  uint32_t bytes;
};

void WriteGathered(Gathered& g) {
  if (g.count == 0) return;
  const uint32_t put = WriteParts(writer.file, g.parts, g.count);
  // A short write is a full disk.
  if (Succeeded() && put != g.bytes) {
    SetIoResult(IoDiskWriteError);
    Succeeded();
  }
  g.count = 0;
  g.bytes = 0;
}

void OpenFile(const FilePiece& piece) {
  AssignText(writer.fault.path, piece.path);
  CreateStagedFile(writer.file, piece.path, 1, piece.mode);
  writer.fileOpen = Succeeded();
}

void EndFile(const FilePiece& piece) {
  if (piece.discards) return CloseOpenFile();
  writer.fileOpen = false;
  CommitStagedFile(writer.file);
  Succeeded();
}

void MakeLink(const FilePiece& piece) {
  CreateSymbolicLink(piece.path, *piece.linkTarget);
  writer.linkMade = TakeIoResult() == 0;
}

// The caller waits for room or for everything sent: it is woken once there
// is as much as it waits for.
void FreeUpTo(uint32_t done) {
  Store(writer.done, done);
  if (Load(writer.callerWaits) != 0 && Load(writer.sent) - done <= Load(writer.callerWants) &&
      TakeWaiter(writer.callerWaits)) {
    WakeWaiters(&writer.done);
  }
}

// Writes pieces from done up to sent; each file's data goes out in as few
// writes as its pieces allow. After a fault the pieces are only freed.
uint32_t WriteSent(uint32_t done, uint32_t sent) {
  Gathered g;
  g.count = 0;
  g.bytes = 0;
  while (done != sent) {
    const FilePiece& piece = PieceAt(done);
    if (Load(writer.faulted) == 0) {
      if (piece.linkTarget != nullptr) MakeLink(piece);
      if (piece.opens) OpenFile(piece);
      if (writer.fileOpen && piece.count > 0) {
        g.parts[g.count++] = WritePart{piece.bytes + piece.offset, piece.count};
        g.bytes += piece.count;
      }
      const bool ends = piece.commits || piece.discards;
      if (ends || g.count == FilePieceCount || done + 1 == sent) WriteGathered(g);
      if (ends && writer.fileOpen) EndFile(piece);
    }
    ++done;
    if (g.count == 0) FreeUpTo(done);
  }
  return done;
}

bool WriterHasWork(uint32_t done) {
  const uint32_t pending = Load(writer.sent) - done;
  return pending >= WriterBatch || Load(writer.closing) != 0 ||
         (pending > 0 && Load(writer.urgent) != 0);
}

// The thread's body. A file whose commit never came is removed here, on the
// thread that made it.
void RunWriter() {
  uint32_t done = 0;
  for (;;) {
    const uint32_t signal = Load(writer.callerSignal);
    if (WriterHasWork(done)) {
      const uint32_t sent = Load(writer.sent);
      if (sent == done) break;  // closing, and everything written
      done = WriteSent(done, sent);
      continue;
    }
    Store(writer.writerWaits, 1);
    if (!WriterHasWork(done)) WaitWhileEqual(&writer.callerSignal, signal);
    Store(writer.writerWaits, 0);
  }
  CloseOpenFile();
  Store(writer.finished, 1);
  WakeWaiters(&writer.finished);
}

// The caller's side of a change the writer may wait for.
void SignalWriter() {
  if (Load(writer.writerWaits) == 0 || !TakeWaiter(writer.writerWaits)) return;
  __atomic_add_fetch(&writer.callerSignal, 1, __ATOMIC_SEQ_CST);
  WakeWaiters(&writer.callerSignal);
}

// Until the word is not value: the other side changes it, then looks
// whether the caller waits.
void CallerWaitWhileEqual(const uint32_t& word, uint32_t value) {
  Store(writer.callerWaits, 1);
  WaitWhileEqual(&word, value);
  Store(writer.callerWaits, 0);
}

// Until at most `pending` pieces are left to write (or a fault).
void WaitForWriter(uint32_t pending) {
  Store(writer.callerWants, pending);
  for (;;) {
    const uint32_t done = Load(writer.done);
    if (writer.sent - done <= pending || Load(writer.faulted) != 0) return;
    CallerWaitWhileEqual(writer.done, done);
  }
}

}  // namespace

void StartFileWriter(bool beside) {
  writer.buffers = static_cast<uint8_t*>(AllocateBuffer(RingBytes));
  for (int i = 0; i < FilePieceCount; ++i)
    writer.pieces[i].bytes = writer.buffers + i * FilePieceSize;
  writer.sent = writer.done = 0;
  writer.closing = writer.urgent = writer.faulted = writer.finished = 0;
  writer.drained = false;
  writer.fileOpen = false;
  writer.file = DosFile{};
  writer.fault.code = 0;
  writer.threaded = beside && StartWriterThread(RunWriter);
}

FilePiece* NextFilePiece() {
  if (writer.sent - Load(writer.done) == FilePieceCount) WaitForWriter(CallerRoom);
  if (Load(writer.faulted) != 0) return nullptr;
  FilePiece& piece = PieceAt(writer.sent);
  piece.opens = piece.commits = piece.discards = false;
  piece.count = 0;
  piece.linkTarget = nullptr;
  return &piece;
}

void SendFilePiece() {
  const uint32_t sent = writer.sent + 1;
  Store(writer.sent, sent);
  if (!writer.threaded) {
    WriteSent(sent - 1, sent);
  } else if (sent - Load(writer.done) >= WriterBatch) {
    Store(writer.urgent, 0);
    SignalWriter();
  } else if (writer.drained) {
    // The writer waits with nothing to do, still urgent: it starts at once.
    writer.drained = false;
    SignalWriter();
  }
}

bool DrainFileWriter() {
  if (writer.threaded) {
    Store(writer.urgent, 1);
    SignalWriter();
    WaitForWriter(0);
    writer.drained = true;
  }
  return Load(writer.faulted) == 0;
}

WriterFault FileWriterFault() {
  return writer.fault;
}

bool FileWriterLinkMade() {
  return writer.linkMade;
}

void StopFileWriter() {
  if (writer.buffers == nullptr) return;
  if (writer.threaded) {
    Store(writer.closing, 1);
    SignalWriter();
    while (Load(writer.finished) == 0) CallerWaitWhileEqual(writer.finished, 0);
    EndWriterThread();
    writer.threaded = false;
  }
  CloseOpenFile();
  ReleaseBuffer(writer.buffers, RingBytes);
  writer.buffers = nullptr;
}
