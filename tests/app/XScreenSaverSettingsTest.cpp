#include <gtest/gtest.h>

#include "platform/linux/LinuxProcess.h"

namespace {

// Selecting the saver in XScreenSaver's settings keeps the user's list and
// every other setting, and quotes the path for the shell it is run by.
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
  const std::string entry = "  \"Holiday\"  '/home/u/Holiday.scr' --root";
  const std::string older = "  \"Holiday\"  '/home/u/Holiday.scr' /s";
  const std::string middle = "programs:\t\t\\\n\t\tmaze -root\t\\n\\\n" + entry + " \\n\\\n\t\txflame -root\t\\n\n";
  const std::string last = "programs:\t\t\\\n\t\tmaze -root\t\\n\\\n\t\txflame -root\t\\n\\\n" + older + " \\n\n";
  const std::string expected = "mode:\t\tone\nselected:\t0\nprograms:\t\t\\\n" + entry +
                               " \\n\\\n\t\tmaze -root\t\\n\\\n\t\txflame -root\t\\n\n";
  EXPECT_EQ(platform::linuxos::AddToXScreenSaverSettings(middle, "Holiday", path), expected);
  EXPECT_EQ(platform::linuxos::AddToXScreenSaverSettings(last, "Holiday", path), expected);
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
}

}  // namespace
