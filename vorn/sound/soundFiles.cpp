// Banks are read from the virtual file system through these callbacks.
#include <physfs.h>

#include "sound.h"

// The name argument is ignored: the path comes from the user data load_bank filled in.
FMOD_RESULT sound_file_open(const char*, unsigned int* filesize, void** handle, void* userdata) {
  PHYSFS_File* f = PHYSFS_openRead(static_cast<const char*>(userdata));
  if (!f) return FMOD_ERR_FILE_NOTFOUND;
  *handle = f;
  *filesize = unsigned(PHYSFS_fileLength(f));
  return FMOD_OK;
}

FMOD_RESULT sound_file_close(void* handle, void*) {
  PHYSFS_close(static_cast<PHYSFS_File*>(handle));
  return FMOD_OK;
}

FMOD_RESULT sound_file_read(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void*) {
  PHYSFS_sint64 n = PHYSFS_readBytes(static_cast<PHYSFS_File*>(handle), buffer, sizebytes);
  // Tested before the cast, since a negative count turned unsigned would look huge.
  if (n < 0) {
    *bytesread = 0;
    return FMOD_ERR_FILE_BAD;
  }
  *bytesread = unsigned(n);
  // With 1000 bytes left and 4096 asked for, this reports 1000 together with the end-of-file code.
  return n < PHYSFS_sint64(sizebytes) ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT sound_file_seek(void* handle, unsigned int pos, void*) {
  // PHYSFS_seek returns nonzero on success.
  return PHYSFS_seek(static_cast<PHYSFS_File*>(handle), pos) ? FMOD_OK : FMOD_ERR_FILE_BAD;
}
