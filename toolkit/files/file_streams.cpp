// Streams of the file-access layer: a file stream over a handle opened from a "file://"
// URL (tried on the driver's own volume first, then on every other volume), or a memory
// stream over the built-in file. The 2D kit's file streams and the front end's font loader
// read through them.
#include <string.h>

#include "common/pool.h"
#include "common/strings.h"
#include "engine/data_section.h"
#include "toolkit/files/file_access_internal.h"
#include "uefi/protocol/loaded_image.h"

namespace {

// The font the kit's font host asks for by name; its bytes come from the driver's own
// firmware file (a freeform section read at start-up with the engine data).
BUILT_IN_FILE gBuiltInFiles[] = {
    {"DroidSans.ttf", nullptr, 0},
};
constexpr UINTN kBuiltInFileCount = sizeof(gBuiltInFiles) / sizeof(gBuiltInFiles[0]);

// The default section type handed to the resolver for URL paths. A URL always becomes a
// volume path (fs<i>:\...), so it never reaches a firmware volume.
constexpr UINT8 kUrlDefaultSectionType = 3;
// Most volumes the own-volume look-up walks.
constexpr UINTN kMaxOwnVolumeSearch = 255;

// Whether Path begins with "file://", the scheme without case.
BOOLEAN IsFileUrl(const CHAR8 *Path) {
  static const CHAR8 kScheme[] = "file";
  for (UINTN i = 0; i < 4; i++) {
    if (LowerAscii(Path[i]) != kScheme[i]) return FALSE;
  }
  return Path[4] == ':' && Path[5] == '/' && Path[6] == '/';
}

// Appends Text to Buffer (Used bytes so far, terminator kept); false when it would not fit.
BOOLEAN Append(CHAR8 *Buffer, UINTN *Used, const CHAR8 *Text, UINTN Length) {
  if (Length >= FILE_ACCESS_PATH_BUFFER_BYTES - *Used) return FALSE;
  memcpy(Buffer + *Used, Text, Length);
  *Used += Length;
  Buffer[*Used] = 0;
  return TRUE;
}

// Writes "fs<Volume>:\<File>" into Buffer; false when it does not fit the buffer.
BOOLEAN BuildVolumePath(CHAR8 *Buffer, UINTN Volume, const CHAR8 *File, UINTN FileLength) {
  CHAR8 digits[24];
  UINTN n = 0;
  do {
    digits[n++] = (CHAR8)('0' + Volume % 10);
    Volume /= 10;
  } while (Volume != 0);
  CHAR8 number[24];
  for (UINTN i = 0; i < n; i++) number[i] = digits[n - 1 - i];
  UINTN used = 0;
  Buffer[0] = 0;
  return Append(Buffer, &used, "fs", 2) && Append(Buffer, &used, number, n) &&
         Append(Buffer, &used, ":\\", 2) && Append(Buffer, &used, File, FileLength);
}

// The index of the volume the driver was loaded from, or the volume count.
UINTN OwnVolumeIndex(VOID) {
  const FILE_ACCESS_LISTS &l = gFileAccessLists;
  EFI_LOADED_IMAGE_PROTOCOL *image = nullptr;
  if (gImageHandle == nullptr ||
      gBS->HandleProtocol(gImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&image) != EFI_SUCCESS ||
      image == nullptr || image->DeviceHandle == nullptr) {
    return l.VolumeCount;
  }
  for (UINTN i = 0; i < l.VolumeCount && i < kMaxOwnVolumeSearch; i++) {
    if (l.Volumes[i] == image->DeviceHandle) return i;
  }
  return l.VolumeCount;
}

// When Rest has the form fs<digits>:\ followed by at least one character, the offset of
// the file path after its backslash; else 0.
UINTN ExplicitVolumeFileOffset(const CHAR8 *Rest, UINTN Length) {
  if (Length < 3 || LowerAscii(Rest[0]) != 'f' || LowerAscii(Rest[1]) != 's') return 0;
  UINTN i = 2;
  while (i < Length && Rest[i] >= '0' && Rest[i] <= '9') i++;
  if (i == 2 || i + 2 >= Length || Rest[i] != ':' || Rest[i + 1] != '\\') return 0;
  return i + 2;
}

FILE_ACCESS_HANDLE *TryPath(const CHAR8 *Path, UINT32 Flags) {
  return ResolveFilePath(Path, Flags & (FILE_STREAM_READ | FILE_STREAM_WRITE), kUrlDefaultSectionType);
}

// Opens the file a "file://" URL names (Rest: the text after the scheme).
FILE_ACCESS_HANDLE *OpenUrl(const CHAR8 *Rest, UINT32 Flags) {
  RefreshVolumeHandleLists();
  UINTN volumeCount = gFileAccessLists.VolumeCount;
  UINTN own = OwnVolumeIndex();
  ReleaseVolumeHandleLists();  // each try below rebuilds them
  if (volumeCount == 0) return nullptr;
  UINTN restLength = AsciiStringLengthBounded(Rest, FILE_ACCESS_PATH_BUFFER_BYTES);
  if (restLength >= FILE_ACCESS_PATH_BUFFER_BYTES) return nullptr;
  CHAR8 path[FILE_ACCESS_PATH_BUFFER_BYTES];

  if (own < volumeCount && BuildVolumePath(path, own, Rest, restLength)) {
    if (FILE_ACCESS_HANDLE *h = TryPath(path, Flags)) return h;
  }
  const CHAR8 *file = Rest;
  UINTN fileLength = restLength;
  UINTN explicitFile = ExplicitVolumeFileOffset(Rest, restLength);
  if (explicitFile != 0) {
    if (FILE_ACCESS_HANDLE *h = TryPath(Rest, Flags)) return h;
    file = Rest + explicitFile;
    fileLength = restLength - explicitFile;
  }
  for (UINTN i = 0; i < volumeCount; i++) {
    if (i == own) continue;
    if (!BuildVolumePath(path, i, file, fileLength)) continue;
    if (FILE_ACCESS_HANDLE *h = TryPath(path, Flags)) return h;
  }
  return nullptr;
}

}  // namespace

