// The interface of our MPEG decoder library (MPEGDLL): the 19 exports the
// music player looks up by name, their argument lists, and the stream
// callbacks the library calls back. Shared by the library itself and by the
// player component (music/MPEGPlay), which loads it at run time.
//
// Every function uses the Windows API calling convention on 32-bit Windows
// (stdcall, exported without decoration); elsewhere the platform's own C
// convention. Positions and lengths are milliseconds; start and end position
// 0 mean the start and the end of the song.
#pragma once

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define MPEGDLL_CALL __stdcall
#else
#define MPEGDLL_CALL
#endif

namespace mpegdll {

// Player modes reported by GetPlayerMode.
enum PlayerModeValue : int { kModeClosed = 0, kModeStopped = 1, kModePaused = 2, kModePlaying = 3, kModeEnded = 4 };

// Error codes reported by LastError.
enum ErrorCode : int {
  kOk = 0,
  kInternal = 1,
  kWrongMode = 2,
  kInputError = 3,
  kNotSeekable = 4,
  kOutputFailure = 5,
};

// Output device codes of SetOutputDevice.
enum DeviceCode : int { kDeviceWaveMapper = 0, kDevicePcmFile = 2 };

// Stream callbacks; the first argument is the user data given to Open.
using OpenStreamFn = void(MPEGDLL_CALL*)(void* user, std::uint8_t* nonSeekable, void** context);
using CloseStreamFn = void(MPEGDLL_CALL*)(void* user, void* context);
using RestartStreamFn = void(MPEGDLL_CALL*)(void* user, void* context, std::uint8_t* result);
using ReadStreamFn = void(MPEGDLL_CALL*)(void* user, void* context, void* buffer, std::int32_t bytesToRead,
                                         std::int32_t* bytesRead, std::uint8_t* result);
using SeekStreamFn = void(MPEGDLL_CALL*)(void* user, void* context, std::int32_t distance, std::int32_t moveMethod,
                                         std::int32_t* result);
using StreamSizeFn = void(MPEGDLL_CALL*)(void* user, void* context, std::int32_t* result);

// The exports, as function pointer types.
using InitFn = std::int32_t(MPEGDLL_CALL*)();
using DeinitFn = void(MPEGDLL_CALL*)();
using OpenFn = std::int32_t(MPEGDLL_CALL*)(const char* fileName, std::int32_t streamFlag, OpenStreamFn open,
                                           CloseStreamFn close, RestartStreamFn restart, ReadStreamFn read,
                                           SeekStreamFn seek, StreamSizeFn size, void* user);
using PauseFn = void(MPEGDLL_CALL*)(std::int32_t resume);
using VoidFn = void(MPEGDLL_CALL*)();
using SetPriorityFn = void(MPEGDLL_CALL*)(std::int32_t priority);
using SetOutputDeviceFn = void(MPEGDLL_CALL*)(std::int32_t device, const char* outFile);
using PlayFn = std::int32_t(MPEGDLL_CALL*)(std::int32_t startPos, std::int32_t endPos, std::uint8_t* endFlag);
using IntFn = std::int32_t(MPEGDLL_CALL*)();
using SeekFn = std::int32_t(MPEGDLL_CALL*)(std::int32_t position);

// The export names, in the order the player keeps their addresses.
inline constexpr const char* kExportNames[19] = {
    "init",       "deinit",      "Open",        "Pause",           "Restart",
    "Stop",       "SetPriority", "SetOutputDevice", "Play",        "Close",
    "GetFrequency", "GetBitrate", "GetLayer",   "ResetPlayerMode", "Seek",
    "GetPlayerMode", "GetCurrentPos", "GetLength", "LastError",
};

}  // namespace mpegdll
