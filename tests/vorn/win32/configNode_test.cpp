/*
 * Runs ConfigNode in both directions: parse() turns text into a tree of entries and child nodes,
 * and write() turns a tree back into text. The helpers parsed() and written() wrap these, so the
 * round-trip tests chain them and compare the outcome with what went in. Other tests edit or copy
 * a tree in memory, and the last one takes the same path through save(), fromFile() and load() in
 * a scratch folder.
 */
#include "configNode.h"

#include <gtest/gtest.h>
#include <physfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "misc/qy_streams.h"
#include "physfsScratch.h"

namespace {

// Collects what write() produces.
class StringOutputStream final : public OutputStream {
 public:
  std::string text;
  void write(const void* b, int n) override { text.append(static_cast<const char*>(b), size_t(n)); }
  int tell() override { return int(text.size()); }
  // Seeks are ignored and text only grows, so the result is right only for a writer that goes
  // straight forward.
  void seek(int) override {}
  void seekEnd(int) override {}
};

std::string written(ConfigNode& n) {
  StringOutputStream out;
  n.write(out, 0);
  return out.text;
}

// Takes the length from len(), not from a terminator, so a value such as "x\0y" is compared with
// all three of its bytes.
std::string str(const String& s) { return std::string(s.ptr(), size_t(s.len())); }

ConfigNode parsed(const std::string& text) {
  ConfigNode n(nullptr);
  n.parse(text.data(), int(text.size()));
  return n;
}

struct ParseCase {
  const char* text;
  const char* name;   // of the first entry
  std::string value;  // its decoded value
  int entries;
};

TEST(ConfigNode, ParsesEntries) {
  // The rows fix these rules: an unquoted value runs to the line's end, loses the blanks around it
  // and keeps "//"; a quoted one ends at its closing quote and the rest is dropped. A quote left
  // open stays as plain text and the next line still parses, but a backslash before the line break
  // carries the string on. A word without '=' gives no entry, nor does _CONFIG_VERSION_.
  const ParseCase cases[] = {
      {"a=1", "a", "1", 1},
      {"  a   =   hello world  \t\r\n", "a", "hello world", 1},
      {"a = x // not a comment", "a", "x // not a comment", 1},
      {"a = \"x y\" // comment", "a", "x y", 1},
      {"a = 'q\"'", "a", "q\"", 1},
      {"\"sp ace\" = v", "sp ace", "v", 1},
      {"a=\"\\r\\n\\t\\\\\\\"z\"", "a", "\r\n\t\\\"z", 1},
      {"a=\"x\\0y\"", "a", std::string("x\0y", 3), 1},
      {"a=\"unterminated\nb=2", "a", "\"unterminated", 2},
      {"a=\"ends in a quote\\\"\nb=2", "a", "\"ends in a quote\\\"", 2},  // escaped: still unterminated
      {"\ta\t=\tv\t\n", "a", "v", 1},
      {"a=", "a", "", 1},
      {"lone\na=1", "a", "1", 1},
      {"lone a=1", "a", "1", 1},
      {"// c\r\n\r\na=1\rb=2", "a", "1", 2},
      {"_CONFIG_VERSION_=7\na=1", "a", "1", 1},
      {"a={x}", "a", "{x}", 1},
      {"a=\"x\\\r\ny\"", "a", "x\r\ny", 1},
  };
  for (const ParseCase& c : cases) {
    ConfigNode n = parsed(c.text);
    ASSERT_EQ(n.entries.num, c.entries) << c.text;
    EXPECT_EQ(str(n.entries[0].name), c.name) << c.text;
    EXPECT_EQ(str(n.entries[0].value), c.value) << c.text;
  }
}

TEST(ConfigNode, ParsesNestedBlocksAndStopsAtStrayBrace) {
  std::string text = "top=1\nwin { x=2\n  inner{\ny=3\n}}\nz=4\n}\nafter=5";
  ConfigNode n(nullptr);
  // The braces of win and inner are matched, so parsing stops at the third '}', which has no block
  // to close. The returned offset points at that brace itself, and "after" is not read.
  int used = n.parse(text.data(), int(text.size()));
  EXPECT_EQ(text[size_t(used)], '}');
  ASSERT_EQ(n.entries.num, 2);
  EXPECT_STREQ(n.getStr("z", "?"), "4");
  ConfigNode* win = n.getNode("win");
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->parent, &n);
  EXPECT_EQ(win->getInt("x", 0), 2);
  ASSERT_NE(win->getNode("inner"), nullptr);
  EXPECT_EQ(win->getNode("inner")->getInt("y", 0), 3);
  EXPECT_FALSE(n.hasValue("after"));
}

