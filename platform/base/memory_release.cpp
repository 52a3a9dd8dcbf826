#include "platform/base/memory_release.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#if defined(__GLIBC__)
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <malloc.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvel {

namespace {

int delayedReleases = 0;

std::vector<std::function<void()>>& delayedReleaseSteps() {
  static std::vector<std::function<void()>> steps;
  return steps;
}

#if defined(__GLIBC__)

using Range = std::pair<std::uintptr_t, std::uintptr_t>;

// The number of dynamic symbols, from the GNU hash table: past the last bucket's start, its
// chain runs to the entry whose lowest bit is set.
std::size_t gnuHashSymbolCount(const std::uint32_t* table, std::uintptr_t* end) {
  const std::uint32_t buckets = table[0], offset = table[1], bloomWords = table[2];
  const auto* bloom = reinterpret_cast<const ElfW(Addr)*>(table + 4);
  const auto* bucket = reinterpret_cast<const std::uint32_t*>(bloom + bloomWords);
  const std::uint32_t* chain = bucket + buckets;
  std::uint32_t last = 0;
  for (std::uint32_t i = 0; i < buckets; ++i) last = std::max(last, bucket[i]);
  if (last < offset) {
    *end = reinterpret_cast<std::uintptr_t>(chain);
    return offset;
  }
  while (!(chain[last - offset] & 1)) ++last;
  *end = reinterpret_cast<std::uintptr_t>(chain + (last - offset) + 1);
  return last + 1;
}

// The loader's tables of one loaded object, as address ranges; none for an object whose code
// or read-only data the loader wrote to (text relocations).
std::vector<Range> loaderTablesOf(const dl_phdr_info& info) {
  const ElfW(Dyn)* dynamic = nullptr;
  for (int i = 0; i < info.dlpi_phnum; ++i)
    if (info.dlpi_phdr[i].p_type == PT_DYNAMIC)
      dynamic = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + info.dlpi_phdr[i].p_vaddr);
  if (!dynamic) return {};
  // The loader rebases some addresses of the dynamic section in place, not all of them.
  const auto at = [&](ElfW(Addr) value) {
    return std::uintptr_t(value < info.dlpi_addr ? value + info.dlpi_addr : value);
  };
  std::uintptr_t rela = 0, relaSize = 0, rel = 0, relSize = 0, plt = 0, pltSize = 0, relr = 0, relrSize = 0;
  std::uintptr_t symbols = 0, strings = 0, stringsSize = 0, gnuHash = 0, hash = 0, versions = 0;
  for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
    switch (d->d_tag) {
      case DT_TEXTREL: return {};
      case DT_FLAGS:
        if (d->d_un.d_val & DF_TEXTREL) return {};
        break;
      case DT_RELA: rela = at(d->d_un.d_ptr); break;
      case DT_RELASZ: relaSize = d->d_un.d_val; break;
      case DT_REL: rel = at(d->d_un.d_ptr); break;
      case DT_RELSZ: relSize = d->d_un.d_val; break;
      case DT_JMPREL: plt = at(d->d_un.d_ptr); break;
      case DT_PLTRELSZ: pltSize = d->d_un.d_val; break;
#ifdef DT_RELR
      case DT_RELR: relr = at(d->d_un.d_ptr); break;
      case DT_RELRSZ: relrSize = d->d_un.d_val; break;
#endif
      case DT_SYMTAB: symbols = at(d->d_un.d_ptr); break;
      case DT_STRTAB: strings = at(d->d_un.d_ptr); break;
      case DT_STRSZ: stringsSize = d->d_un.d_val; break;
      case DT_GNU_HASH: gnuHash = at(d->d_un.d_ptr); break;
      case DT_HASH: hash = at(d->d_un.d_ptr); break;
      case DT_VERSYM: versions = at(d->d_un.d_ptr); break;
      default: break;
    }
  }
  std::vector<Range> ranges;
  const auto add = [&](std::uintptr_t from, std::uintptr_t size) {
    if (from && size) ranges.emplace_back(from, from + size);
  };
  add(rela, relaSize);
  add(rel, relSize);
  add(plt, pltSize);
  add(relr, relrSize);
  add(strings, stringsSize);
  std::size_t count = 0;
  if (gnuHash) {
    std::uintptr_t end = 0;
    count = gnuHashSymbolCount(reinterpret_cast<const std::uint32_t*>(gnuHash), &end);
    add(gnuHash, end - gnuHash);
  }
  if (hash) {
    const auto* table = reinterpret_cast<const std::uint32_t*>(hash);
    count = std::max<std::size_t>(count, table[1]);
    add(hash, (2 + std::uintptr_t(table[0]) + table[1]) * sizeof(std::uint32_t));
  }
  add(symbols, count * sizeof(ElfW(Sym)));
  add(versions, count * sizeof(ElfW(Half)));
  return ranges;
}

