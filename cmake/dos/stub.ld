/* The DOS stub's layout in its file: 32 bytes that tools/mz turns into the
   MZ header, then the code segment from offset 0, then, at a paragraph,
   the data segment from offset 0 (read-only data, data, the bss, and the
   stack in the rest of the 64 KiB: SS = DS). The layout record holds what the MZ
   header needs, in the order tools/mz reads it. */
OUTPUT_FORMAT(binary)
ENTRY(DosStart)

/* The stack takes the rest of the data segment, at least this much: the
   deepest chain of frames the compiler reports (-fcallgraph-info=su) is
   about 9.3 KiB, and the BIOS, DOS and the interrupts take some more. */
StackBytesMin = 0x2800;

SECTIONS
{
  .layout 0 : AT(0)
  {
    LONG(0x5A4D0000)            /* marks a layout record */
    LONG(CodeParagraphs)        /* data segment, in paragraphs from the code */
    LONG(ImageBytes)            /* code and initialised data */
    LONG(MemoryParagraphs)      /* the whole image in memory, bss and stack too */
    LONG(DosStart)              /* entry, in the code segment */
    LONG(StackTop)              /* SP, in the data segment */
    LONG(0)
    LONG(0)
  }
  .text 0 : AT(32)
  {
    *(.text.dos_start)
    *(.text .text.*)
  }
  CodeParagraphs = (SIZEOF(.text) + 15) / 16;
  .data 0 : AT(32 + CodeParagraphs * 16)
  {
    *(.rodata .rodata.*)
    . = ALIGN(4);
    InitArrayStart = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    InitArrayEnd = .;
    *(.data .data.*)
  }
  ImageBytes = CodeParagraphs * 16 + SIZEOF(.data);
  .bss (NOLOAD) : ALIGN(4)
  {
    BssStart = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    BssEnd = .;
  }
  StackTop = 0xFFFC;
  MemoryParagraphs = CodeParagraphs + (StackTop + 15) / 16;
  ASSERT(StackTop - BssEnd >= StackBytesMin, "the DOS stub's data and bss leave too little of its 64 KiB segment to the stack")
  ASSERT(SIZEOF(.text) <= 0x10000, "the DOS stub's code exceeds a 64 KiB segment")
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors*) }
}