TEST(ConfigNode, DeepNestingIsCutNotFatal) {
  std::string bomb(200000, '{');
  ConfigNode n(nullptr);
  // All 200000 braces are consumed although the tree stops growing 255 levels below the root.
  EXPECT_EQ(n.parse(bomb.data(), int(bomb.size())), int(bomb.size()));
  int depth = 0;
  for (ConfigNode* p = &n; p->children.num; p = p->children[0]) depth++;
  EXPECT_EQ(depth, 255);

  std::string deep;
  for (int i = 0; i < 300; i++) deep += "b{\n";
  deep += "x=1\n";
  // Blocks beyond the depth limit must still pair with their closing braces; otherwise one of
  // these would end the root early and "after" would be lost.
  for (int i = 0; i < 300; i++) deep += "}\n";
  deep += "after=2\n";
  ConfigNode m = parsed(deep);
  EXPECT_STREQ(m.getStr("after", ""), "2");
}

TEST(ConfigNode, TypedGettersAndLookups) {
  ConfigNode n = parsed("i=0x10\ni=5\nf=2.5e1\nbad=abc\noct=010\nempty=");
  // Of two entries with the same name the first wins, and the 0x prefix is honoured: 0x10 gives
  // 16, not the later 5.
  EXPECT_EQ(n.getInt("i", -1), 16);
  EXPECT_EQ(n.findEntry("i", 1), 1);
  EXPECT_EQ(n.findEntry("i", 2), -1);
  // The second argument is the index to start from; a negative one counts as 0.
  EXPECT_EQ(n.findEntry("i", -5), 0);
  EXPECT_EQ(n.getInt("oct", -1), 8);
  EXPECT_EQ(n.getInt("bad", -1), -1);
  EXPECT_EQ(n.getInt("missing", 7), 7);
  EXPECT_DOUBLE_EQ(n.getFloat("f", 0), 25.0);
  EXPECT_DOUBLE_EQ(n.getFloat("bad", 1.5), 1.5);
  // An entry that exists but is empty gives "", not the default.
  EXPECT_STREQ(n.getStr("empty", "def"), "");
  EXPECT_STREQ(n.getStr("I", "def"), "def");
}

TEST(ConfigNode, WritesQuotingOnlyWhatNeedsIt) {
  ConfigNode n(nullptr);
  n.addEntry("plain", "a\\b");
  n.addEntry("spaced", "a b");
  n.addEntry("quote's", "\"x\"\t\r\n");
  n.addEntry("empty", nullptr);
  ConfigNode& c = n.addNode("win");
  c.setInt("x", -3);
  c.addNode("");
  // A backslash alone needs no quotes, while a space or a quote mark does, in names too. Each node
  // starts with a blank line and is indented two spaces per level.
  EXPECT_EQ(written(n),
            "plain=a\\b\n"
            "spaced=\"a b\"\n"
            "\"quote's\"=\"\\\"x\\\"\\t\\r\\n\"\n"
            "empty=\n"
            "\nwin {\n  x=-3\n\n  {\n  }\n}\n");
}