const BUILT_IN_FILE *GetBuiltInFiles(UINTN *Count) {
  if (Count != nullptr) *Count = kBuiltInFileCount;
  return gBuiltInFiles;
}

EFI_STATUS SetBuiltInFileData(const CHAR8 *Name, const UINT8 *Data, UINT32 Size) {
  for (UINTN i = 0; i < kBuiltInFileCount; i++) {
    if (CompareAsciiString(Name, gBuiltInFiles[i].Name) == 0) {
      gBuiltInFiles[i].Data = Size == 0 ? nullptr : Data;
      gBuiltInFiles[i].Size = Data == nullptr ? 0 : Size;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

FILE_ACCESS_STREAM *OpenFileStream(const CHAR8 *Path, UINT32 Flags) {
  if (Path == nullptr || gBS == nullptr) return nullptr;
  FILE_ACCESS_STREAM *stream = nullptr;
  if (AsciiStringLengthBounded(Path, 7) == 7 && IsFileUrl(Path)) {
    FILE_ACCESS_HANDLE *handle = OpenUrl(Path + 7, Flags);
    if (handle == nullptr) return nullptr;
    UINT64 size = GetFileHandleSize(handle);
    // Stream sizes are 32-bit: a larger file would be served cut short.
    if (size > 0xFFFFFFFFull) {
      CloseFileHandle(handle);
      return nullptr;
    }
    stream = (FILE_ACCESS_STREAM *)AllocateZeroedPoolBuffer(sizeof(FILE_ACCESS_STREAM));
    if (stream == nullptr) {
      CloseFileHandle(handle);
      return nullptr;
    }
    stream->Kind = FILE_STREAM_KIND_FILE;
    stream->Handle = handle;
    stream->Size = (UINT32)size;
  } else {
    const BUILT_IN_FILE *file = nullptr;
    for (UINTN i = 0; i < kBuiltInFileCount; i++) {
      if (CompareAsciiString(Path, gBuiltInFiles[i].Name) == 0) file = &gBuiltInFiles[i];
    }
    if (file == nullptr) return nullptr;
    const UINT8 *data = file->Data;
    UINT32 size = file->Size;
    // The font's bytes come from the driver's own file unless a caller attached others.
    if (data == nullptr && file == &gBuiltInFiles[0] && gBuiltInFontData != nullptr &&
        gBuiltInFontSize <= 0xFFFFFFFFull) {
      data = gBuiltInFontData;
      size = (UINT32)gBuiltInFontSize;
    }
    // A built-in file whose bytes the driver does not carry opens nothing.
    if (data == nullptr) return nullptr;
    stream = (FILE_ACCESS_STREAM *)AllocateZeroedPoolBuffer(sizeof(FILE_ACCESS_STREAM));
    if (stream == nullptr) return nullptr;
    stream->Kind = FILE_STREAM_KIND_MEMORY;
    stream->Data = (UINT8 *)data;
    stream->Size = size;
  }
  stream->Position = 0;
  stream->Mode = (UINT16)Flags;
  return stream;
}

FILE_ACCESS_STREAM *OpenFileStreamForRead(const CHAR8 *Path) {
  return OpenFileStream(Path, FILE_STREAM_READ);
}

UINT32 ReadFileStream(FILE_ACCESS_STREAM *Stream, VOID *Buffer, UINT32 Count) {
  if (Stream == nullptr || (Buffer == nullptr && Count != 0)) return 0;
  if (Stream->Kind == FILE_STREAM_KIND_MEMORY) {
    // Compared as a remainder, so a position plus count past 2^32 cannot pass.
    if (Stream->Position > Stream->Size || Count > Stream->Size - Stream->Position) return 0;
    if (Count != 0) memcpy(Buffer, Stream->Data + Stream->Position, Count);
    Stream->Position += Count;
    return Count;
  }
  if (Stream->Kind != FILE_STREAM_KIND_FILE) return 0;
  UINTN length = Count;
  if (ReadFileHandle(Stream->Handle, Buffer, &length) != EFI_SUCCESS) return 0;
  // The bytes that arrived, which a file that shrank since it was opened can make fewer.
  return length > Count ? Count : (UINT32)length;
}

EFI_STATUS SeekFileStream(FILE_ACCESS_STREAM *Stream, UINT32 Offset, UINT32 Origin) {
  if (Stream == nullptr) return EFI_INVALID_PARAMETER;
  if (Origin > FILE_SEEK_FROM_END) return EFI_INVALID_PARAMETER;
  if (Stream->Kind == FILE_STREAM_KIND_FILE) return SeekFileHandle(Stream->Handle, Offset, Origin);
  if (Stream->Kind != FILE_STREAM_KIND_MEMORY) return EFI_INVALID_PARAMETER;
  UINT64 target = Origin == FILE_SEEK_FROM_START   ? (UINT64)Offset
                  : Origin == FILE_SEEK_FROM_CURRENT ? (UINT64)Stream->Position + Offset
                                                     : (UINT64)Stream->Size;
  if (target > Stream->Size) return EFI_INVALID_PARAMETER;
  Stream->Position = (UINT32)target;
  return EFI_SUCCESS;
}

VOID CloseFileStream(FILE_ACCESS_STREAM *Stream) {
  if (Stream == nullptr) return;
  if (Stream->Kind == FILE_STREAM_KIND_FILE && Stream->Handle != nullptr) {
    CloseFileHandle(Stream->Handle);
  }
  FreePoolBuffer(Stream);
}
