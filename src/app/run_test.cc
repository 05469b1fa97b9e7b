// Unit tests of the run frame's small rules: the configuration file name.
#include "app/run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ConfigFileNameRule, FromTheProgramPath) {
  struct Case {
    std::string programPath;
    std::string expected;
  };
  const Case cases[] = {
      {"C:\\FIDO\\KANDU.EXE", "C:\\FIDO\\KANDU.CFG"},
      {"c:\\fido\\kandu.exe", "C:\\FIDO\\KANDU.CFG"},
      // The first "." of the whole path, not the one of ".EXE".
      {"D:\\NET.2\\KANDU.EXE", "D:\\NET.CFG"},
      {"/opt/fido.d/bin/kandu.exe", "/OPT/FIDO.CFG"},
      {"kandu.exe.bak", "KANDU.CFG"},
      {"c:\\k\x84nd\\kandu.exe", "C:\\K\x8END\\KANDU.CFG"},
      // Without ".EXE" anywhere: in the current directory.
      {"KANDU", "kandu.CFG"},
      {"/usr/local/bin/kandu", "kandu.CFG"},
      {"./kandu.ex", "kandu.CFG"},
      {"", "kandu.CFG"},
      // A long path is kept whole.
      {"/" + std::string(400, 'd') + "/kandu.exe", "/" + std::string(400, 'D') + "/KANDU.CFG"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConfigFileName(c.programPath), c.expected) << c.programPath;
}

}  // namespace
