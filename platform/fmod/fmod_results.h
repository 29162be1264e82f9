// The result codes of the sound layer, with their numeric values and a short
// message each. One row per code: X(name, value, message).
#pragma once

// Keeps the result codes in one macro table that a user expands by passing its own macro as X, so
// a name, its number and its text stay together in one row. The enum below is such an expansion,
// taking the first two columns. The numbers run from 0 to 81 without gap or repeat, and FMOD_OK is
// the only 0, so any nonzero code in the table is an error or a special condition. Every row but
// the last must end in a backslash with nothing after it, and a // comment inside the table would
// swallow the rows that follow, because lines are joined before comments are removed.
#define FMOD_RESULT_LIST(X)                                                         \
  X(FMOD_OK, 0, "No error.")                                                        \
  X(FMOD_ERR_BADCOMMAND, 1, "The call is not allowed on this kind of object.")      \
  X(FMOD_ERR_CHANNEL_ALLOC, 2, "No channel could be allocated.")                    \
  X(FMOD_ERR_CHANNEL_STOLEN, 3, "The channel was reused for another sound.")        \
  X(FMOD_ERR_DMA, 4, "DMA failure.")                                                \
  X(FMOD_ERR_DSP_CONNECTION, 5, "DSP connection error.")                            \
  X(FMOD_ERR_DSP_DONTPROCESS, 6, "DSP asks not to be processed.")                   \
  X(FMOD_ERR_DSP_FORMAT, 7, "DSP format error.")                                    \
  X(FMOD_ERR_DSP_INUSE, 8, "DSP is already in use.")                                \
  X(FMOD_ERR_DSP_NOTFOUND, 9, "DSP unit not found.")                                \
  X(FMOD_ERR_DSP_RESERVED, 10, "DSP is reserved by the system.")                    \
  X(FMOD_ERR_DSP_SILENCE, 11, "DSP would produce silence.")                         \
  X(FMOD_ERR_DSP_TYPE, 12, "Wrong DSP type.")                                       \
  X(FMOD_ERR_FILE_BAD, 13, "Error reading the file.")                               \
  X(FMOD_ERR_FILE_COULDNOTSEEK, 14, "The file could not be seeked.")                \
  X(FMOD_ERR_FILE_DISKEJECTED, 15, "The medium was removed while reading.")         \
  X(FMOD_ERR_FILE_EOF, 16, "Unexpected end of file.")                               \
  X(FMOD_ERR_FILE_ENDOFDATA, 17, "End of the current chunk of data.")               \
  X(FMOD_ERR_FILE_NOTFOUND, 18, "File not found.")                                  \
  X(FMOD_ERR_FORMAT, 19, "Unsupported or damaged file format.")                     \
  X(FMOD_ERR_HEADER_MISMATCH, 20, "Header and library versions differ.")            \
  X(FMOD_ERR_HTTP, 21, "HTTP error.")                                               \
  X(FMOD_ERR_HTTP_ACCESS, 22, "HTTP access denied.")                                \
  X(FMOD_ERR_HTTP_PROXY_AUTH, 23, "HTTP proxy authentication required.")            \
  X(FMOD_ERR_HTTP_SERVER_ERROR, 24, "HTTP server error.")                           \
  X(FMOD_ERR_HTTP_TIMEOUT, 25, "HTTP request timed out.")                           \
  X(FMOD_ERR_INITIALIZATION, 26, "Not initialised correctly.")                      \
  X(FMOD_ERR_INITIALIZED, 27, "Already initialised.")                               \
  X(FMOD_ERR_INTERNAL, 28, "Internal error.")                                       \
  X(FMOD_ERR_INVALID_FLOAT, 29, "Invalid floating-point value.")                    \
  X(FMOD_ERR_INVALID_HANDLE, 30, "Invalid handle.")                                 \
  X(FMOD_ERR_INVALID_PARAM, 31, "Invalid parameter.")                               \
  X(FMOD_ERR_INVALID_POSITION, 32, "Invalid position.")                             \
  X(FMOD_ERR_INVALID_SPEAKER, 33, "Invalid speaker.")                               \
  X(FMOD_ERR_INVALID_SYNCPOINT, 34, "Invalid sync point.")                          \
  X(FMOD_ERR_INVALID_THREAD, 35, "Called from the wrong thread.")                   \
  X(FMOD_ERR_INVALID_VECTOR, 36, "Invalid vector.")                                 \
  X(FMOD_ERR_MAXAUDIBLE, 37, "Too many audible instances.")                         \
  X(FMOD_ERR_MEMORY, 38, "Not enough memory.")                                      \
  X(FMOD_ERR_MEMORY_CANTPOINT, 39, "Memory cannot be pointed to.")                  \
  X(FMOD_ERR_NEEDS3D, 40, "Needs a 3D sound.")                                      \
  X(FMOD_ERR_NEEDSHARDWARE, 41, "Needs hardware support.")                          \
  X(FMOD_ERR_NET_CONNECT, 42, "Network connection failed.")                         \
  X(FMOD_ERR_NET_SOCKET_ERROR, 43, "Network socket error.")                         \
  X(FMOD_ERR_NET_URL, 44, "Bad network address.")                                   \
  X(FMOD_ERR_NET_WOULD_BLOCK, 45, "Network operation would block.")                 \
  X(FMOD_ERR_NOTREADY, 46, "Not ready.")                                            \
  X(FMOD_ERR_OUTPUT_ALLOCATED, 47, "Output device is in use.")                      \
  X(FMOD_ERR_OUTPUT_CREATEBUFFER, 48, "Output buffer could not be created.")         \
  X(FMOD_ERR_OUTPUT_DRIVERCALL, 49, "Output driver call failed.")                   \
  X(FMOD_ERR_OUTPUT_FORMAT, 50, "Output format not supported.")                     \
  X(FMOD_ERR_OUTPUT_INIT, 51, "Output could not start.")                            \
  X(FMOD_ERR_OUTPUT_NODRIVERS, 52, "No sound output device.")                       \
  X(FMOD_ERR_PLUGIN, 53, "Plug-in error.")                                          \
  X(FMOD_ERR_PLUGIN_MISSING, 54, "Plug-in missing.")                                \
  X(FMOD_ERR_PLUGIN_RESOURCE, 55, "Plug-in resource missing.")                      \
  X(FMOD_ERR_PLUGIN_VERSION, 56, "Plug-in version mismatch.")                       \
  X(FMOD_ERR_RECORD, 57, "Recording error.")                                        \
  X(FMOD_ERR_REVERB_CHANNELGROUP, 58, "Reverb channel group error.")                \
  X(FMOD_ERR_REVERB_INSTANCE, 59, "Reverb instance error.")                         \
  X(FMOD_ERR_SUBSOUNDS, 60, "Sub-sound error.")                                     \
  X(FMOD_ERR_SUBSOUND_ALLOCATED, 61, "Sub-sound already in use.")                   \
  X(FMOD_ERR_SUBSOUND_CANTMOVE, 62, "Sub-sound cannot be moved.")                   \
  X(FMOD_ERR_TAGNOTFOUND, 63, "Tag not found.")                                     \
  X(FMOD_ERR_TOOMANYCHANNELS, 64, "Too many channels.")                             \
  X(FMOD_ERR_TRUNCATED, 65, "Result truncated.")                                    \
  X(FMOD_ERR_UNIMPLEMENTED, 66, "Not implemented.")                                 \
  X(FMOD_ERR_UNINITIALIZED, 67, "Not initialised.")                                 \
  X(FMOD_ERR_UNSUPPORTED, 68, "Not supported.")                                     \
  X(FMOD_ERR_VERSION, 69, "Version not supported.")                                 \
  X(FMOD_ERR_EVENT_ALREADY_LOADED, 70, "Bank already loaded.")                      \
  X(FMOD_ERR_EVENT_LIVEUPDATE_BUSY, 71, "Live update busy.")                        \
  X(FMOD_ERR_EVENT_LIVEUPDATE_MISMATCH, 72, "Live update mismatch.")                \
  X(FMOD_ERR_EVENT_LIVEUPDATE_TIMEOUT, 73, "Live update timed out.")                \
  X(FMOD_ERR_EVENT_NOTFOUND, 74, "Event or bus not found.")                         \
  X(FMOD_ERR_STUDIO_UNINITIALIZED, 75, "Sound system not initialised.")             \
  X(FMOD_ERR_STUDIO_NOT_LOADED, 76, "Not loaded yet.")                              \
  X(FMOD_ERR_INVALID_STRING, 77, "Invalid string.")                                 \
  X(FMOD_ERR_ALREADY_LOCKED, 78, "Already locked.")                                 \
  X(FMOD_ERR_NOT_LOCKED, 79, "Not locked.")                                         \
  X(FMOD_ERR_RECORD_DISCONNECTED, 80, "Recording device disconnected.")             \
  X(FMOD_ERR_TOOMANYSAMPLES, 81, "Too many samples.")

// Turns a row into an enumerator and drops the message: the row of FMOD_ERR_FORMAT becomes
// FMOD_ERR_FORMAT = 19, with its comma. That comma has to come from here, since the table puts no
// separator between its rows; the one left after the last enumerator is allowed in C++11 and
// later. The helper is undefined straight after its single use, so its name does not reach the
// files that include this header, while FMOD_RESULT_LIST stays defined for further expansions.
#define FMOD_RESULT_ENUM(name, value, message) name = value,
// Each value comes from its row and not from its position, so a row can be inserted or moved
// without renumbering the others. Two rows with one number would still compile here, but a switch
// with a case for every row would then fail on the duplicate label. The enum is unscoped: its
// names land in the global scope, and its values convert to int by themselves, so a result can go
// straight to fmod_error_string. That function takes an int and can therefore also be handed a
// number without a row, such as 82 or -1.
enum FMOD_RESULT { FMOD_RESULT_LIST(FMOD_RESULT_ENUM) };
#undef FMOD_RESULT_ENUM

// The message of a result code; "Unknown error." outside the table.
const char* fmod_error_string(int result);
