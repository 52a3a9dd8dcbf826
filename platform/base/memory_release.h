#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace korvel {

// The allocator keeps what a large piece of work freed (reading and applying a profile of tens
// of thousands of rules frees megabytes) for the next allocations, in every thread's arena.
// These give it back to the system.

// For the whole process, before its threads start: blocks of `large` bytes and more get pages of
// their own that go back when freed, and a heap's free top over `large` is given back at once.
// Without it the allocator raises both bounds to the largest block freed so far, so that one
// large read leaves every thread's arena holding megabytes. False where it cannot.
inline constexpr int kLargeAllocationBytes = 256 << 10;
bool limitRetainedMemory();

// Now, on the calling thread; false where the allocator cannot.
bool releaseFreedMemory();

// The pages of the tables through which the dynamic loader linked the loaded objects (their
// relocations, dynamic symbols, versions and symbol hashes): read in full at start-up to bind
// every symbol, and after that only by a later library load or a lazily bound first call.
// They stay mapped, so their pages count towards the process until given back here; read-only
// file pages, so a later reader reads them in again. Skips objects whose code the loader
// changed. Answers the bytes of the pages given back (resident or not); 0 where it cannot.
std::size_t releaseLoaderTables();

// The pages of the unwinder's tables of the loaded objects (the index of their functions, the
// frames' rules and the handlers' tables): read only while an exception passes through their
// code, but a search of the index maps most of it in, and the rules of every function on the
// way. Read-only file pages, so the next exception reads them in again. Answers the bytes of the
// pages given back (resident or not); 0 where it cannot.
std::size_t releaseUnwindTables();

// The pages of the font files the text engine maps whole: it reads a face's file where it needs
// a glyph, its metrics or its character map, and the kernel maps the 64 KB around each read,
// so the few kilobytes a screen of text reads of a 20 MB face of Han characters leave
// megabytes of it mapped in. The glyphs drawn are cached as pictures; the file is read again
// only for new text or a new size. Read-only file pages, so a later read reads them in again.
// Answers the bytes of the pages given back (resident or not); 0 where it cannot.
std::size_t releaseFontFilePages();

// The pages of the program's own code and read-only data (not those of the shared libraries):
// each screen built or drawn maps in the code that built and drew it, megabytes of a large
// program after a visit of each of its pages, which stay though the window at rest runs a
// little of it. Read-only file pages, so the code that runs again is read in again, from the
// page cache. Skips a program whose code the loader changed. Answers the bytes of the pages
// given back (resident or not); 0 where it cannot.
std::size_t releaseProgramPages();

// Once the application's event loop has gone `quiet` without another request: a burst of work
// asks after each piece and releases once, after the last: the allocator's freed memory, the
// loader's and the unwinder's tables, the font files' pages and the program's own pages. Any
// thread may ask.
inline constexpr std::chrono::milliseconds kMemoryReleaseQuiet{1500};
void releaseFreedMemorySoon();

// Adds a step to that delayed release, run on the application's thread before the allocator
// gives back: for a part that keeps what it could make again only to be quicker while it
// works (the pictures of its last frames), so that a window at rest does not hold them.
void addDelayedReleaseStep(std::function<void()> step);

// How many times the delayed release ran; for tests.
int delayedMemoryReleases();

}  // namespace korvel
