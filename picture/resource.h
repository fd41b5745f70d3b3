// Access to the blocks stored behind the program code in its own file, or
// in separate files when the offset passed is below 2.
#pragma once
#include <cstdint>
#include <string>

#include "platform/dos_file.h"

// The bytes in front of a block are read into this buffer and dropped, one
// buffer-full at a time, so any offset fits.
constexpr uint16_t SkipBufferSize = 16384;
extern uint8_t SkipBuffer[SkipBufferSize];

// Opens the picture's file: Name as it stands for an offset of 1 or less,
// else Name + ".exe" with Offset bytes passed over. The status is 0, the
// open's error code (offset <= 1), 103 (open failed, offset >= 2) or 100
// (the file holds fewer than Offset bytes).
int16_t OpenResource(pc::DosFile& File, const std::string& Name, int32_t Offset);
// Closes the file; the status queried after the close.
int16_t CloseResource(pc::DosFile& File);

// The opening step of the scroll text loader: Name + ".dat" for an offset
// of 1 or less, else Name + ".exe" with Offset bytes passed over. No status
// is queried: a failed open or skip shows only in what is read afterwards.
void OpenScrollText(pc::DosFile& File, const std::string& Name, int32_t Offset);
