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

}  // namespace
