// The toolkit's file-access layer: opens and reads a file wherever it lies (a volume of a
// simple file system, a firmware volume, a raw block device, a load-file device, a region
// of memory) from one path string, and serves the font file the driver carries itself.
// It only reads. Two levels: handles (ResolveFilePath and the *FileHandle operations) and
// streams (OpenFileStream and the *FileStream operations), through which the 2D kit's
// file streams and the front end's font loader read.
//
// Path forms of ResolveFilePath (N is a decimal index into the list of its kind, in the
// order LocateHandleBuffer returns the handles; numbers after colons are hexadecimal):
//   <label>:\<path>        the volume whose label begins with <label> ('_' matches ' ')
//   fs<N>:\<path>          a file on simple-file-system volume N
//   fv<N>:<name>[:<type>]  a file of firmware volume N by GUID prefix or UI name, or the
//                          whole volume for an empty name; <type> picks a section
//   a:<address>:<length>   a region of memory
//   b<N>:<offset>:<length> bytes of block device N
//   l<N>:                  the file a load-file device hands out
// OpenFileStream takes "file://<path>" (tried on the driver's own volume, then on the
// others) or the name of the built-in file.
#pragma once

#include "uefi/uefi.h"
#include "uefi/protocol/block_io.h"
#include "uefi/protocol/firmware_volume2.h"
#include "uefi/protocol/load_file.h"
#include "uefi/protocol/simple_file_system.h"

#define FILE_HANDLE_KIND_LOAD_FILE 0u
#define FILE_HANDLE_KIND_MEMORY 1u
#define FILE_HANDLE_KIND_FIRMWARE_VOLUME 2u
#define FILE_HANDLE_KIND_FILE_SYSTEM 3u
#define FILE_HANDLE_KIND_BLOCK_DEVICE 4u

// The words that frame every handle record: the first stands just before the body, the
// second just after it ("AFMK" and "VZMD" in memory order).
#define FILE_ACCESS_LEADING_SIGNATURE 0x4B4D4641u
#define FILE_ACCESS_TRAILING_SIGNATURE 0x444D5A56u

// Seek origins of handles and streams.
#define FILE_SEEK_FROM_START 0u
#define FILE_SEEK_FROM_CURRENT 1u
#define FILE_SEEK_FROM_END 2u

// Stream open flags (only these two bits reach the file open).
#define FILE_STREAM_READ 0x1u
#define FILE_STREAM_WRITE 0x2u

// Stream kinds.
#define FILE_STREAM_KIND_MEMORY 0
#define FILE_STREAM_KIND_FILE 1

// Longest URL-derived path (bytes, terminator included) and longest widened file path
// (UCS-2 characters, terminator included); longer paths are refused.
#define FILE_ACCESS_PATH_BUFFER_BYTES 512u
#define FILE_ACCESS_WIDE_PATH_CHARS 512u

// The body of a handle record; the caller's pointer points here.
typedef struct {
  UINT32 Kind;                          // FILE_HANDLE_KIND_*
  EFI_DEVICE_PATH_PROTOCOL *DevicePath; // owned
  EFI_HANDLE DeviceHandle;
  CHAR8 *PathCopy;                      // owned: the path as given, cut at its first colon
  UINT64 Position;
  UINT64 Size;
  UINT64 Length;
  UINT8 *Data;
  EFI_FIRMWARE_VOLUME2_PROTOCOL *FirmwareVolume;
  EFI_GUID FileName;
  UINT8 SectionType;                    // 0: the whole file
  UINT8 FileType;
  UINT32 FileAttributes;
  UINT64 VolumeBase;
  UINT64 VolumeSize;
  EFI_FILE_PROTOCOL *OpenFile;
  EFI_FILE_SYSTEM_INFO *FileSystemInfo; // owned
  EFI_FILE_INFO *FileInfo;              // owned
  EFI_BLOCK_IO_MEDIA BlockMedia;
  UINT64 BlockByteOffset;
  EFI_LOAD_FILE_PROTOCOL *LoadFile;
  UINT8 DataOwned;                      // 1 once a firmware-volume read allocated Data
} FILE_ACCESS_HANDLE;

typedef struct {
  UINT8 *Data;      // memory stream: its bytes
  UINT32 Position;
  UINT16 Mode;      // the open flags as given
  UINT32 Size;
  INT32 Kind;       // FILE_STREAM_KIND_*
  FILE_ACCESS_HANDLE *Handle;  // file streams only
} FILE_ACCESS_STREAM;

// One file the driver serves from its own data.
typedef struct {
  const CHAR8 *Name;
  const UINT8 *Data;
  UINT32 Size;
} BUILT_IN_FILE;

// Rebuilds the lists of block devices, firmware volumes, load-file devices and volumes
// (with each volume's file-system information). ResolveFilePath rebuilds them first and
// frees them (ReleaseVolumeHandleLists) when it is done.
VOID RefreshVolumeHandleLists(VOID);
VOID ReleaseVolumeHandleLists(VOID);

// Opens Path (ASCII) with an EFI_FILE_PROTOCOL open mode; DefaultSectionType applies to
// firmware-volume paths that name no section. Null on any failure.
FILE_ACCESS_HANDLE *ResolveFilePath(const CHAR8 *Path, UINT64 OpenMode, UINT8 DefaultSectionType);

// Opens a file of firmware volume handle FvHandle by GUID prefix or user-interface name
// (empty: the whole volume) into Handle (kind, protocol, GUID, sizes filled in).
EFI_STATUS OpenFirmwareVolumeFile(FILE_ACCESS_HANDLE *Handle, EFI_HANDLE FvHandle,
                                  const CHAR8 *Name, UINT8 SectionType);

UINT64 GetFileHandleSize(FILE_ACCESS_HANDLE *Handle);
EFI_STATUS SeekFileHandle(FILE_ACCESS_HANDLE *Handle, UINT64 Offset, UINT32 Origin);
// Reads *Length bytes at the position; on return *Length holds the bytes read.
EFI_STATUS ReadFileHandle(FILE_ACCESS_HANDLE *Handle, VOID *Buffer, UINTN *Length);
EFI_STATUS CloseFileHandle(FILE_ACCESS_HANDLE *Handle);

FILE_ACCESS_STREAM *OpenFileStream(const CHAR8 *Path, UINT32 Flags);
FILE_ACCESS_STREAM *OpenFileStreamForRead(const CHAR8 *Path);
UINT32 ReadFileStream(FILE_ACCESS_STREAM *Stream, VOID *Buffer, UINT32 Count);
EFI_STATUS SeekFileStream(FILE_ACCESS_STREAM *Stream, UINT32 Offset, UINT32 Origin);
VOID CloseFileStream(FILE_ACCESS_STREAM *Stream);

// The table of built-in files and its length.
const BUILT_IN_FILE *GetBuiltInFiles(UINTN *Count);
// Attaches the bytes of the built-in file Name (from the driver's data section); until
// then the name opens nothing. EFI_NOT_FOUND for a name not in the table.
EFI_STATUS SetBuiltInFileData(const CHAR8 *Name, const UINT8 *Data, UINT32 Size);

// Makes the 2D kit's file streams read through this layer (SkFileSystem::Install); calling
// it again changes nothing.
VOID InstallToolkitFileSystem(VOID);
