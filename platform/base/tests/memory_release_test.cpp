#include "platform/base/memory_release.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "platform/base/loaded_library.h"

namespace korvel {
namespace {

// Runs the event loop until `done` or `limitMs` passed.
template <class F>
bool spinUntil(F done, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return done();
}

TEST(MemoryRelease, ABurstOfRequestsReleasesOnceAfterTheLast) {
  const int before = delayedMemoryReleases();
  std::thread worker([] { releaseFreedMemorySoon(); });
  worker.join();
  QCoreApplication::processEvents();  // the worker's request reaches the event loop's thread
  releaseFreedMemorySoon();
  releaseFreedMemorySoon();
  ASSERT_TRUE(spinUntil([&] { return delayedMemoryReleases() > before; }, 30000));
  // Leave the timer a second full interval: the burst must not release twice.
  spinUntil([] { return false; }, int(kMemoryReleaseQuiet.count()) + 200);
  EXPECT_EQ(delayedMemoryReleases(), before + 1);
}

#if defined(__GLIBC__)

struct Section {
  std::uintptr_t address = 0;
  std::size_t size = 0;
};

// A section of this test program where it lies in memory, read from the file's section headers
// (not from what the loader was told, as the release reads it).
Section sectionOfThisProgram(const std::string& name) {
  std::ifstream file("/proc/self/exe", std::ios::binary);
  ElfW(Ehdr) header{};
  file.read(reinterpret_cast<char*>(&header), sizeof header);
  std::vector<ElfW(Shdr)> sections(header.e_shnum);
  file.seekg(std::streamoff(header.e_shoff));
  file.read(reinterpret_cast<char*>(sections.data()), std::streamsize(sections.size() * sizeof(ElfW(Shdr))));
  if (!file || header.e_shstrndx >= sections.size()) return {};
  std::string names(sections[header.e_shstrndx].sh_size, '\0');
  file.seekg(std::streamoff(sections[header.e_shstrndx].sh_offset));
  file.read(names.data(), std::streamsize(names.size()));
  std::uintptr_t base = 0;
  dl_iterate_phdr([](dl_phdr_info* info, std::size_t, void* data) {
    *static_cast<std::uintptr_t*>(data) = info->dlpi_addr;
    return 1;  // the program comes first
  }, &base);
  for (const ElfW(Shdr)& section : sections)
    if (section.sh_name < names.size() && names.c_str() + section.sh_name == name)
      return {base + section.sh_addr, section.sh_size};
  return {};
}

// How many of the whole pages of `section` the process has mapped in.
int residentPages(const Section& section) {
  const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
  const int pagemap = open("/proc/self/pagemap", O_RDONLY);
  if (pagemap < 0) return -1;
  int resident = 0;
  const std::uintptr_t end = section.address + section.size;
  for (std::uintptr_t at = (section.address + page - 1) / page * page; at + page <= end; at += page) {
    std::uint64_t entry = 0;
    const off_t offset = off_t(at / page * sizeof entry);
    if (pread(pagemap, &entry, sizeof entry, offset) == sizeof entry && (entry >> 63)) ++resident;
  }
  close(pagemap);
  return resident;
}

int wholePages(const Section& section) {
  const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
  const std::uintptr_t from = (section.address + page - 1) / page * page;
  const std::uintptr_t to = (section.address + section.size) / page * page;
  return to > from ? int((to - from) / page) : 0;
}

// A section's bytes, read as the program's own: the sanitizer would take a read across the
// read-only data's many constants for an overflow of the first of them.
[[gnu::no_sanitize_address]] std::string bytesOf(const Section& section) {
  const auto* bytes = reinterpret_cast<const volatile char*>(section.address);
  std::string out(section.size, '\0');
  for (std::size_t i = 0; i < section.size; ++i) out[i] = bytes[i];
  return out;
}

void readAll(const Section& section) {
  const auto* bytes = reinterpret_cast<const volatile unsigned char*>(section.address);
  unsigned sum = 0;
  for (std::size_t i = 0; i < section.size; i += 64) sum += bytes[i];
  (void)sum;
}

TEST(MemoryRelease, GivesBackTheLoaderTablesAndLinksAfterwards) {
  const Section relocations = sectionOfThisProgram(".rela.dyn"), strings = sectionOfThisProgram(".dynstr");
  ASSERT_GT(wholePages(relocations), 0);
  ASSERT_GT(wholePages(strings), 0);
  readAll(relocations);
  readAll(strings);
  ASSERT_GT(residentPages(relocations), 0);

  EXPECT_GT(releaseLoaderTables(), std::size_t(wholePages(relocations)) * std::size_t(sysconf(_SC_PAGESIZE)));
  EXPECT_EQ(residentPages(relocations), 0);
  EXPECT_EQ(residentPages(strings), 0);

  // Symbols are looked up through the released tables, which come back as they are read.
  const LoadedLibrary c("libc.so.6");
  std::size_t (*length)(const char*) = nullptr;
  c.bind("strlen", length);
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("korvel"), 6u);
}

struct CountsItsEnd {
  int* ended;
  ~CountsItsEnd() { ++*ended; }
};

[[gnu::noinline]] void throwThrough(const std::string& what, int* ended) {
  const CountsItsEnd frame{ended};
  if (!what.empty()) throw std::runtime_error(what);
}

// Where the exception was caught and how many frames ended on its way.
std::pair<std::string, int> thrownAndCaught(const std::string& what) {
  int ended = 0;
  try {
    throwThrough(what, &ended);
  } catch (const std::runtime_error& error) {
    return {error.what(), ended};
  }
  return {"", ended};
}

TEST(MemoryRelease, GivesBackTheUnwindTablesAndThrowsAfterwards) {
  const Section index = sectionOfThisProgram(".eh_frame_hdr"), rules = sectionOfThisProgram(".eh_frame");
  ASSERT_GT(wholePages(index), 0);
  ASSERT_GT(wholePages(rules), 0);
  ASSERT_EQ(thrownAndCaught("before"), std::make_pair(std::string("before"), 1));
  readAll(index);
  readAll(rules);

  EXPECT_GE(releaseUnwindTables(), std::size_t(wholePages(index) + wholePages(rules)) * std::size_t(sysconf(_SC_PAGESIZE)));
  EXPECT_EQ(residentPages(index), 0);
  EXPECT_EQ(residentPages(rules), 0);

  // The next exception finds its handler through the released tables, which come back as read.
  EXPECT_EQ(thrownAndCaught("after"), std::make_pair(std::string("after"), 1));
  EXPECT_GT(residentPages(index), 0);
}

// The program's code and read-only data go with the delayed release, and come back from its
// file as the program runs and reads them again.
TEST(MemoryRelease, TheDelayedReleaseGivesBackTheProgramsPagesAndRunsThemAgain) {
  const Section code = sectionOfThisProgram(".text"), data = sectionOfThisProgram(".rodata");
  ASSERT_GT(wholePages(code), 64);
  ASSERT_GT(wholePages(data), 0);
  const std::string bytes = bytesOf(data);
  readAll(code);
  const int resident = residentPages(code);
  ASSERT_GT(resident, wholePages(code) / 2);

  const int releases = delayedMemoryReleases();
  releaseFreedMemorySoon();
  ASSERT_TRUE(spinUntil([&] { return delayedMemoryReleases() > releases; }, 30000));
  // What ran since (the event loop's wait, this test) was read in again, little of it; each
  // fault maps its neighbours too, some sixteen pages of a program of a few hundred.
  EXPECT_LT(residentPages(code), resident / 2);
  EXPECT_GE(releaseProgramPages(), std::size_t(wholePages(code)) * std::size_t(sysconf(_SC_PAGESIZE)));

  EXPECT_TRUE(bytesOf(data) == bytes);
  EXPECT_EQ(thrownAndCaught("after"), std::make_pair(std::string("after"), 1));
  EXPECT_GT(residentPages(code), 0);
}

// A font file mapped as FreeType maps one, and any other file mapped alike: only the font's
// pages go back, and its bytes read the same afterwards.
TEST(MemoryRelease, GivesBackTheFontFilesPagesAndReadsThemAgain) {
  const auto page = std::size_t(sysconf(_SC_PAGESIZE));
  const struct {
    const char* name;
    bool released;
  } cases[] = {{"Face-Regular.ttc", true}, {"FACE.OTF", true}, {"face.ttf.part", false}, {"table.dat", false}};
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string bytes(64 * page, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / page);
  struct Mapped {
    Section section;
    bool released;
  };
  std::vector<Mapped> mapped;
  for (const auto& c : cases) {
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    {
      std::ofstream file(path.toStdString(), std::ios::binary);
      file.write(bytes.data(), std::streamsize(bytes.size()));
    }
    const int fd = open(path.toLocal8Bit().constData(), O_RDONLY);
    ASSERT_GE(fd, 0) << c.name;
    void* at = mmap(nullptr, bytes.size(), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    ASSERT_NE(at, MAP_FAILED) << c.name;
    mapped.push_back({{reinterpret_cast<std::uintptr_t>(at), bytes.size()}, c.released});
    readAll(mapped.back().section);
    ASSERT_EQ(residentPages(mapped.back().section), 64) << c.name;
  }

  EXPECT_GE(releaseFontFilePages(), 2 * bytes.size());
  for (std::size_t i = 0; i < mapped.size(); ++i) {
    const Section& section = mapped[i].section;
    EXPECT_EQ(residentPages(section), mapped[i].released ? 0 : 64) << cases[i].name;
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(section.address), bytes.data(), bytes.size()), 0) << cases[i].name;
    munmap(reinterpret_cast<void*>(section.address), section.size);
  }
}

#endif

}  // namespace
}  // namespace korvel
