/*
 * Runs the package reader on saver files built on the spot, sound and broken. A saver is an engine
 * image with the item bytes behind it and, in its tail, a marker that names the data file and is
 * followed by a zip archive holding it. StartAs makes such a file the program and opens it, which
 * sets IsPackaged, DirectPlay and DataFilePath. Tests that extract by the written offsets then
 * load the data file into SaverDataFile, where ExtractItem looks them up. This state is global, so
 * a test that starts a second saver calls ResetSaverState before it.
 */
#include <filesystem>

#include "package/SaverFixture.h"
#include "package/ZipArchive.h"
#include "util/Text.h"

using package::ZipArchive;

namespace {

const char* const kData = "[Set]\r\nScrName=Holiday\r\n[Pictures]\r\na.jpg=1\r\n";

class PackageTest : public SaverFixture {};

TEST_F(PackageTest, OpenPackageUnpacksTheDataFileAndItsArchive) {
  std::string saver = MakeSaver("savers/Holiday.scr", "Holiday.002", kData, {{"a.jpg", "JPEGDATA"}});
  StartAs(saver);
  EXPECT_TRUE(package::IsPackaged);
  EXPECT_FALSE(package::DirectPlay);
  EXPECT_EQ(package::DataFilePath, package::WorkDir + "Holiday.002");
  EXPECT_TRUE(util::FileExists(package::WorkDir + "Holiday.002~"));
  // The data file carries the builder's text plus the item's offsets.
  std::string data = Read(package::DataFilePath);
  EXPECT_TRUE(data.starts_with(kData)) << data;
  util::IniDocument doc;
  doc.SetText(data);
  // The engine image has the default 4096 bytes and the item follows it directly, so it starts at
  // 4096. Its 8 bytes put the end at 4104, the first byte after the item.
  EXPECT_EQ(doc.ReadInteger("zippos", "a.jpg_1", 0), 4096);
  EXPECT_EQ(doc.ReadInteger("zippos", "a.jpg_2", 0), 4096 + 8);
}

TEST_F(PackageTest, DirectPlayNeedsAPackageAndAnExeName) {
  // The extension counts in any letter case, but only together with a marker: Engine.exe has none
  // and so does not play directly.
  struct Case {
    const char* name;
    bool packaged;
    bool direct;
  } cases[] = {
      {"savers/Holiday.exe", true, true}, {"savers/Holiday.EXE", true, true}, {"savers/Holiday.eXe", true, true},
      {"savers/Holiday.scr", true, false}, {"plain/Engine.exe", false, false},
  };
  for (const Case& c : cases) {
    package::ResetSaverState();
    std::string path;
    if (c.packaged) path = MakeSaver(c.name, "Holiday.002", kData, {});
    else path = Write(c.name, std::string(200000, 'E'));
    StartAs(path);
    EXPECT_EQ(package::IsPackaged, c.packaged) << c.name;
    EXPECT_EQ(package::DirectPlay, c.direct) << c.name;
  }
}

TEST_F(PackageTest, OnlyTheTailCountsAndItsFirstMarkerWins) {
  // A marker 150001 bytes before the end is not seen.
  std::string early = "#sevrin#Early.002**" + std::string(150001 - 19, 'x');
  // The marker text has 19 characters, so 149982 fill characters put its first one exactly 150001
  // bytes before the end.
  StartAs(Write("a/Early.scr", "ENGINE" + early));
  EXPECT_FALSE(package::IsPackaged);

  // Two markers in the tail: the first one names the data file.
  std::string archive = ZipArchive::Create({{"First.002", "[Set]\r\nScrName=First\r\n"}});
  std::string tail = "#sevrin#First.002**" + archive + "#sevrin#Second.002**junk";
  package::ResetSaverState();
  StartAs(Write("a/Twice.scr", "ENGINE" + tail));
  EXPECT_TRUE(package::IsPackaged);
  EXPECT_EQ(util::ExtractFileName(package::DataFilePath), "First.002");
  EXPECT_NE(Read(package::DataFilePath).find("ScrName=First"), std::string::npos);
}

TEST_F(PackageTest, AnUnreadableTailLeavesThePackageWithoutADataFile) {
  struct Case {
    const char* what;
    // A std::string because the last case has a NUL inside. Its literal is passed with its length,
    // 8 for the marker, 7 for the name and 2 for the separator; otherwise the text would end at
    // the NUL.
    std::string tail;
  } cases[] = {
      {"no separator", "#sevrin#Holiday.002"},
      {"name climbing out", "#sevrin#../../evil.002**" + ZipArchive::Create({{"evil.002", "x"}})},
      {"absolute name", "#sevrin#/tmp/evil.002**" + ZipArchive::Create({{"evil.002", "x"}})},
      {"drive letter", "#sevrin#C:evil.002**" + ZipArchive::Create({{"evil.002", "x"}})},
      {"empty name", "#sevrin#**" + ZipArchive::Create({{"evil.002", "x"}})},
      {"NUL in name", std::string("#sevrin#a\0b.002**", 17) + ZipArchive::Create({{"a", "x"}})},
  };
  for (const Case& c : cases) {
    package::ResetSaverState();
    StartAs(Write("bad/Saver.scr", "ENGINE" + c.tail));
    // The marker alone makes the file packaged. An unusable rest shows only in the empty
    // DataFilePath, so IsPackaged does not promise a data file.
    EXPECT_TRUE(package::IsPackaged) << c.what;
    EXPECT_EQ(package::DataFilePath, "") << c.what;
    EXPECT_FALSE(util::FileExists(At("evil.002"))) << c.what;
    EXPECT_FALSE(util::FileExists(At("temp/evil.002"))) << c.what;
  }
}

TEST_F(PackageTest, ADamagedDataArchiveLeavesNoDataFileNotEvenAnOldOne) {
  std::string saver = MakeSaver("s/Holiday.scr", "Holiday.002", kData, {});
  StartAs(saver);
  ASSERT_TRUE(util::FileExists(package::DataFilePath));
  std::string bytes = Read(saver);
  // XOR with a nonzero mask changes the byte whatever it held. Both places lie in front of the
  // 22-byte end record, which stays intact.
  bytes[bytes.size() - 30] ^= 0x55;  // inside the archive's directory
  bytes[bytes.size() - 60] ^= 0x55;
  util::WriteFileBytes(saver, bytes);
  package::ResetSaverState();
  StartAs(saver);
  EXPECT_TRUE(package::IsPackaged);
  EXPECT_FALSE(util::FileExists(package::DataFilePath));
}

TEST_F(PackageTest, ARefusedWorkingFolderMeansUnpackaged) {
  std::string saver = MakeSaver("s/Holiday.exe", "Holiday.002", kData, {});
  // StartAs cannot be used, because WorkDir has to be emptied between its second and third step.
  // An .exe with a marker would otherwise set both flags.
  Paths().SetProgramPath(saver);
  package::PrepareWorkingFolders();
  package::WorkDir.clear();  // what a failed ownership check leaves
  package::OpenPackage();
  EXPECT_FALSE(package::IsPackaged);
  EXPECT_FALSE(package::DirectPlay);
}

TEST_F(PackageTest, ExtractItemCopiesRawItemsAndUnpacksZippedOnes) {
  std::string zipped = "<html>template</html>";
  std::string saver = MakeSaver("s/Holiday.scr", "Holiday.002", kData,
                                {{"a.jpg", "RAW-BYTES"}, {"rss_list.htm", zipped, false}, {"x=y.jpg", "EQ", true}});
  StartAs(saver);
  package::SaverDataFile().LoadFromFile(package::DataFilePath);
  const std::string& w = package::WorkDir;
  package::ExtractItem("a.jpg", w + "a.jpg", "");
  EXPECT_EQ(Read(w + "a.jpg"), "RAW-BYTES");
  EXPECT_FALSE(util::FileExists(w + "a.jpg~"));  // written under that name, then renamed
  package::ExtractItem("rss_list.htm", w + "rss_list.htm", "");
  EXPECT_EQ(Read(w + "rss_list.htm"), zipped);
  // A zipped item leaves two files, the unpacked one and its archive under the "~" name. For a raw
  // item that name is only a step on the way.
  EXPECT_NE(Read(w + "rss_list.htm~").substr(0, 2), "<h");  // the archive
  // Extracting again replaces both files.
  util::WriteFileBytes(w + "a.jpg", "old");
  package::ExtractItem("a.jpg", w + "a.jpg", "");
  EXPECT_EQ(Read(w + "a.jpg"), "RAW-BYTES");
  package::ExtractItem("x**y.jpg", w + "x=y.jpg", "");
  // "=" ends the key in an INI line, so the item is listed and asked for with "**" in its place,
  // while the destination keeps the real name.
  EXPECT_EQ(Read(w + "x=y.jpg"), "EQ");
}

TEST_F(PackageTest, BadOffsetsMakeTheItemMissing) {
  std::string saver = MakeSaver("s/Holiday.scr", "Holiday.002", kData, {{"a.jpg", "RAW"}});
  StartAs(saver);
  auto size = std::filesystem::file_size(saver);
  // A usable pair needs start below end and end no greater than the file size. For the 3 bytes
  // stored in this saver it would be 4096 and 4099.
  struct Case {
    const char* what;
    std::string start, end;
  } cases[] = {
      {"missing start", "", "4100"},
      {"zero end", "4096", "0"},
      {"end before start", "4099", "4096"},
      {"end equal to start", "4096", "4096"},
      {"negative start", "-5", "4096"},
      {"end beyond the file", "4096", std::to_string(size + 1)},
      {"huge end", "4096", "2147483647"},
      {"not a number", "abc", "4099"},
  };
  for (const Case& c : cases) {
    util::IniDocument& data = package::SaverDataFile();
    // This text takes the place of a loaded data file. _1 is the start, _2 the end, and 1 under
    // notzip asks for a raw copy, so only the offsets can stop it.
    data.SetText("[zippos]\r\nb.jpg_1=" + c.start + "\r\nb.jpg_2=" + c.end + "\r\n[notzip]\r\nb.jpg=1\r\n");
    std::string path = package::WorkDir + "b.jpg";
    EXPECT_NO_THROW(package::ExtractItem("b.jpg", path, "")) << c.what;
    EXPECT_FALSE(util::FileExists(path)) << c.what;
    EXPECT_TRUE(package::ExtractPackagedItem(path, "b.jpg") == false) << c.what;
  }
}

TEST_F(PackageTest, ZippedItemsNeverWriteOutsideTheirFolder) {
  // An item archive whose entries carry hostile names: only plain names
  // land, each directly in the unzip folder.
  std::string archive = ZipArchive::Create({{"../../escape.txt", "1"},
                                            {"/abs/olute.txt", "2"},
                                            {"C:\\win\\drive.txt", "3"},
                                            {"sub/dir/nested.txt", "4"},
                                            {"..", "5"},
                                            {"folder/", ""},
                                            {std::string("nul\0.txt", 8), "6"}});
  std::string saver = MakeSaver("s/Holiday.scr", "Holiday.002", kData, {{"pack.zip", archive, true}});
  StartAs(saver);
  package::SaverDataFile().LoadFromFile(package::DataFilePath);
  package::SaverDataFile().WriteString("notzip", "pack.zip", "0");  // read the raw bytes as an item archive
  std::string target = package::WorkDir + "tmp/";
  package::ExtractItem("pack.zip", package::WorkDir + "pack.zip", target);
  // What lands is the part after the last slash or backslash: "sub/dir/nested.txt" gives
  // nested.txt, without its folders.
  EXPECT_EQ(Read(target + "escape.txt"), "1");
  EXPECT_EQ(Read(target + "olute.txt"), "2");
  EXPECT_EQ(Read(target + "drive.txt"), "3");
  EXPECT_EQ(Read(target + "nested.txt"), "4");
  std::vector<std::string> everywhere;
  for (auto& e : std::filesystem::recursive_directory_iterator(Root()))
    if (e.is_regular_file()) everywhere.push_back(e.path().string());
  for (const std::string& f : everywhere) {
    if (f.find(util::NativePath("/src/")) != std::string::npos || f.find(util::NativePath("/s/")) != std::string::npos) continue;
    EXPECT_EQ(f.rfind(package::WorkDir, 0), 0u) << f;
  }
  // Destination names are checked too: a raw copy to "<WorkDir>.." must not
  // write the folder's parent.
  package::SaverDataFile().WriteString("notzip", "pack.zip", "1");
  // Added to WorkDir, these name its parent or the folder itself. They must be passed over without
  // an exception, and temp must still hold folders only.
  for (const char* bad : {"..", "", "."}) EXPECT_NO_THROW(package::ExtractItem("pack.zip", package::WorkDir + bad, ""));
  for (auto& e : std::filesystem::directory_iterator(At("temp"))) EXPECT_TRUE(e.is_directory()) << e.path();
}

TEST_F(PackageTest, AZipBombItemIsMissingWithoutAGiantAllocation) {
  // 8 MB of zeros deflate to about 8 KB; the declared size is then made
  // absurd for that.
  std::string zeros(8 << 20, '\0');
  std::string archive = ZipArchive::Create({{"bomb.jpg", zeros}});
  size_t central = archive.find(std::string("PK\x01\x02", 4));
  // Offset 24 of a directory record is the unpacked size. Four bytes of 0x7F declare 2139062143
  // bytes, some 260000 times the packed data, while deflate cannot get much beyond 1000 to one.
  for (int i = 0; i < 4; ++i) archive[central + 24 + size_t(i)] = char(0x7F);  // declared ~2 GB
  std::string saver = MakeSaver("s/Holiday.scr", "Holiday.002", kData, {{"bomb.jpg", archive, true}});
  StartAs(saver);
  package::SaverDataFile().LoadFromFile(package::DataFilePath);
  package::SaverDataFile().WriteString("notzip", "bomb.jpg", "0");
  std::string path = package::WorkDir + "bomb.jpg";
  EXPECT_FALSE(package::ExtractPackagedItem(path, "bomb.jpg"));
  EXPECT_FALSE(util::FileExists(package::WorkDir + "bomb.jpg"));
}

TEST_F(PackageTest, EntriesSharingTheirDataCannotMultiplyTheOutput) {
  // Many directory records pointing at one 8 MB-of-zeros entry: each alone
  // is plausible, together they would expand far beyond any real archive.
  std::string one = ZipArchive::Create({{"z0", std::string(8 << 20, '\0')}});
  size_t central = one.find(std::string("PK\x01\x02", 4));
  std::string record = one.substr(central, one.size() - 22 - central);
  std::string directory;
  const int copies = 200;
  for (int i = 0; i < copies; ++i) {
    std::string r = record;
    // Each copy needs its own name, or the files would overwrite each other and hide the total. i
    // = 0 gives AA, 27 gives BB, 199 gives HR.
    r[r.size() - 1] = char('A' + i % 26);
    r[r.size() - 2] = char('A' + i / 26);
    directory += r;
  }
  std::string end = one.substr(one.size() - 22);
  // Only the low byte of both entry counts is set, which is enough up to 255. The directory grows
  // to 200 * 48 = 9600 bytes, written at 12; its start, at 16, stays the same.
  end[10] = end[8] = char(copies);
  for (int i = 0; i < 4; ++i) end[12 + i] = char((directory.size() >> (8 * i)) & 0xFF);
  std::string archive = one.substr(0, central) + directory + end;
  std::string file = Write("bomb.zip", archive);
  std::string out = At("out/");
  EXPECT_THROW(package::UnzipFile(file, out), package::ZipError);
  std::uintmax_t total = 0;
  for (auto& e : std::filesystem::directory_iterator(out)) total += e.file_size();
  // Without a limit the 200 entries would give about 1.6 GB. Files may be written before the
  // exception comes, so what is left on disk is measured, with 1 MB of slack.
  EXPECT_LE(total, archive.size() * package::kMaxDeflateRatio + (1u << 20));
}

// A raw item goes in chunks under a temporary name: a stop request between
// two chunks leaves neither a partial file nor one under the item's name,
// and memory never holds more than a chunk (the item here is 2.5 chunks).
TEST_F(PackageTest, AStoppedOrFailedExtractionLeavesNothing) {
  std::string big(std::size_t(package::kExtractChunkSize * 5 / 2), 'B');
  std::string saver = MakeSaver("s/Holiday.scr", "Holiday.002", kData, {{"big.jpg", big, true}});
  StartAs(saver);
  package::SaverDataFile().LoadFromFile(package::DataFilePath);
  const std::string dest = package::WorkDir + "big.jpg";
  int asked = 0;
  package::ExtractionStopRequested = [&] { return ++asked == 2; };  // stop before the second chunk
  EXPECT_THROW(package::ExtractItem("big.jpg", dest, ""), std::exception);
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(util::FileExists(dest));
  EXPECT_FALSE(util::FileExists(dest + "~"));
  // Through the item resolution the stopped item counts as missing.
  std::string path = "big.jpg";
  // Without this the count would go on from 2 and never equal 2 again, and the extraction would
  // run to its end.
  asked = 0;
  EXPECT_FALSE(package::ExtractPackagedItem(path, "big.jpg"));
  // A write that fails (here: the file cannot be created) leaves nothing.
  package::ExtractionStopRequested = nullptr;
  // ExtractItem does not create the destination's folder. Unlike bad offsets, which it passes over
  // quietly, a failed write or a stop ends in an exception.
  EXPECT_THROW(package::ExtractItem("big.jpg", package::WorkDir + "missing-folder/big.jpg", ""), std::exception);
  EXPECT_FALSE(util::FileExists(package::WorkDir + "missing-folder/big.jpg~"));
  // Unstopped, the whole item arrives, and no temporary file stays.
  path = "big.jpg";
  EXPECT_TRUE(package::ExtractPackagedItem(path, "big.jpg"));
  EXPECT_EQ(Read(dest), big);
  EXPECT_FALSE(util::FileExists(dest + "~"));
}

}  // namespace