TEST(ConfigNode, RoundTripsValuesAndTree) {
  const std::string values[] = {"", "a b", "a\\b", "\"q\"", "it's", std::string("n\0l", 3), "\r\n\t", "x//y", " lead",
                                "\ttabs\t", "C:\\dir name\\"};
  ConfigNode n(nullptr);
  // The begin and end pointers carry the zero byte inside "n\0l" through. All values share one
  // name, so duplicates must also come back complete and in order.
  for (const std::string& v : values) n.addEntry("k", v.data(), v.data() + v.size());
  n.addNode("").addNode("deep").setStr("s", "v w");
  n.addNode("tabs").addEntry("\tname\t", "v");
  ConfigNode back = parsed(written(n));
  ASSERT_EQ(back.entries.num, int(std::size(values)));
  for (int i = 0; i < back.entries.num; i++) EXPECT_EQ(str(back.entries[i].value), values[i]) << i;
  ASSERT_EQ(back.children.num, 2);
  EXPECT_TRUE(back.children[0]->name.empty());
  EXPECT_STREQ(back.children[0]->getNode("deep")->getStr("s", ""), "v w");
  ASSERT_EQ(back.children[1]->entries.num, 1);
  EXPECT_EQ(str(back.children[1]->entries[0].name), "\tname\t");
}

TEST(ConfigNode, DocumentedRoundTripLosses) {
  ConfigNode n(nullptr);
  n.addEntry("//c", "1");
  n.addEntry("a=b", "2");
  // Neither name is quoted on writing: "//c=1" reads back as a comment, and "a=b=2" splits at its
  // first '='.
  ConfigNode back = parsed(written(n));
  ASSERT_EQ(back.entries.num, 1);
  EXPECT_STREQ(back.entries[0].name.ptr(), "a");
  EXPECT_STREQ(back.entries[0].value.ptr(), "b=2");
}

TEST(ConfigNode, CopyIsDeepAndEditsWork) {
  ConfigNode n("root");
  n.addNode("b").setStr("k", "1");
  n.addNode("a", 0);
  // An index past the end appends, so the order becomes a, b, c.
  n.addNode("c", 7);
  ConfigNode copy(n);
  EXPECT_EQ(copy.parent, nullptr);
  EXPECT_STREQ(copy.name.ptr(), "root");
  ASSERT_EQ(copy.children.num, 3);
  EXPECT_STREQ(copy.children[0]->name.ptr(), "a");
  EXPECT_STREQ(copy.children[2]->name.ptr(), "c");
  EXPECT_EQ(copy.children[1]->parent, &copy);
  EXPECT_NE(copy.children[1], n.children[1]);
  n.getOrAddNode("b").setStr("k", "2");
  EXPECT_STREQ(copy.getNode("b")->getStr("k", ""), "1");
  // An existing node is returned in place; only an unknown name such as "d" adds one.
  EXPECT_EQ(&n.getOrAddNode("b"), n.children[1]);
  n.getOrAddNode("d");
  EXPECT_EQ(n.children.num, 4);
  n.removeNode(9);
  n.removeNode(0);
  EXPECT_EQ(n.findNode("a"), -1);
  n.clear();
  EXPECT_TRUE(n.name.empty());
  EXPECT_EQ(n.children.num, 0);
}

using ConfigFile = PhysfsScratch;

TEST_F(ConfigFile, SavesWithHeaderAndLoadsAppending) {
  ConfigNode n(nullptr);
  n.setStr("a", "x y");
  n.addNode("w").setInt("n", 1);
  ASSERT_TRUE(n.save("dev.cfg"));
  std::ifstream f(dir / "dev.cfg", std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_EQ(ss.str(), "_CONFIG_VERSION_=2\n\na=\"x y\"\n\nw {\n  n=1\n}\n");
  ConfigNode* back = ConfigNode::fromFile("dev.cfg");
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->getStr("a", ""), "x y");
  // Loading adds to what the node already holds, so the entry and the child each appear twice.
  EXPECT_TRUE(back->load("dev.cfg"));
  EXPECT_EQ(back->entries.num, 2);
  EXPECT_EQ(back->children.num, 2);
  delete back;
  EXPECT_EQ(ConfigNode::fromFile("missing.cfg"), nullptr);
}

}  // namespace