// Whether [from, to) lies in one of the object's segments that the process never writes.
bool inReadOnlySegment(const dl_phdr_info& info, std::uintptr_t from, std::uintptr_t to) {
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info.dlpi_phdr[i];
    const std::uintptr_t start = info.dlpi_addr + segment.p_vaddr, end = start + segment.p_filesz;
    if ((segment.p_type == PT_GNU_RELRO || (segment.p_type == PT_LOAD && (segment.p_flags & PF_W))) && from < end &&
        to > start)
      return false;
  }
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info.dlpi_phdr[i];
    const std::uintptr_t start = info.dlpi_addr + segment.p_vaddr, end = start + segment.p_filesz;
    if (segment.p_type == PT_LOAD && !(segment.p_flags & PF_W) && from >= start && to <= end) return true;
  }
  return false;
}

// Gives back the whole pages of `ranges` that lie in read-only segments of the object; answers
// their bytes.
std::size_t releaseRangesOf(const dl_phdr_info& info, std::vector<Range> ranges) {
  std::sort(ranges.begin(), ranges.end());
  const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
  // Neighbouring tables share their pages; only whole pages go back.
  std::vector<Range> merged;
  for (const Range& range : ranges) {
    if (!merged.empty() && range.first <= merged.back().second + page)
      merged.back().second = std::max(merged.back().second, range.second);
    else
      merged.push_back(range);
  }
  std::size_t released = 0;
  for (const Range& range : merged) {
    const std::uintptr_t from = (range.first + page - 1) / page * page, to = range.second / page * page;
    if (from >= to || !inReadOnlySegment(info, from, to)) continue;
    if (madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0) released += to - from;
  }
  return released;
}

// Whether the loader wrote to the object's code or read-only data (text relocations).
bool hasTextRelocations(const dl_phdr_info& info) {
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    if (info.dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
    for (auto* d = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + info.dlpi_phdr[i].p_vaddr); d->d_tag != DT_NULL;
         ++d)
      if (d->d_tag == DT_TEXTREL || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL))) return true;
  }
  return false;
}

// The segments of the object that the process never writes: its code and read-only data.
std::vector<Range> readOnlySegmentsOf(const dl_phdr_info& info) {
  if (hasTextRelocations(info)) return {};
  std::vector<Range> ranges;
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info.dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) || !segment.p_filesz) continue;
    const std::uintptr_t start = info.dlpi_addr + segment.p_vaddr;
    ranges.emplace_back(start, start + segment.p_filesz);
  }
  return ranges;
}

// The kernel's own object is no file.
bool isKernelObject(const dl_phdr_info& info) { return info.dlpi_addr == getauxval(AT_SYSINFO_EHDR); }

int releaseTablesOf(dl_phdr_info* info, std::size_t, void* data) {
  if (!isKernelObject(*info)) *static_cast<std::size_t*>(data) += releaseRangesOf(*info, loaderTablesOf(*info));
  return 0;
}

bool readAt(int fd, void* into, std::size_t size, std::uint64_t offset) {
  return pread(fd, into, size, off_t(offset)) == ssize_t(size);
}

// The sections that only the unwinder reads (its index, the frames' rules and the handlers'
// tables), where the object's file places them; none when the file is not the object loaded
// (its index is not where the loader found it) or not an ELF file of this kind.
std::vector<Range> unwindTablesOf(const dl_phdr_info& info) {
  std::uintptr_t index = 0;
  for (int i = 0; i < info.dlpi_phnum; ++i)
    if (info.dlpi_phdr[i].p_type == PT_GNU_EH_FRAME) index = info.dlpi_phdr[i].p_vaddr;
  if (!index) return {};
  const char* path = info.dlpi_name && *info.dlpi_name ? info.dlpi_name : "/proc/self/exe";
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::vector<Range> ranges;
  ElfW(Ehdr) header{};
  constexpr std::size_t kMaxSections = 1 << 16, kMaxNameBytes = 1 << 20;
  if (readAt(fd, &header, sizeof header, 0) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
      header.e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) &&
      header.e_shentsize == sizeof(ElfW(Shdr)) && header.e_shnum > 0 && header.e_shnum < kMaxSections &&
      header.e_shstrndx < header.e_shnum) {
    std::vector<ElfW(Shdr)> sections(header.e_shnum);
    std::string names;
    if (readAt(fd, sections.data(), sections.size() * sizeof(ElfW(Shdr)), header.e_shoff) &&
        sections[header.e_shstrndx].sh_size <= kMaxNameBytes) {
      names.resize(sections[header.e_shstrndx].sh_size);
      if (!readAt(fd, names.data(), names.size(), sections[header.e_shstrndx].sh_offset)) names.clear();
    }
    bool indexFound = false;
    for (const ElfW(Shdr)& section : sections) {
      if (section.sh_name >= names.size() || !(section.sh_flags & SHF_ALLOC) || !section.sh_addr) continue;
      const std::string_view name(names.c_str() + section.sh_name);
      if (name != ".eh_frame_hdr" && name != ".eh_frame" && name != ".gcc_except_table") continue;
      indexFound = indexFound || (name == ".eh_frame_hdr" && section.sh_addr == index);
      ranges.emplace_back(info.dlpi_addr + section.sh_addr, info.dlpi_addr + section.sh_addr + section.sh_size);
    }
    if (!indexFound) ranges.clear();
  }
  close(fd);
  return ranges;
}

