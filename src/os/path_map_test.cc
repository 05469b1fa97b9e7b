// Unit tests of the path mapping: held paths found on the host without regard
// to case, and what the lookup holds for the run.
#include "os/path_map.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "os/streams.h"
#include "support/harness.h"
#include "util/text.h"

namespace {

using namespace testing_support;

TEST(HostPathMapping, BackslashesDriveAndCase) {
  TempDir tmp;
  MakeDir(tmp / "fido/bad");
  WriteFile(tmp / "fido/bad/Neu.Txt", "");
  EXPECT_EQ(HostPath(Held(tmp / "fido/bad/Neu.Txt")), tmp / "fido/bad/Neu.Txt");
  EXPECT_EQ(HostPath(Held(tmp / "fido/bad") + "\\"), tmp / "fido/bad/");
  // Without a drive, and with forward slashes left alone.
  EXPECT_EQ(HostPath(UpperCopy(tmp / "FIDO\\BAD")), tmp / "fido/bad");
  EXPECT_EQ(HostPath("C:\\KANDU-NO-SUCH-DIR"), "/KANDU-NO-SUCH-DIR");
  EXPECT_EQ(HostPath("C:\\"), "/");
  // A drive without a backslash is relative to the current directory.
  EXPECT_EQ(HostPath("C:KANDU-NO-SUCH.TXT"), "KANDU-NO-SUCH.TXT");
}

// The working directory held as a directory (BADVERZEICHNIS .) is found as
// the working directory; a path that is empty stays none.
TEST(HostPathMapping, WorkingDirectoryHeldAsADirectory) {
  for (const char* held : {".\\", "./\\", "C:.\\"}) {
    SCOPED_TRACE(held);
    EXPECT_EQ(HostPath(held), ".");
    FileState state;
    ASSERT_TRUE(GetFileState(held, &state));
    EXPECT_TRUE(state.isDirectory);
  }
  EXPECT_EQ(HostPath(".\\lastread.eml"), "lastread.eml");
  FileState state;
  EXPECT_FALSE(GetFileState("", &state));
}

TEST(HostPathMapping, MissingComponentsKeepTheirCase) {
  TempDir tmp;
  MakeDir(tmp / "sub");
  EXPECT_EQ(HostPath(Held(tmp / "sub") + "\\New.Log"), tmp / "sub/New.Log");
  EXPECT_EQ(HostPath(Held(tmp / "sub") + "\\NewDir\\Inner\\x.msg"), tmp / "sub/NewDir/Inner/x.msg");
}

TEST(HostPathMapping, UmlautsMatchWithoutRegardToCase) {
  TempDir tmp;
  MakeDir(tmp / "\x84rger");
  WriteFile(tmp /
                "\x84rger/gr\x81\xE1"
                "e.txt",
            "");
  EXPECT_EQ(HostPath(Held(tmp / "\x8ERGER/GR\x9A\xE1"
                                "E.TXT")),
            tmp /
                "\x84rger/gr\x81\xE1"
                "e.txt");
}

TEST(HostPathMapping, ExactNameFirstThenFirstInByteOrder) {
  TempDir tmp;
  // Created in reverse order so that the directory's own order does not decide.
  MakeDir(tmp / "sUb");
  MakeDir(tmp / "Sub");
  WriteFile(tmp / "sUb/f", "");
  WriteFile(tmp / "Sub/f", "");
  EXPECT_EQ(HostPath(tmp / "SUB/f"), tmp / "Sub/f");
  EXPECT_EQ(HostPath(tmp / "sUb/f"), tmp / "sUb/f");
  WriteFile(tmp / "Sub/nAME", "");
  WriteFile(tmp / "Sub/Name", "");
  EXPECT_EQ(HostPath(tmp / "Sub/NAME"), tmp / "Sub/Name");
}

TEST(HostPathMapping, ACaselessMatchHoldsWhileItsEntryIsThere) {
  TempDir tmp;
  MakeDir(tmp / "dir");
  WriteFile(tmp / "dir/Name.txt", "");
  EXPECT_EQ(HostPath(tmp / "DIR/NAME.TXT"), tmp / "dir/Name.txt");
  // Names equal but for case beside the ones found do not change the answer.
  MakeDir(tmp / "DIR");
  WriteFile(tmp / "dir/NAME.TXT", "");
  EXPECT_EQ(HostPath(tmp / "DIR/NAME.TXT"), tmp / "dir/Name.txt");
  // Once an entry found is gone, the path is looked up anew.
  ASSERT_EQ(rename((tmp / "dir/Name.txt").c_str(), (tmp / "dir/other").c_str()), 0);
  EXPECT_EQ(HostPath(tmp / "DIR/NAME.TXT"), tmp / "dir/NAME.TXT");
  // A file opened through a lookup whose directory is gone finds the new one.
  WriteFile(tmp / "DIR/x", "x");
  ASSERT_EQ(rename((tmp / "dir").c_str(), (tmp / "gone").c_str()), 0);
  EXPECT_EQ(FileExists(tmp / "DIR/x"), 1);
  EXPECT_EQ(HostPath(tmp / "DIR/NAME.TXT"), tmp / "DIR/NAME.TXT");
  // So does a temporary file made in a directory whose held lookup is gone.
  MakeDir(tmp / "spool");
  EXPECT_TRUE(File::CreateTemporary(Held(tmp / "spool") + "\\").file.Close());
  ASSERT_EQ(rename((tmp / "spool").c_str(), (tmp / "spool.old").c_str()), 0);
  MakeDir(tmp / "Spool");
  EXPECT_TRUE(File::CreateTemporary(Held(tmp / "spool") + "\\").file.Close());
  EXPECT_EQ(ListDir(tmp / "Spool").size(), 1u);
}

}  // namespace
