#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/linux/LinuxProcess.h"

namespace {

// The program of a hack as XScreenSaver finds it to tell whether the hack is
// installed: the command after the quoted name, up to the first blank, is a
// file it can run (a word without "/" is looked up on the PATH).
bool XScreenSaverFindsTheProgram(const std::string& settings) {
  const std::size_t at = settings.find("programs:");
  if (at == std::string::npos) return false;
  const std::size_t open = settings.find('"', at), close = settings.find('"', open + 1);
  if (close == std::string::npos) return false;
  std::size_t begin = settings.find_first_not_of(" \t", close + 1);
  std::size_t end = settings.find_first_of(" \t\n", begin);
  const std::string program = settings.substr(begin, end - begin);
  struct stat st {};
  return program.find('/') != std::string::npos && stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(program.c_str(), X_OK) == 0;
}

// Selecting the saver in XScreenSaver's settings keeps the user's list and
// every other setting; a path the shell does not take as it stands, with no
// link made for it, is quoted for the shell it is run by.
TEST(XScreenSaverSettingsTest, TheSaverBecomesTheFirstSelectedProgram) {
  const std::string entry = "  \"Holiday\"  '/home/u/My Savers/It'\\''s.scr' --root";
  struct Case {
    std::string before, after;
  };
  const Case cases[] = {
      {"", "mode:\t\tone\nselected:\t0\nprograms:\t\t\\\n" + entry + " \\n\n"},
      {"timeout:\t0:10:00\nmode:\t\trandom\nselected:\t12\nprograms:\t\t\t\t\\\n\t\tmaze -root\t\\n\\\n"
       "- GL:\tsuperquadrics -root\t\\n\n\npointerHysteresis:\t10\n",
       "timeout:\t0:10:00\nmode:\t\tone\nselected:\t0\nprograms:\t\t\\\n" + entry +
           " \\n\\\n\t\tmaze -root\t\\n\\\n- GL:\tsuperquadrics -root\t\\n\n\npointerHysteresis:\t10\n"},
      {"programs: maze -root\nlock: False\n",
       "mode:\t\tone\nselected:\t0\nprograms:\t\t\\\n" + entry + " \\n\\\n  maze -root\nlock: False\n"},
      {"programs:\nlock: False\n", "mode:\t\tone\nselected:\t0\nprograms:\t\t\\\n" + entry + " \\n\nlock: False\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    EXPECT_EQ(platform::linuxos::AddToXScreenSaverSettings(c.before, "Holiday", "/home/u/My Savers/It's.scr"), c.after);
  }
}

TEST(XScreenSaverSettingsTest, InstallingAgainListsTheSaverOnce) {
  const std::string path = "/home/u/Holiday.scr";
  const std::string once = platform::linuxos::AddToXScreenSaverSettings("", "Holiday", path);
  EXPECT_EQ(platform::linuxos::AddToXScreenSaverSettings(once, "Holiday", path), once);

  // Listed before other programs, and last: moved to the front either way.
  // An entry of an install before the hack protocol ("/s") is replaced too.
  const std::string entry = "  \"Holiday\"  /home/u/Holiday.scr --root";
  const std::string quoted = "  \"Holiday\"  '/home/u/Holiday.scr' --root";
  const std::string older = "  \"Holiday\"  '/home/u/Holiday.scr' /s";
  const std::string middle = "programs:\t\t\\\n\t\tmaze -root\t\\n\\\n" + quoted + " \\n\\\n\t\txflame -root\t\\n\n";
  const std::string last = "programs:\t\t\\\n\t\tmaze -root\t\\n\\\n\t\txflame -root\t\\n\\\n" + older + " \\n\n";
  const std::string expected = "mode:\t\tone\nselected:\t0\nprograms:\t\t\\\n" + entry +
                               " \\n\\\n\t\tmaze -root\t\\n\\\n\t\txflame -root\t\\n\n";
  EXPECT_EQ(platform::linuxos::AddToXScreenSaverSettings(middle, "Holiday", path), expected);
  EXPECT_EQ(platform::linuxos::AddToXScreenSaverSettings(last, "Holiday", path), expected);
  // Another saver whose path ends in this one's stays.
  const std::string other = "programs:\t\t\\\n  \"Other\"  /srv/home/u/Holiday.scr --root \\n\n";
  EXPECT_NE(platform::linuxos::AddToXScreenSaverSettings(other, "Holiday", path).find("/srv/home/u/Holiday.scr"),
            std::string::npos);
}

// The entry names a file XScreenSaver finds, for a plain path and, through a
// link under the user's folder, for one with blanks and quotes.
TEST(XScreenSaverSettingsTest, XScreenSaverFindsTheSaverItListsAsInstalled) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("xss-entry-" + std::to_string(getpid()));
  fs::remove_all(root);
  const fs::path links = root / "home/.local/share/imagesaver/hacks";
  fs::create_directories(root / "My Savers");
  fs::create_directories(links);
  struct Case {
    std::string path;
    bool linked;
  } cases[] = {{(root / "Holiday.scr").string(), false}, {(root / "My Savers/It's $HOME.scr").string(), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::ofstream(c.path) << "#!/bin/sh\n";
    fs::permissions(c.path, fs::perms::owner_all);
    EXPECT_EQ(platform::linuxos::IsPlainCommandWord(c.path), !c.linked);
    std::string link;
    if (c.linked) {
      link = platform::linuxos::HackLinkPath(links.string(), c.path);
      ASSERT_FALSE(link.empty());
      EXPECT_TRUE(platform::linuxos::IsPlainCommandWord(link));
      ASSERT_EQ(symlink(c.path.c_str(), link.c_str()), 0);
    }
    const std::string settings = platform::linuxos::AddToXScreenSaverSettings("", "Holiday", c.path, link);
    EXPECT_TRUE(XScreenSaverFindsTheProgram(settings)) << settings;
    // Without the link the quoted path is what XScreenSaver cannot find.
    if (c.linked) {
      EXPECT_FALSE(XScreenSaverFindsTheProgram(platform::linuxos::AddToXScreenSaverSettings("", "H", c.path)));
    }
  }
  // Two savers of one name in two folders get links of their own; a link
  // folder the shell would change gets none.
  EXPECT_NE(platform::linuxos::HackLinkPath(links.string(), "/a b/X.scr"),
            platform::linuxos::HackLinkPath(links.string(), "/a c/X.scr"));
  EXPECT_EQ(platform::linuxos::HackLinkPath("/home/my home/.local/share/imagesaver/hacks", "/a b/X.scr"), "");
  fs::remove_all(root);
}

// Uninstalling takes the saver out of the list again and leaves the rest:
// installing and uninstalling gives back the user's file; when the saver
// was the selected one XScreenSaver blanks instead of choosing another.
TEST(XScreenSaverSettingsTest, UninstallingTakesTheSaverOutAndKeepsTheRest) {
  const std::string path = "/home/u/My Savers/It's.scr";
  const std::string entry = "  \"Holiday\"  '/home/u/My Savers/It'\\''s.scr' --root";
  struct Case {
    std::string name, before, after;
  };
  const Case cases[] = {
      {"first and selected: the mode blanks",
       "mode:\t\tone\nselected:\t0\nprograms:\t\t\\\n" + entry + " \\n\\\n\t\tmaze -root\t\\n\\\n\t\txflame -root\t\\n\n",
       "mode:\t\tblank\nselected:\t0\nprograms:\t\t\\\n\t\tmaze -root\t\\n\\\n\t\txflame -root\t\\n\n"},
      {"in the middle, another selected after it",
       "mode:\t\tone\nselected:\t2\nprograms:\t\t\\\n\t\tmaze -root\t\\n\\\n" + entry + " \\n\\\n\t\txflame -root\t\\n\n",
       "mode:\t\tone\nselected:\t1\nprograms:\t\t\\\n\t\tmaze -root\t\\n\\\n\t\txflame -root\t\\n\n"},
      {"last, another selected before it",
       "mode:\t\trandom\nselected:\t0\nprograms:\t\t\\\n\t\tmaze -root\t\\n\\\n" + entry + " \\n\nlock: False\n",
       "mode:\t\trandom\nselected:\t0\nprograms:\t\t\\\n\t\tmaze -root\t\\n\nlock: False\n"},
      {"the only entry", "mode:\t\tone\nselected:\t0\nprograms:\t\t\\\n" + entry + " \\n\n",
       "mode:\t\tblank\nselected:\t0\nprograms:\n"},
      {"not listed", "mode:\t\tone\nselected:\t0\nprograms:\t\t\\\n\t\tmaze -root\t\\n\n",
       "mode:\t\tone\nselected:\t0\nprograms:\t\t\\\n\t\tmaze -root\t\\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::linuxos::RemoveFromXScreenSaverSettings(c.before, path), c.after);
  }
  const std::string user = "timeout:\t0:10:00\nmode:\t\tone\nselected:\t1\nprograms:\t\t\\\n\t\tmaze -root\t\\n\\\n"
                           "\t\txflame -root\t\\n\n";
  const std::string installed = platform::linuxos::AddToXScreenSaverSettings(user, "Holiday", path);
  EXPECT_NE(installed.find("It'\\''s.scr' --root"), std::string::npos);
  const std::string removed = platform::linuxos::RemoveFromXScreenSaverSettings(installed, path);
  EXPECT_EQ(removed.find("It'\\''s.scr"), std::string::npos) << removed;
  EXPECT_NE(removed.find("maze -root"), std::string::npos);
  EXPECT_NE(removed.find("xflame -root"), std::string::npos);
  // The forms installs write today: the path as it stands, and the link
  // that stands for a path with blanks.
  const std::pair<std::string, std::string> programs[] = {
      {"/home/u/Holiday.scr", ""}, {path, "/home/u/.local/share/imagesaver/hacks/0badf00d-It_s.scr"}};
  for (const auto& [program, link] : programs) {
    SCOPED_TRACE(program);
    const std::string listed = platform::linuxos::AddToXScreenSaverSettings(user, "Holiday", program, link);
    ASSERT_NE(listed.find("\"Holiday\""), std::string::npos);
    const std::string taken = platform::linuxos::RemoveFromXScreenSaverSettings(listed, program, link);
    EXPECT_EQ(taken.find("\"Holiday\""), std::string::npos) << taken;
    EXPECT_NE(taken.find("xflame -root"), std::string::npos);
  }
}

}  // namespace