// By the object's address and name: another object loaded where an unloaded one was is read anew.
using UnwindTables = std::map<std::pair<std::uintptr_t, std::string>, std::vector<Range>>;

int releaseUnwindTablesOf(dl_phdr_info* info, std::size_t, void* data) {
  auto& [released, known] = *static_cast<std::pair<std::size_t, UnwindTables*>*>(data);
  if (isKernelObject(*info)) return 0;
  std::pair<std::uintptr_t, std::string> key{info->dlpi_addr, info->dlpi_name ? info->dlpi_name : ""};
  auto found = known->find(key);
  if (found == known->end()) found = known->emplace(std::move(key), unwindTablesOf(*info)).first;
  released += releaseRangesOf(*info, found->second);
  return 0;
}

// The files FreeType opens as faces, by their extension.
bool isFontFile(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return false;
  std::string extension(path.substr(dot + 1));
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const char* font : {"ttf", "ttc", "otf", "otc", "pfb", "pfa"})
    if (extension == font) return true;
  return false;
}

#endif

}  // namespace

bool limitRetainedMemory() {
#if defined(__GLIBC__)
  return mallopt(M_MMAP_THRESHOLD, kLargeAllocationBytes) == 1 && mallopt(M_TRIM_THRESHOLD, kLargeAllocationBytes) == 1;
#else
  return false;
#endif
}

bool releaseFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
  return true;
#else
  return false;
#endif
}

std::size_t releaseLoaderTables() {
#if defined(__GLIBC__)
  std::size_t released = 0;
  dl_iterate_phdr(releaseTablesOf, &released);
  return released;
#else
  return 0;
#endif
}

std::size_t releaseProgramPages() {
#if defined(__GLIBC__)
  std::size_t released = 0;
  // The program comes first.
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        if (isKernelObject(*info)) return 1;
        // Each on its own: two segments that share no page may still lie closer than one.
        for (const Range& segment : readOnlySegmentsOf(*info))
          *static_cast<std::size_t*>(data) += releaseRangesOf(*info, {segment});
        return 1;
      },
      &released);
  return released;
#else
  return 0;
#endif
}

std::size_t releaseUnwindTables() {
#if defined(__GLIBC__)
  // Each object's sections, read from its file once.
  static std::mutex mutex;
  static UnwindTables known;
  const std::lock_guard lock(mutex);
  std::pair<std::size_t, UnwindTables*> data{0, &known};
  dl_iterate_phdr(releaseUnwindTablesOf, &data);
  return data.first;
#else
  return 0;
#endif
}

std::size_t releaseFontFilePages() {
#if defined(__GLIBC__)
  std::ifstream maps("/proc/self/maps");
  std::size_t released = 0;
  std::string line;
  while (std::getline(maps, line)) {
    // Its range, permissions, offset, device and inode, then its path.
    unsigned long from = 0, to = 0;
    char permissions[5] = {};
    int pathAt = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx %4s %*s %*s %*s %n", &from, &to, permissions, &pathAt) < 3 || pathAt == 0)
      continue;
    // A read-only private mapping, as FreeType maps a face: its pages are the file's own.
    if (std::string_view(permissions) != "r--p" || !isFontFile(std::string_view(line).substr(std::size_t(pathAt))))
      continue;
    if (madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0) released += to - from;
  }
  return released;
#else
  return 0;
#endif
}

void releaseFreedMemorySoon() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    releaseFreedMemory();
    return;
  }
  // The timer lives on the application's thread; a request from a worker goes there.
  if (QThread::currentThread() != app->thread()) {
    QMetaObject::invokeMethod(
        app, [] { releaseFreedMemorySoon(); }, Qt::QueuedConnection);
    return;
  }
  static QPointer<QTimer> timer;
  if (!timer) {
    timer = new QTimer(app);
    timer->setSingleShot(true);
    timer->setInterval(kMemoryReleaseQuiet);
    QObject::connect(timer, &QTimer::timeout, [] {
      for (const std::function<void()>& step : delayedReleaseSteps()) step();
      releaseFreedMemory();
      releaseLoaderTables();
      releaseUnwindTables();
      releaseFontFilePages();
      releaseProgramPages();
      ++delayedReleases;
    });
  }
  timer->start();
}

void addDelayedReleaseStep(std::function<void()> step) { delayedReleaseSteps().push_back(std::move(step)); }

int delayedMemoryReleases() { return delayedReleases; }

}  // namespace korvel
