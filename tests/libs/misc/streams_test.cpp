/*
 * Exercises reading and writing through PhysFS files, stdio files, memory and a buffer over a
 * file. A test typically writes a small file, reads it back through one or more streams and
 * compares values, positions and bytes left. Expected failures go through input_error and
 * output_error, which turn an exception into a message and position that can be compared. Where
 * two kinds of stream must behave alike, the same steps run on both through the base class.
 * Writers sit in inner scopes or temporaries so that they are destroyed before the file is
 * examined.
 */
#include "misc/qy_streams.h"

#include <gtest/gtest.h>
#include <physfs.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "misc/qy_bufferedStream.h"
#include "misc/qy_memStreams.h"
#include "physfsScratch.h"

namespace {

class Streams : public PhysfsScratch {
 protected:
  // The length comes from the string object, so zero bytes inside it are written too. A failed
  // ASSERT returns from this helper only; the calling test goes on.
  void writeBytes(const char* name, const std::string& bytes) {
    ASSERT_TRUE(write_whole_file(name, bytes.data(), int(bytes.size())));
  }
};

// Runs f and returns what it threw as a (message, position) pair. If f returns normally the pair
// is ("no exception", 0), which equals none of the expected pairs, so a missing throw fails the
// comparison. Exceptions of other types pass through.
template <class F>
std::pair<std::string, int> input_error(F f) {
  try {
    f();
  } catch (const InputStream::Exception& e) {
    return {e.message, e.position};
  }
  return {"no exception", 0};
}

// The same conversion for calls on an output stream.
template <class F>
std::pair<std::string, int> output_error(F f) {
  try {
    f();
  } catch (const OutputStream::Exception& e) {
    return {e.message, e.position};
  }
  return {"no exception", 0};
}

using Err = std::pair<std::string, int>;

TEST_F(Streams, InputErrorsCarryMessageAndPosition) {
  writeBytes("six", "abcdef");
  char buf[16];
  PhysFSFileInputStream closed("missing");
  EXPECT_EQ(closed.file, nullptr);
  // Reading what is there from an unopened file gives 0 bytes, while read, tell and seek throw.
  // Their position is -1, as there is none to report.
  EXPECT_EQ(closed.readSome(buf, 4), 0);
  EXPECT_EQ(input_error([&] { closed.read(buf, 1); }), Err("file not opened", -1));
  EXPECT_EQ(input_error([&] { closed.tell(); }), Err("file not opened", -1));
  EXPECT_EQ(input_error([&] { closed.seek(0); }), Err("file not opened", -1));
  PhysFSFileInputStream in("six");
  EXPECT_EQ(in.read(buf, 0), 0);
  // A negative size is reported with position -1 even though the file is open.
  EXPECT_EQ(input_error([&] { in.read(buf, -1); }), Err("negative size in read()", -1));
  EXPECT_EQ(in.read(buf, 4), 4);
  // Only two of the four bytes asked for remain. The error carries 6, where the bytes ran out, not
  // 4, where the read began.
  EXPECT_EQ(input_error([&] { in.read(buf, 4); }), Err("error reading file", 6));
  EXPECT_EQ(input_error([&] { in.seek(-1); }).first, "file seek error");
  // Two back from the end of 6 bytes is 4; three back from there is 1.
  in.seekEnd(-2);
  EXPECT_EQ(in.tell(), 4);
  in.seekRel(-3);
  EXPECT_EQ(in.tell(), 1);
  EXPECT_EQ(in.length(), 6);
}

// Bytes left from any position of a file, past its end too, and after the file
// grew while open; a closed file has no position.
TEST_F(Streams, AFileCountsItsBytesLeftFromAnyPosition) {
  writeBytes("six", "abcdef");
  PhysFSFileInputStream in("six");
  // Seeking past the end is allowed and makes the count negative: 6 - 9 = -3.
  const std::pair<int, int> cases[] = {{0, 6}, {1, 5}, {5, 1}, {6, 0}, {9, -3}};
  for (auto [position, left] : cases) {
    in.seek(position);
    EXPECT_EQ(in.bytesLeft(), left) << position;
    // Counting the bytes left must not move the read position.
    EXPECT_EQ(in.tell(), position) << position;
  }
  in.seek(2);
  {
    // Opened for appending, this makes the file 8 bytes long. The reader at position 2 must then
    // count 6; a length remembered from opening would give 4.
    PhysFSFileOutputStream grow("six", true);
    grow.write("gh", 2);
  }
  EXPECT_EQ(in.bytesLeft(), 6);
  PhysFSFileInputStream closed("missing");
  EXPECT_EQ(input_error([&] { closed.bytesLeft(); }), Err("file not opened", -1));
}

// A file made in the write folder takes the mode the user's umask gives, as
// any program's file does, whichever way it is written; a file that exists
// keeps its mode.
TEST_F(Streams, NewFilesTakeTheModeOfTheUsersUmask) {
  using Write = std::function<void(const char*)>;
  // The stream temporaries are destroyed at the end of their statement, so each file is finished
  // before its mode is read.
  const std::pair<const char*, Write> ways[] = {
      {"whole", [](const char* name) { ASSERT_TRUE(write_whole_file(name, "ab", 2)); }},
      {"stream", [](const char* name) { PhysFSFileOutputStream(name, false).write("ab", 2); }},
      {"append", [](const char* name) { PhysFSFileOutputStream(name, true).write("ab", 2); }},
  };
  // Each pair is a umask and the mode it leaves of 0666: 0666 without the bits of 027 is 0640.
  const std::pair<mode_t, mode_t> masks[] = {{022, 0644}, {027, 0640}, {077, 0600}, {002, 0664}, {0, 0666}};
  // The umask belongs to the whole process and can be read only by setting it, so the old value is
  // kept here and put back at the end.
  mode_t saved = umask(022);
  for (auto& [way, write] : ways)
    for (auto [mask, mode] : masks) {
      umask(mask);
      // Way and mask together make a name not used before, so the first write creates the file.
      std::string name = std::string(way) + std::to_string(mask);
      write(name.c_str());
      EXPECT_EQ(std::filesystem::status(dir / name).permissions(), std::filesystem::perms(mode)) << name;
      // With a umask of 022 a newly created file would get 0644, so finding 0600 after the second
      // write shows that the existing mode was kept.
      std::filesystem::permissions(dir / name, std::filesystem::perms(0600));
      umask(022);
      write(name.c_str());
      EXPECT_EQ(std::filesystem::status(dir / name).permissions(), std::filesystem::perms(0600)) << name << " again";
    }
  umask(saved);
}

// A memory stream reads small values in place, yet as a file does: the same
// values, positions and bytes left, and a value or string past the end fails
// where the bytes end.
TEST_F(Streams, MemoryStreamsReadValuesAsFilesDo) {
  const std::string bytes = "\x01\x02\x03\x04\x05\x06";
  writeBytes("six", bytes);
  PhysFSFileInputStream file("six");
  MemInputStream mem(bytes.data(), int(bytes.size()));
  for (InputStream* in : {static_cast<InputStream*>(&file), static_cast<InputStream*>(&mem)}) {
    SCOPED_TRACE(in == &file ? "file" : "memory");
    uint32_t u = 0;
    in->get(u);
    // The first byte is the lowest: 01 02 03 04 reads as 0x04030201.
    EXPECT_EQ(u, 0x04030201u);
    EXPECT_EQ(in->tell(), 4);
    EXPECT_EQ(in->bytesLeft(), 2);
    EXPECT_EQ(input_error([&] { in->get(u); }), Err("error reading file", 6));
    // The failed read left the position at 6, so the last two bytes need a seek back to 4.
    in->seek(4);
    uint16_t h = 0;
    in->get(h);
    EXPECT_EQ(h, 0x0605);
    EXPECT_EQ(in->bytesLeft(), 0);
    // From 6 back to 1, where the byte is 2; four bytes remain after it.
    in->seekRel(-5);
    uint8_t b = 0;
    in->get(b);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(in->bytesLeft(), 4);
    String s;
    // The four remaining bytes, 03 04 05 06, are taken as the string's length, 0x06050403, far
    // more than the file holds.
    EXPECT_EQ(input_error([&] { in->get(s); }), Err("error reading file", 6));
  }
}

// A buffered file gives what the file itself gives, step for step: values,
// positions, bytes left, and errors with their positions, across reads that
// fit the buffer, cross its end or bypass it, and seeks inside and outside it.
TEST_F(Streams, ABufferedFileReadsAsTheFileDoes) {
  std::string bytes(200000, 0);
  // i * 131 alone repeats every 256 bytes and could hide a read from the wrong block; the second
  // term changes the pattern every 512 bytes.
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = char(i * 131 + (i >> 9));
  writeBytes("big", bytes);
  using Step = std::function<std::string(InputStream&)>;
  auto read = [](int n) {
    return Step([n](InputStream& in) {
      // A negative n must reach read() itself, so the buffer is made empty instead of converting n
      // to a huge size.
      std::string got(size_t(n > 0 ? n : 0), 0);
      in.read(got.data(), n);
      // A hash keeps a failure message short where the data may be 200000 bytes.
      return std::to_string(std::hash<std::string>()(got));
    });
  };
  auto seek = [](int to) { return Step([to](InputStream& in) { return in.seek(to), std::string(); }); };
  // Each step starts where the one before left the stream: after the first four, 4 + 100 + 65000 +
  // 70000 = 135104. Some must fail: reading 65536 from 199990 finds 10 bytes, and reading 199901
  // from 100 asks for one too many.
  const Step steps[] = {
      [](InputStream& in) {
        uint32_t u = 0;
        in.get(u);
        return std::to_string(u);
      },
      read(100), read(65000), read(70000), seek(100000), read(300), seek(65000), read(300), seek(10), read(8),
      [](InputStream& in) { return in.seekRel(-4), std::string(); },
      [](InputStream& in) {
        char some[50];
        int got = in.readSome(some, 50);
        return std::string(some, size_t(got));
      },
      read(0), read(-1), seek(-1), seek(200001), read(1),
      [](InputStream& in) { return in.seekEnd(-3), std::string(); },
      read(4), seek(199990), read(65536), seek(100), read(199901), seek(0), read(200000),
  };
  // The file is opened twice because the buffered stream moves its source's position, which would
  // disturb the plain reader.
  PhysFSFileInputStream plain("big"), source("big");
  BufferedInputStream buffered(source);
  for (size_t i = 0; i < std::size(steps); i++) {
    // Sums a step up as text: its result or its error, then the position and bytes left. These are
    // asked after a failed step too, so the state an error leaves behind is compared as well.
    auto outcome = [&](InputStream& in) {
      std::string result;
      try {
        result = steps[i](in);
      } catch (const InputStream::Exception& e) {
        result = std::string("error ") + e.message + " at " + std::to_string(e.position);
      }
      return result + " tell " + std::to_string(in.tell()) + " left " + std::to_string(in.bytesLeft());
    };
    EXPECT_EQ(outcome(buffered), outcome(plain)) << "step " << i;
  }
}

// Bytes are taken in place only from memory and only when all of them are
// there; a refusal consumes nothing.
TEST_F(Streams, BytesAreTakenInPlaceOnlyFromMemory) {
  const std::string bytes = "\x01\x02\x03";
  writeBytes("three", bytes);
  PhysFSFileInputStream file("three");
  EXPECT_EQ(file.take(1), nullptr);
  EXPECT_EQ(file.tell(), 0);
  MemInputStream mem(bytes.data(), int(bytes.size()));
  const uint8_t* start = reinterpret_cast<const uint8_t*>(bytes.data());
  // The pointer leads into the caller's own bytes, so they must outlive its use.
  EXPECT_EQ(mem.take(2), start);
  EXPECT_EQ(mem.tell(), 2);
  // One byte is left: two are too many, and a negative count is refused as well.
  for (int n : {2, -1}) {
    EXPECT_EQ(mem.take(n), nullptr) << n;
    EXPECT_EQ(mem.tell(), 2) << n;
  }
  EXPECT_EQ(mem.take(1), start + 2);
  EXPECT_EQ(mem.bytesLeft(), 0);
  // Taking nothing at the end succeeds with the end address, so null still means a refusal.
  EXPECT_EQ(mem.take(0), start + 3);
}

TEST_F(Streams, OnlyMemoryShowsItsUnreadBytesAndShowingConsumesNothing) {
  const std::string bytes = "\x01\x02\x03";
  writeBytes("three", bytes);
  PhysFSFileInputStream file("three");
  // Starts at -1 so that the 0 below shows the call sets the count even when it returns null.
  int n = -1;
  EXPECT_EQ(file.unreadWindow(n), nullptr);
  EXPECT_EQ(n, 0);
  MemInputStream mem(bytes.data(), int(bytes.size()));
  const uint8_t* start = reinterpret_cast<const uint8_t*>(bytes.data());
  uint8_t first = 0;
  mem.get(first);
  EXPECT_EQ(mem.unreadWindow(n), start + 1);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(mem.tell(), 1);
  // The next read still gets the second byte, so looking at the window did not use it up.
  mem.get(first);
  EXPECT_EQ(first, 2);
}

TEST_F(Streams, StdFileStreamsShareTheMessages) {
  std::string path = (dir / "std.bin").string();
  {
    // The scope closes the file, so that what stdio has buffered is written out before the file is
    // read.
    StdFileOutputStream out(path.c_str(), "wb");
    out.put(uint32_t(0x11223344));
    EXPECT_EQ(out.tell(), 4);
    EXPECT_EQ(output_error([&] { out.write("x", -1); }), Err("negative size in write()", -1));
  }
  StdFileInputStream in(path.c_str(), "rb");
  uint32_t v = 0;
  in.get(v);
  EXPECT_EQ(v, 0x11223344u);
  EXPECT_EQ(input_error([&] { in.get(v); }), Err("error reading file", 4));
  StdFileOutputStream none;
  EXPECT_EQ(output_error([&] { none.write("x", 1); }), Err("file not opened", -1));
  StdFileInputStream missing((dir / "nope").c_str(), "rb");
  EXPECT_EQ(input_error([&] { missing.seekEnd(0); }), Err("file not opened", -1));
}

// Every operation but readSome on a stream whose file did not open, on all four kinds.
TEST_F(Streams, EveryOperationOfAClosedStreamSaysSo) {
  char buf[4] = {};
  PhysFSFileInputStream pin("missing");
  PhysFSFileOutputStream pout;
  StdFileInputStream sin((dir / "missing").c_str(), "rb");
  StdFileOutputStream sout;
  InputStream* ins[] = {&pin, &sin};
  OutputStream* outs[] = {&pout, &sout};
  for (InputStream* in : ins) {
    EXPECT_EQ(in->readSome(buf, 4), 0);
    EXPECT_EQ(input_error([&] { in->read(buf, 1); }), Err("file not opened", -1));
    EXPECT_EQ(input_error([&] { in->tell(); }), Err("file not opened", -1));
    EXPECT_EQ(input_error([&] { in->seek(0); }), Err("file not opened", -1));
    EXPECT_EQ(input_error([&] { in->seekRel(1); }), Err("file not opened", -1));
    EXPECT_EQ(input_error([&] { in->seekEnd(0); }), Err("file not opened", -1));
  }
  for (OutputStream* out : outs) {
    EXPECT_EQ(output_error([&] { out->write(buf, 1); }), Err("file not opened", -1));
    EXPECT_EQ(output_error([&] { out->tell(); }), Err("file not opened", -1));
    EXPECT_EQ(output_error([&] { out->seek(0); }), Err("file not opened", -1));
    EXPECT_EQ(output_error([&] { out->seekEnd(0); }), Err("file not opened", -1));
  }
}

TEST_F(Streams, FailedWritesAndSeeksCarryThePosition) {
  std::string path = (dir / "ro.bin").string();
  writeBytes("ro.bin", "abc");
  // A file opened for reading refuses every write at once.
  StdFileOutputStream ro(path.c_str(), "rb");
  // Moves off 0 so that the position in the error is shown to be the real one.
  ro.seek(2);
  EXPECT_EQ(output_error([&] { ro.write("x", 1); }), Err("error writing file", 2));
  StdFileInputStream in(path.c_str(), "rb");
  in.seek(1);
  // A refused seek leaves the position at 1, which the next error reports again.
  EXPECT_EQ(input_error([&] { in.seek(-5); }), Err("file seek error", 1));
  EXPECT_EQ(input_error([&] { in.seekRel(-5); }), Err("file seek error", 1));
  PhysFSFileInputStream pin("ro.bin");
  pin.seek(2);
  EXPECT_EQ(input_error([&] { pin.seek(-1); }), Err("file seek error", 2));
}

TEST_F(Streams, ShortStrings) {
  // 255 is the largest length that fits the single length byte.
  std::string s255(255, 'x'), s256(256, 'y');
  {
    PhysFSFileOutputStream out("short", false);
    out.writeShortString(s255.c_str());
    // With a text, length -1 means to measure it; with a null text, as below, -1 is an error. The
    // strings take 1 + 255 and 1 + 2 bytes.
    out.writeShortString("hi", -1);
    EXPECT_EQ(out.tell(), 256 + 3);
    // Refused before anything is written: the position stays 259, and so does the file's length.
    EXPECT_EQ(output_error([&] { out.writeShortString(s256.c_str()); }), Err("string is longer than 255", 259));
    EXPECT_EQ(output_error([&] { out.writeShortString(nullptr, -1); }), Err("negative string length", 259));
  }
  PhysFSFileInputStream in("short");
  EXPECT_EQ(in.length(), 259);
  // Room for 255 characters and the terminator.
  char buf[256];
  EXPECT_EQ(std::string(in.getShortString(buf)), s255);
  EXPECT_EQ(in.getShortStringLen(buf), 2);
  EXPECT_STREQ(buf, "hi");
}

// A file and a memory stream (which hands a string's bytes over in place)
// read strings alike, bad lengths included.
TEST_F(Streams, StringsRoundTripAndBadLengthsThrow) {
  {
    PhysFSFileOutputStream out("strings", false);
    // A string is stored as a four-byte length and its characters without a terminator: 4 bytes
    // for the empty one, 9 for "hello". The two bare numbers after them are bad lengths, the first
    // negative as an int, the second more than the 4 bytes that follow.
    out.put(String());
    out.put(String("hello"));
    out.put(uint32_t(0x80000000u));
    out.put(uint32_t(1000));
    out.write("tail", 4);
  }
  DynArray<char> bytes;
  ASSERT_TRUE(read_whole_file("strings", bytes));
  PhysFSFileInputStream file("strings");
  EXPECT_EQ(file.length(), 4 + 9 + 8 + 4);
  MemInputStream mem(bytes.data, bytes.size());
  for (InputStream* in : {static_cast<InputStream*>(&file), static_cast<InputStream*>(&mem)}) {
    SCOPED_TRACE(in == &file ? "file" : "memory");
    // Old contents show that reading replaces them, with an empty string too.
    String a("old"), b("old");
    in->get(a);
    in->get(b);
    EXPECT_TRUE(a.empty());
    EXPECT_STREQ(b, "hello");
    EXPECT_EQ(in->tell(), 13);
    // The bad length itself is consumed, moving from 13 to 17, so the next get meets the 1000.
    EXPECT_EQ(input_error([&] { in->get(b); }), Err("negative size in read()", -1));
    EXPECT_TRUE(b.empty());
    // A length beyond the file fails where a read would stop: at its end.
    EXPECT_EQ(input_error([&] { in->get(b); }), Err("error reading file", 25));
  }
}

TEST_F(Streams, GetsReadsLines) {
  // The length is given because the text has a zero byte inside, where a plain literal would end.
  writeBytes("lines", std::string("one\ntwo\0three", 13));
  PHYSFS_File* f = PHYSFS_openRead("lines");
  char buf[16];
  // One byte has room for the terminator only: null is returned and nothing consumed, as the next
  // call still gets the first line.
  EXPECT_EQ(physfs_gets(buf, 1, f), nullptr);
  EXPECT_STREQ(physfs_gets(buf, 16, f), "one\n");
  // A zero byte ends a line like a newline but is not kept; the next call starts after it.
  EXPECT_STREQ(physfs_gets(buf, 16, f), "two");
  // A buffer of 3 takes two characters, and the rest of the line comes with the next call.
  EXPECT_STREQ(physfs_gets(buf, 3, f), "th");
  EXPECT_STREQ(physfs_gets(buf, 16, f), "ree");
  EXPECT_EQ(physfs_gets(buf, 16, f), nullptr);
  PHYSFS_close(f);
}

TEST(StreamException, LongMessagesAreCut) {
  std::string longText(600, 'm');
  InputStream::Exception e(longText.c_str(), 7);
  EXPECT_EQ(strlen(e.message), 511u);
  EXPECT_EQ(e.position, 7);
}

}  // namespace
