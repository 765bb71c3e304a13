// The 2D kit's file access over this layer's streams: SkFILEStream opens, reads, seeks and
// sizes its files through this table once InstallToolkitFileSystem has installed it.
//
// The kit opens a path with OpenFileStreamForRead ("file://" URLs and the built-in file).
// Image files are also named by volume and firmware-volume paths (fs0:\logo.png,
// fv0:<file>:19); a path of that kind, which OpenFileStream does not take, is resolved
// directly and read as a file stream.
#include "common/pool.h"
#include "gfx/stream.h"
#include "toolkit/files/file_access.h"
#include "uefi/pi/firmware_volume.h"

namespace {

// The section type of firmware-volume paths that name none: image files are kept in the
// raw section of their file.
constexpr UINT8 kDefaultSectionType = EFI_SECTION_RAW;

FILE_ACCESS_STREAM *OpenResolvedPath(const char *Path) {
  FILE_ACCESS_HANDLE *handle = ResolveFilePath((const CHAR8 *)Path, EFI_FILE_MODE_READ, kDefaultSectionType);
  if (handle == nullptr) return nullptr;
  UINT64 size = GetFileHandleSize(handle);
  FILE_ACCESS_STREAM *stream = size > 0xFFFFFFFFull ? nullptr
                               : (FILE_ACCESS_STREAM *)AllocateZeroedPoolBuffer(sizeof(FILE_ACCESS_STREAM));
  if (stream == nullptr) {
    CloseFileHandle(handle);
    return nullptr;
  }
  stream->Kind = FILE_STREAM_KIND_FILE;
  stream->Handle = handle;
  stream->Mode = FILE_STREAM_READ;
  stream->Size = (UINT32)size;
  return stream;
}

void *KitOpen(const char *path) {
  if (path == nullptr) return nullptr;
  FILE_ACCESS_STREAM *stream = OpenFileStreamForRead((const CHAR8 *)path);
  if (stream == nullptr) stream = OpenResolvedPath(path);
  return stream;
}

void KitClose(void *file) {
  CloseFileStream((FILE_ACCESS_STREAM *)file);
}

// The stream's position in bytes (a file stream's handle keeps it).
UINT64 StreamPosition(const FILE_ACCESS_STREAM *Stream) {
  return Stream->Kind == FILE_STREAM_KIND_FILE ? Stream->Handle->Position : Stream->Position;
}

size_t KitRead(void *file, void *buffer, size_t size) {
  FILE_ACCESS_STREAM *stream = (FILE_ACCESS_STREAM *)file;
  if (stream == nullptr || buffer == nullptr) return 0;
  // The layer reads whole or not at all: ask for no more than is left.
  UINT64 position = StreamPosition(stream);
  UINT64 left = position < stream->Size ? stream->Size - position : 0;
  if (size > left) size = (size_t)left;
  return ReadFileStream(stream, buffer, (UINT32)size);
}

bool KitSeek(void *file, int64_t offset, int origin) {
  FILE_ACCESS_STREAM *stream = (FILE_ACCESS_STREAM *)file;
  if (stream == nullptr) return false;
  if (origin == FILE_SEEK_FROM_CURRENT && offset >= 0 && offset <= 0xFFFFFFFFll) {
    return SeekFileStream(stream, (UINT32)offset, FILE_SEEK_FROM_CURRENT) == EFI_SUCCESS;
  }
  // Every other move is turned into a position from the start.
  INT64 base;
  switch (origin) {
    case FILE_SEEK_FROM_START: base = 0; break;
    case FILE_SEEK_FROM_CURRENT: base = (INT64)StreamPosition(stream); break;
    case FILE_SEEK_FROM_END: base = (INT64)stream->Size; break;
    default: return false;
  }
  if ((offset < 0 && -offset > base) || (offset > 0 && offset > 0xFFFFFFFFll)) return false;
  INT64 target = base + offset;
  if (target < 0 || target > 0xFFFFFFFFll) return false;
  return SeekFileStream(stream, (UINT32)target, FILE_SEEK_FROM_START) == EFI_SUCCESS;
}

uint64_t KitSize(void *file) {
  FILE_ACCESS_STREAM *stream = (FILE_ACCESS_STREAM *)file;
  return stream == nullptr ? 0 : stream->Size;
}

const SkFileSystemOps kToolkitFileSystem = {KitOpen, KitClose, KitRead, KitSeek, KitSize};

}  // namespace

VOID InstallToolkitFileSystem(VOID) {
  if (SkFileSystem::Get() == &kToolkitFileSystem) return;
  SkFileSystem::Install(&kToolkitFileSystem);
}
