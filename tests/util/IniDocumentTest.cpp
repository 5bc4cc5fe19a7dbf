/*
 * Checks the INI document as a text that can be queried and edited in place. Each test loads text
 * with SetText, reads or writes keys, and often compares the whole of Text() afterwards, so a
 * stray change to an untouched line shows up too. Comments, blank lines, unknown keys, line ends
 * and a byte order mark must all come through edits. Several tests share kSample, whose odd lines
 * each stand for one parsing rule.
 */
#include <gtest/gtest.h>

#include "util/IniDocument.h"

namespace {

// Line order and blank lines matter here: the tests below compare whole texts and search for exact
// lines, so a change to this sample has to be carried into their expectations.
const char* const kSample =
    "; written by the builder\r\n"
    "[SET]\r\n"
    "ImageInterval=5\r\n"
    "  ScrName = My Saver \r\n"
    "Hex=0x10\r\n"
    "Bad=12abc\r\n"
    "Empty=\r\n"
    "Formula=a=b\r\n"
    "NoEquals\r\n"
    "Unknown=keep me\r\n"
    "\r\n"
    "[Pictures]\r\n"
    "b.jpg=1\r\n"
    "a.jpg=0\r\n"
    "B.JPG=1\r\n"
    "c.jpg=\r\n"
    "\r\n"
    "[set]\r\n"
    "Later=7\r\n";

TEST(IniDocumentTest, ReadsSectionsAndKeysWithoutRegardToCase) {
  util::IniDocument doc;
  doc.SetText(kSample);
  EXPECT_TRUE(doc.SectionExists("set"));
  EXPECT_EQ(doc.ReadInteger("Set", "imageinterval", 3), 5);
  EXPECT_EQ(doc.ReadString("Set", "ScrName", "x"), " My Saver");  // the rest of the trimmed line
  EXPECT_EQ(doc.ReadInteger("Set", "Hex", 0), 16);
  // "12abc" is not read as 12: a value that is not wholly a number gives the default, and so does
  // an empty one.
  EXPECT_EQ(doc.ReadInteger("Set", "Bad", 9), 9);
  EXPECT_EQ(doc.ReadInteger("Set", "Empty", 9), 9);
  // Only the first "=" separates key from value; later ones belong to the value.
  EXPECT_EQ(doc.ReadString("Set", "Formula", ""), "a=b");
  EXPECT_FALSE(doc.KeyExists("Set", "NoEquals"));
  EXPECT_EQ(doc.ReadInteger("Set", "Later", 0), 7);  // a repeated section adds to the first
  EXPECT_EQ(doc.ReadString("Nowhere", "x", "def"), "def");
  // An empty value counts as not given, so the default true comes back, while the stored 0 of
  // a.jpg overrides the same default.
  EXPECT_TRUE(doc.ReadBool("Pictures", "c.jpg", true));
  EXPECT_FALSE(doc.ReadBool("Pictures", "a.jpg", true));
}

TEST(IniDocumentTest, KeysKeepFileOrderAndDuplicatesCountByTheFirst) {
  util::IniDocument doc;
  doc.SetText(kSample);
  // Keys lists b.jpg and B.JPG both, although a lookup treats them as the same key and finds the
  // first.
  EXPECT_EQ(doc.Keys("pictures"), (std::vector<std::string>{"b.jpg", "a.jpg", "B.JPG", "c.jpg"}));
  doc.SetText("[s]\nk=1\nK=2\n");
  EXPECT_EQ(doc.ReadInteger("s", "k", 0), 1);
}

TEST(IniDocumentTest, WritingChangesOnlyTheWrittenLines) {
  util::IniDocument doc;
  doc.SetText(kSample);
  doc.WriteInteger("Set", "ImageInterval", 9);
  doc.WriteString("Set", "NewKey", "v");
  doc.WriteBool("Caption", "ForceHide", true);
  std::string expected = kSample;
  expected.replace(expected.find("ImageInterval=5"), 15, "ImageInterval=9");
  // The new key goes after the last key line of the first [SET], ahead of the blank line that
  // closes it, and not into the later [set].
  expected.replace(expected.find("Unknown=keep me\r\n"), 17, "Unknown=keep me\r\nNewKey=v\r\n");
  // A section that does not exist yet is added at the end, set off by a blank line.
  expected += "\r\n[Caption]\r\nForceHide=1\r\n";
  EXPECT_EQ(doc.Text(), expected);
  EXPECT_EQ(doc.ReadInteger("Set", "ImageInterval", 0), 9);
  EXPECT_EQ(doc.ReadString("Set", "NewKey", ""), "v");
  EXPECT_TRUE(doc.ReadBool("caption", "forcehide", false));
}

TEST(IniDocumentTest, EraseSectionRemovesEveryAppearanceAndKeepsTheRest) {
  util::IniDocument doc;
  doc.SetText(kSample);
  doc.EraseSection("set");  // both [SET] and the later [set]
  // A blank line belongs to the section above it: the one before [Pictures] goes with [SET], the
  // one after c.jpg stays.
  EXPECT_EQ(doc.Text(), "; written by the builder\r\n[Pictures]\r\nb.jpg=1\r\na.jpg=0\r\nB.JPG=1\r\nc.jpg=\r\n\r\n");
  EXPECT_FALSE(doc.SectionExists("Set"));
  EXPECT_EQ(doc.Keys("Pictures").size(), 4u);
  doc.EraseSection("missing");
  doc.WriteString("Set", "A", "1");  // a new section after erasing, with the document's line ends
  EXPECT_EQ(doc.ReadString("Set", "A", ""), "1");
  EXPECT_NE(doc.Text().find("[Set]\r\nA=1\r\n"), std::string::npos);
  util::IniDocument lf;
  lf.SetText("[a]\nx=1\n[b]\ny=2\n");
  lf.EraseSection("A");
  EXPECT_EQ(lf.Text(), "[b]\ny=2\n");
}

TEST(IniDocumentTest, KeepsLineEndsAndAMissingFinalLineEnd) {
  util::IniDocument doc;
  doc.SetText("[a]\nx=1");
  doc.WriteString("a", "x", "2");
  EXPECT_EQ(doc.Text(), "[a]\nx=2");
  doc.WriteString("a", "y", "3");
  // The last line had no end, so one is added before y=3 follows. It is LF, as in the rest of the
  // document.
  EXPECT_EQ(doc.Text(), "[a]\nx=2\ny=3\n");
  util::IniDocument fresh;
  fresh.WriteString("Set", "A", "1");
  // With no text to take a line end from, CR LF is used, and no blank line precedes the first
  // section.
  EXPECT_EQ(fresh.Text(), "[Set]\r\nA=1\r\n");
}

TEST(IniDocumentTest, LargeSectionsStayExactAfterManyWrites) {
  std::string text = "[zippos]\n";
  for (int i = 0; i < 5000; ++i) text += "item" + std::to_string(i) + ".jpg_1=" + std::to_string(i * 10) + "\n";
  util::IniDocument doc;
  doc.SetText(text);
  // The lookups use capitals while the text has small letters, so finding keys without regard to
  // case is tried on a large section as well.
  for (int i = 0; i < 5000; i += 7) ASSERT_EQ(doc.ReadInteger("ZIPPOS", "ITEM" + std::to_string(i) + ".JPG_1", -1), i * 10);
  for (int i = 0; i < 300; ++i) doc.WriteInteger("zippos", "new" + std::to_string(i), i);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(doc.ReadInteger("zippos", "new" + std::to_string(i), -1), i);
  EXPECT_EQ(doc.ReadInteger("zippos", "item4999.jpg_1", -1), 49990);
  // Parsing the written text afresh shows that the 300 new lines are in the text itself: 5000 +
  // 300 = 5300 keys.
  util::IniDocument again;
  again.SetText(doc.Text());
  EXPECT_EQ(again.Keys("zippos").size(), 5300u);
  EXPECT_EQ(again.ReadInteger("zippos", "new299", -1), 299);
}

TEST(IniDocumentTest, AByteOrderMarkIsSkippedWhenReadingAndKeptWhenWriting) {
  const std::string bom = "\xEF\xBB\xBF";
  util::IniDocument doc;
  doc.SetText(bom + "[Set]\r\nImageInterval=7\r\n[Pictures]\r\na.jpg=1\r\n");
  // If the mark were taken as part of the first line, [Set] would not be recognised, and the
  // writes below would add a second one.
  EXPECT_TRUE(doc.SectionExists("Set"));
  EXPECT_EQ(doc.ReadInteger("Set", "ImageInterval", 3), 7);
  doc.WriteInteger("Set", "ImageInterval", 9);
  doc.WriteInteger("Set", "EffectSpeed2", 2);
  // One [Set] section, the mark still first.
  EXPECT_EQ(doc.Text(), bom + "[Set]\r\nImageInterval=9\r\nEffectSpeed2=2\r\n[Pictures]\r\na.jpg=1\r\n");
  doc.EraseSection("Pictures");
  EXPECT_EQ(doc.Text(), bom + "[Set]\r\nImageInterval=9\r\nEffectSpeed2=2\r\n");
  // A document holding just the mark counts as empty: the section follows it directly, with no
  // blank line between.
  doc.SetText(bom);
  doc.WriteString("Set", "A", "1");
  EXPECT_EQ(doc.Text(), bom + "[Set]\r\nA=1\r\n");
}

}  // namespace
