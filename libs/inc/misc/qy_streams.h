// Binary streams. Every binary file is read and written through these two
// interfaces; failures throw the stream's Exception with a message and the file
// position (-1 when there is none), and the code that started the file catches
// it. Values are their in-memory bytes: little-endian, IEEE floats.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"

typedef struct PHYSFS_File PHYSFS_File;

struct StreamIOException {
  char message[512];  // always terminated; longer messages are cut to 511 characters
  int position;
  StreamIOException(const char* msg, int pos);
};

class InputStream {
 public:
  struct Exception : StreamIOException {
    using StreamIOException::StreamIOException;
  };

  virtual int readSome(void* buffer, int n) = 0;  // never throws; 0 when not open
  virtual int read(void* buffer, int n) = 0;      // exactly n bytes or throws
  virtual int tell() = 0;
  virtual void seek(int position) = 0;
  virtual void seekRel(int delta) = 0;
  virtual void seekEnd(int delta) = 0;

  template <class T>
    requires std::is_trivially_copyable_v<T>
  void get(T& v) {
    if (sizeof(T) <= size_t(windowEnd - windowPos)) {
      memcpy(&v, windowPos, sizeof(T));
      windowPos += sizeof(T);
    } else {
      read(&v, int(sizeof(T)));
    }
  }
  void get(String& s);
  // The next n bytes, consumed, when the stream holds them in memory; null
  // otherwise, with nothing consumed, and the caller reads them as usual.
  const uint8_t* take(int n) {
    if (size_t(n) > size_t(windowEnd - windowPos)) return nullptr;
    const uint8_t* p = windowPos;
    windowPos += n;
    return p;
  }
  // The unread bytes the stream's window holds (none without one), for a
  // reader that looks ahead; nothing is consumed, and a later read may refill
  // the window with other bytes.
  const uint8_t* unreadWindow(int& n) const {
    n = int(windowEnd - windowPos);
    return windowPos;
  }
  // Reads a length byte and that many characters; buffer must hold 256 bytes.
  char* getShortString(char* buffer);
  int getShortStringLen(char* buffer);
  // Bytes between the position and the end, for bounding counts read from files.
  virtual int bytesLeft();

 protected:
  ~InputStream() = default;
  // A stream held wholly in memory shows its unread bytes here, so that a
  // record's many small values are read without a call each; empty otherwise.
  const uint8_t* windowPos = nullptr;
  const uint8_t* windowEnd = nullptr;
};

class OutputStream {
 public:
  struct Exception : StreamIOException {
    using StreamIOException::StreamIOException;
  };

  virtual void write(const void* buffer, int n) = 0;
  virtual int tell() = 0;
  virtual void seek(int position) = 0;
  virtual void seekEnd(int delta) = 0;

  template <class T>
    requires std::is_trivially_copyable_v<T>
  void put(const T& v) {
    write(&v, int(sizeof(T)));
  }
  void put(const String& s);
  // len < 0 means strlen(text); at most 255 characters.
  void writeShortString(const char* text, int len = -1);

 protected:
  ~OutputStream() = default;
};

class PhysFSFileInputStream final : public InputStream {
 public:
  PHYSFS_File* file = nullptr;

  PhysFSFileInputStream() = default;
  explicit PhysFSFileInputStream(const char* path) { open(path); }
  explicit PhysFSFileInputStream(PHYSFS_File* f) : file(f) {}
  ~PhysFSFileInputStream() { close(); }
  PhysFSFileInputStream(const PhysFSFileInputStream&) = delete;
  PhysFSFileInputStream& operator=(const PhysFSFileInputStream&) = delete;

  bool open(const char* path);
  void close();
  int64_t length();

  int readSome(void* buffer, int n) override;
  int read(void* buffer, int n) override;
  int tell() override;
  void seek(int position) override;
  void seekRel(int delta) override { seek(tell() + delta); }
  void seekEnd(int delta) override;
  int bytesLeft() override;
};

class PhysFSFileOutputStream final : public OutputStream {
 public:
  PHYSFS_File* file = nullptr;

  PhysFSFileOutputStream() = default;
  PhysFSFileOutputStream(const char* path, bool append) { open(path, append); }
  ~PhysFSFileOutputStream() { close(); }
  PhysFSFileOutputStream(const PhysFSFileOutputStream&) = delete;
  PhysFSFileOutputStream& operator=(const PhysFSFileOutputStream&) = delete;

  bool open(const char* path, bool append);
  void close();
  int64_t length();

  void write(const void* buffer, int n) override;
  int tell() override;
  void seek(int position) override;
  void seekEnd(int delta) override;
};

class StdFileInputStream final : public InputStream {
 public:
  FILE* file = nullptr;

  StdFileInputStream() = default;
  StdFileInputStream(const char* path, const char* mode) { open(path, mode); }
  ~StdFileInputStream() { close(); }
  StdFileInputStream(const StdFileInputStream&) = delete;
  StdFileInputStream& operator=(const StdFileInputStream&) = delete;

  bool open(const char* path, const char* mode);
  void close();

  int readSome(void* buffer, int n) override;
  int read(void* buffer, int n) override;
  int tell() override;
  void seek(int position) override;
  void seekRel(int delta) override;
  void seekEnd(int delta) override;
};

class StdFileOutputStream final : public OutputStream {
 public:
  FILE* file = nullptr;

  StdFileOutputStream() = default;
  StdFileOutputStream(const char* path, const char* mode) { open(path, mode); }
  explicit StdFileOutputStream(FILE* f) : file(f) {}
  ~StdFileOutputStream() { close(); }
  StdFileOutputStream(const StdFileOutputStream&) = delete;
  StdFileOutputStream& operator=(const StdFileOutputStream&) = delete;

  bool open(const char* path, const char* mode);
  void close();

  void write(const void* buffer, int n) override;
  int tell() override;
  void seek(int position) override;
  void seekEnd(int delta) override;
};

// One line of a virtual file, '\n' kept; null when not a single byte was read.
char* physfs_gets(char* buffer, int size, PHYSFS_File* file);

// Whole virtual files; false when the file does not open or a transfer is short.
bool read_whole_file(const char* path, DynArray<char>& out);
bool write_whole_file(const char* path, const void* data, int size);
