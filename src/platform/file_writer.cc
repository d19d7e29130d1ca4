#include "platform/file_writer.h"

#include "platform/files.h"
#include "platform/io_result.h"
#include "platform/process.h"
#include "platform/writer_thread.h"

namespace {

// A share's writer starts on its pieces once this many of a file wait, or
// the file's last one, or when the caller waits for it; the caller, once
// the ring is full, waits until half is free. Both keep the wake-ups to a
// few per ring.
constexpr uint32_t WriterBatch = FilePieceCount >= 4 ? FilePieceCount / 4 : 1;
constexpr uint32_t CallerRoom = FilePieceCount / 2;
constexpr uint32_t RingBytes = FilePieceCount * uint32_t{FilePieceSize};
constexpr uint32_t NoFault = UINT32_MAX;
static_assert(FilePieceCount <= WritePartsMax);

// What one writer thread is given: the sequence numbers of its pieces, in
// order. `given` grows as the caller gives them, `ready` as it lets the
// writer start on them, `taken` as the writer is done with them. Each file
// is one share's, whole.
struct Share {
  uint32_t sequences[FilePieceCount];
  uint32_t given;
  uint32_t ready;
  uint32_t taken;
  uint32_t marked;  // of those taken, the ones marked as written
  uint32_t signal;  // changed by the caller for a waiting writer
  uint32_t waits;
  uint32_t finished;  // the thread writes nothing more
  // The writer's own: the file being written, where it began, what stopped
  // it and at which piece.
  DosFile file;
  bool fileOpen;
  uint32_t fileStart;
  uint32_t faultAt;
  WriterFault fault;
};

// The ring of pieces, by sequence number modulo FilePieceCount. `sent`
// and `done` only grow (modulo 2^32, more than any payload's pieces):
// pieces sent, and pieces free again, every one before `done` written. A
// piece's slot is written back (`writtenAt`, its sequence number plus one)
// by the thread that wrote it; `done` passes it once every earlier one is,
// and never passes a fault, whose later pieces may be taken back. Each
// waiting side waits on `progress`, which changes with `done` and with a
// fault. All zero until StartFileWriter.
struct Writer {
  FilePiece pieces[FilePieceCount];
  uint32_t writtenAt[FilePieceCount];
  bool erasable[FilePieceCount];  // a file made at its own name begins here
  uint8_t* buffers;
  int threads;  // writer threads; 0: each piece is written as it is sent
  uint32_t sent;
  uint32_t done;
  uint32_t faultAt;  // the earliest piece a writer stopped at
  uint32_t closing;  // nothing more will be sent
  uint32_t progress;
  uint32_t callerWaits;
  uint32_t callerWants;  // ... until at most this many pieces are left
  uint32_t turnWaits;    // a writer waits for its turn to replace a file
  int fileShare;         // the share of the file being sent
  bool linkMade;
  Share shares[FileWritersMax];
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

FilePiece& PieceAt(uint32_t sequence) {
  return writer.pieces[sequence % FilePieceCount];
}

// A change of `done` or of `faultAt`: whoever waits for it looks again,
// the caller only once it has the room it waits for.
void NoteProgress() {
  __atomic_add_fetch(&writer.progress, 1, __ATOMIC_SEQ_CST);
  bool wake = Load(writer.turnWaits) != 0 && TakeWaiter(writer.turnWaits);
  if (Load(writer.callerWaits) != 0 &&
      (Load(writer.sent) - Load(writer.done) <= Load(writer.callerWants) ||
       Load(writer.faultAt) != NoFault) &&
      TakeWaiter(writer.callerWaits)) {
    wake = true;
  }
  if (wake) WakeWaiters(&writer.progress);
}

// `done` up to the first piece not written. Any thread may move it: each
// step is one compare-and-swap, so a slot read after another moved past it
// (and the caller reused it) changes nothing.
void Retire() {
  bool moved = false;
  for (;;) {
    uint32_t done = Load(writer.done);
    if (done == Load(writer.sent) || done >= Load(writer.faultAt) ||
        Load(writer.writtenAt[done % FilePieceCount]) != done + 1) {
      break;
    }
    moved |= __atomic_compare_exchange_n(&writer.done, &done, done + 1, false, __ATOMIC_SEQ_CST,
                                         __ATOMIC_SEQ_CST);
  }
  if (moved) NoteProgress();
}

// The share's pieces taken so far are written.
void MarkTaken(Share& share) {
  for (; share.marked != share.taken; ++share.marked) {
    const uint32_t sequence = share.sequences[share.marked % FilePieceCount];
    Store(writer.writtenAt[sequence % FilePieceCount], sequence + 1);
  }
  Retire();
}

void CloseOpenFile(Share& share) {
  if (share.fileOpen) DiscardStagedFile(share.file);
  share.fileOpen = false;
}

// A pending code is the share's fault at this piece: its file is dropped
// and nothing after the earliest fault is written; the caller learns of it
// at its next piece. False after one.
bool Succeeded(Share& share, uint32_t sequence) {
  const uint16_t code = TakeIoResult();
  if (code == 0) return true;
  share.fault.code = code;
  share.faultAt = sequence;
  CloseOpenFile(share);
  TakeIoResult();
  uint32_t earliest = Load(writer.faultAt);
  while (sequence < earliest &&
         !__atomic_compare_exchange_n(&writer.faultAt, &earliest, sequence, false, __ATOMIC_SEQ_CST,
                                      __ATOMIC_SEQ_CST)) {
  }
  NoteProgress();
  return false;
}

// The data of the file's pieces gathered since the last write, in one write.
struct Gathered {
  WritePart parts[FilePieceCount];
  int count;
  uint32_t bytes;
};

void WriteGathered(Share& share, Gathered& g, uint32_t sequence) {
  if (g.count == 0) return;
  const uint32_t put = WriteParts(share.file, g.parts, g.count);
  // A short write is a full disk.
  if (Succeeded(share, sequence) && put != g.bytes) {
    SetIoResult(IoDiskWriteError);
    Succeeded(share, sequence);
  }
  g.count = 0;
  g.bytes = 0;
}

void OpenFile(Share& share, const FilePiece& piece, uint32_t sequence) {
  AssignText(share.fault.path, piece.path);
  share.fileStart = sequence;
  CreateStagedFile(share.file, piece.path, 1, piece.mode);
  share.fileOpen = Succeeded(share, sequence);
}

// Until every piece before this one is written: false when one of them
// stopped the writer, and the file must not replace anything.
bool WaitForTurn(Share& share, uint32_t sequence) {
  MarkTaken(share);
  for (;;) {
    const uint32_t progress = Load(writer.progress);
    if (Load(writer.faultAt) < sequence) return false;
    if (Load(writer.done) == sequence) return true;
    Store(writer.turnWaits, 1);
    WaitWhileEqual(&writer.progress, progress);
  }
}

// A file made at its own name is erased again if an earlier piece fails; one
// that replaces another cannot be taken back, and waits for its turn.
void EndFile(Share& share, const FilePiece& piece, uint32_t sequence) {
  if (piece.discards) return CloseOpenFile(share);
  const bool replaces = StagedFileReplaces(share.file);
  if (replaces && writer.threads > 1 && !WaitForTurn(share, sequence)) return CloseOpenFile(share);
  share.fileOpen = false;
  CommitStagedFile(share.file);
  if (Succeeded(share, sequence) && !replaces)
    writer.erasable[share.fileStart % FilePieceCount] = true;
}

void MakeLink(const FilePiece& piece) {
  CreateSymbolicLink(piece.path, *piece.linkTarget);
  writer.linkMade = TakeIoResult() == 0;
}

void WritePiece(Share& share, const FilePiece& piece, uint32_t sequence, Gathered& g, bool last) {
  if (piece.linkTarget != nullptr) MakeLink(piece);
  if (piece.opens) OpenFile(share, piece, sequence);
  if (share.fileOpen && piece.count > 0) {
    g.parts[g.count++] = WritePart{piece.bytes + piece.offset, piece.count};
    g.bytes += piece.count;
  }
  const bool ends = piece.commits || piece.discards;
  if (ends || g.count == FilePieceCount || last) WriteGathered(share, g, sequence);
  if (ends && share.fileOpen) EndFile(share, piece, sequence);
}

// Writes the share's pieces up to `ready`; each file's data goes out in as
// few writes as its pieces allow. A piece after a fault is passed over, and
// so is the file it belongs to.
void WriteShare(Share& share, uint32_t ready) {
  Gathered g;
  g.count = 0;
  g.bytes = 0;
  while (share.taken != ready) {
    const uint32_t sequence = share.sequences[share.taken % FilePieceCount];
    if (sequence > Load(writer.faultAt)) {
      CloseOpenFile(share);
      g.count = 0;
    } else {
      WritePiece(share, PieceAt(sequence), sequence, g, share.taken + 1 == ready);
    }
    Store(share.taken, share.taken + 1);
    if (g.count == 0) MarkTaken(share);
  }
}

// A thread's body. A file whose commit never came is removed here, on the
// thread that made it.
void RunWriter(int index) {
  TakeStagedSlot(index + 1);
  Share& share = writer.shares[index];
  for (;;) {
    const uint32_t signal = Load(share.signal);
    const uint32_t ready = Load(share.ready);
    if (ready != share.taken) {
      WriteShare(share, ready);
      continue;
    }
    if (Load(writer.closing) != 0) break;
    Store(share.waits, 1);
    if (Load(share.ready) == share.taken && Load(writer.closing) == 0) {
      WaitWhileEqual(&share.signal, signal);
    }
    Store(share.waits, 0);
  }
  CloseOpenFile(share);
  Store(share.finished, 1);
  WakeWaiters(&share.finished);
}

// The writer may start on every piece given to the share.
void Release(Share& share) {
  Store(share.ready, share.given);
  if (Load(share.waits) == 0 || !TakeWaiter(share.waits)) return;
  __atomic_add_fetch(&share.signal, 1, __ATOMIC_SEQ_CST);
  WakeWaiters(&share.signal);
}

void ReleaseAll() {
  for (int i = 0; i < writer.threads; ++i) Release(writer.shares[i]);
}

// Until at most `pending` pieces are left to write (or a fault).
void WaitForWriter(uint32_t pending) {
  Store(writer.callerWants, pending);
  ReleaseAll();
  for (;;) {
    const uint32_t progress = Load(writer.progress);
    if (writer.sent - Load(writer.done) <= pending || Load(writer.faultAt) != NoFault) return;
    Store(writer.callerWaits, 1);
    WaitWhileEqual(&writer.progress, progress);
    Store(writer.callerWaits, 0);
  }
}

// Files go to the threads in turn: files of one directory side by side
// cost the kernel little more than files of several.
Share& ShareOfPiece(const FilePiece& piece) {
  if ((piece.opens || piece.linkTarget != nullptr) && writer.threads > 1) {
    writer.fileShare = (writer.fileShare + 1) % writer.threads;
  }
  return writer.shares[writer.fileShare];
}

uint8_t FoldCase(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

bool SameLetters(const ShortText& a, const ShortText& b) {
  if (a.length != b.length) return false;
  for (int i = 0; i < a.length; ++i) {
    if (FoldCase(a.chars[i]) != FoldCase(b.chars[i])) return false;
  }
  return true;
}

// After a fault, what the pieces after it made, the latest first: their
// files, then the directories they were in.
void TakeBackAfterFault() {
  const uint32_t faultAt = Load(writer.faultAt);
  if (faultAt == NoFault) return;
  for (uint32_t sequence = writer.sent; sequence-- > faultAt + 1;) {
    const FilePiece& piece = PieceAt(sequence);
    if (writer.erasable[sequence % FilePieceCount]) EraseFile(piece.path);
    if (piece.madeDirectory) RemoveDir(piece.path);
    TakeIoResult();
  }
}

}  // namespace

void StartFileWriter(bool beside) {
  writer.buffers = static_cast<uint8_t*>(AllocateBuffer(RingBytes));
  for (int i = 0; i < FilePieceCount; ++i) {
    writer.pieces[i].bytes = writer.buffers + i * FilePieceSize;
    writer.writtenAt[i] = 0;
  }
  writer.sent = writer.done = writer.closing = 0;
  writer.faultAt = NoFault;
  writer.fileShare = 0;
  for (Share& share : writer.shares) {
    share.given = share.ready = share.taken = share.marked = share.finished = 0;
    share.fileOpen = false;
    share.file = DosFile{};
    share.fault.code = 0;
  }
  writer.threads = beside ? StartWriterThreads(RunWriter, FileWritersMax) : 0;
}

bool FileWriterMakesAhead() {
  return writer.threads > 1;
}

bool FileInFlightAt(const ShortText& path) {
  for (uint32_t sequence = Load(writer.done); sequence != writer.sent; ++sequence) {
    const FilePiece& piece = PieceAt(sequence);
    if (piece.opens && SameLetters(piece.path, path)) return true;
  }
  return false;
}

FilePiece* NextFilePiece() {
  if (writer.sent - Load(writer.done) == FilePieceCount) WaitForWriter(CallerRoom);
  if (Load(writer.faultAt) != NoFault) return nullptr;
  FilePiece& piece = PieceAt(writer.sent);
  piece.opens = piece.commits = piece.discards = piece.madeDirectory = false;
  piece.count = 0;
  piece.linkTarget = nullptr;
  writer.erasable[writer.sent % FilePieceCount] = false;
  return &piece;
}

void SendFilePiece() {
  const uint32_t sequence = writer.sent;
  const FilePiece& piece = PieceAt(sequence);
  if (piece.madeDirectory) {
    Store(writer.writtenAt[sequence % FilePieceCount], sequence + 1);
    Store(writer.sent, sequence + 1);
    return Retire();
  }
  Share& share = ShareOfPiece(piece);
  share.sequences[share.given % FilePieceCount] = sequence;
  Store(writer.sent, sequence + 1);
  Store(share.given, share.given + 1);
  if (writer.threads == 0) {
    share.ready = share.given;
    WriteShare(share, share.ready);
  } else if (piece.commits || piece.discards || piece.linkTarget != nullptr ||
             share.given - Load(share.taken) >= WriterBatch) {
    Release(share);
  }
}

bool DrainFileWriter() {
  if (writer.threads > 0) WaitForWriter(0);
  return Load(writer.faultAt) == NoFault;
}

WriterFault FileWriterFault() {
  for (const Share& share : writer.shares) {
    if (share.fault.code != 0 && share.faultAt == writer.faultAt) return share.fault;
  }
  return WriterFault{};
}

bool FileWriterLinkMade() {
  return writer.linkMade;
}

void StopFileWriter() {
  if (writer.buffers == nullptr) return;
  if (writer.threads > 0) {
    Store(writer.closing, 1);
    ReleaseAll();
    for (int i = 0; i < writer.threads; ++i) {
      Share& share = writer.shares[i];
      while (Load(share.finished) == 0) WaitWhileEqual(&share.finished, 0);
    }
    EndWriterThreads();
    writer.threads = 0;
  }
  CloseOpenFile(writer.shares[0]);
  TakeBackAfterFault();
  ReleaseBuffer(writer.buffers, RingBytes);
  writer.buffers = nullptr;
}
