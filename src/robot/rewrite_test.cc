// Unit tests of the rewrite of a moved message's first chunk: the area line,
// the line naming the old echo, and the packet's text without the tosser's
// block.
#include "robot/rewrite.h"

#include <gtest/gtest.h>

#include <string>

#include "core/run_state.h"
#include "files/msg_text.h"
#include "support/harness.h"
#include "util/text.h"

namespace {

const std::string kLine = "## Original posted to <OLD.ECHO>\r\r";

class RewriteTest : public testing_support::GlobalsTest {
 protected:
  // `text` moved to `newEcho` as the examination hands it over: the place
  // of "AREA:" in the upper-cased text, and the tag behind it up to the CR.
  static Rewritten Rewrite(const std::string& text, const std::string& newEcho = "NEW.TECHNIK") {
    std::string upper = UpperCopy(text);
    areaAt_ = upper.find("AREA:");
    std::string tag = upper.substr(areaAt_ + 5, upper.find('\r', areaAt_) - areaAt_ - 5);
    runState.currentEcho = tag;
    runState.replacementEcho = newEcho;
    std::string_view written = std::string_view(text).substr(0, text.find('\0'));
    return RewriteFirstChunk(text, static_cast<int>(areaAt_) + 1, tag, ReadTosserBlock(written, areaAt_));
  }
  static inline size_t areaAt_ = 0;  // where the last Rewrite found "AREA:"
};

TEST_F(RewriteTest, AreaLineAndTheLineNamingTheOldEcho) {
  struct Case {
    const char* what;
    std::string text;
    std::string newEcho;
    std::string rewritten;  // the line naming the old echo, if any, is kLine
    long growth;
  };
  const Case cases[] = {
      {"kludges behind the area line", "AREA:OLD.ECHO\r\x01MSGID: 2:240/5 1\r\x01PID: x\rHallo\r",
       "NEW.TECHNIK", "AREA:NEW.TECHNIK\r\x01MSGID: 2:240/5 1\r\x01PID: x\r" + kLine + "Hallo\r", 3},
      {"a shorter tag", "AREA:OLD.ECHO\r\x01PID: x\rHallo\r", "N.E",
       "AREA:N.E\r\x01PID: x\r" + kLine + "Hallo\r", -5},
      // Replaced as it was taken; the line names the tag upper-cased.
      {"stored in lower case", "area:old.echo\r\x01PID: x\rHallo\r", "NEW.TECHNIK",
       "AREA:NEW.TECHNIK\r\x01PID: x\r" + kLine + "Hallo\r", 3},
      {"a later area line stays", "AREA:OLD.ECHO\rHallo\rAREA:OLD.ECHO\r", "NEW.TECHNIK",
       "AREA:NEW.TECHNIK\r" + kLine + "Hallo\rAREA:OLD.ECHO\r", 3},
      // Without kludge lines the line stands right behind the area line.
      {"no kludge at all", "AREA:OLD.ECHO\rHallo\r", "NEW.TECHNIK",
       "AREA:NEW.TECHNIK\r" + kLine + "Hallo\r", 3},
      {"only the trailing PATH", "AREA:OLD.ECHO\rHallo\r * Origin: Ort (2:240/5)\r\x01PATH: 240/5\r",
       "NEW.TECHNIK",
       "AREA:NEW.TECHNIK\r" + kLine + "Hallo\r * Origin: Ort (2:240/5)\r\x01PATH: 240/5\r", 3},
      {"the tosser's block, then kludges",
       "AREA:OLD.ECHO\rPKTORIG:2:240/1.0\rERROR:Unknown area\r\x01PID: x\rHallo\r", "NEW.TECHNIK",
       "AREA:NEW.TECHNIK\rPKTORIG:2:240/1.0\rERROR:Unknown area\r\x01PID: x\r" + kLine + "Hallo\r", 3},
      {"the tosser's block without kludges", "AREA:OLD.ECHO\rPKTORIG:2:240/1.0\rHallo\r", "NEW.TECHNIK",
       "AREA:NEW.TECHNIK\rPKTORIG:2:240/1.0\r" + kLine + "Hallo\r", 3},
      {"the area line cut by the chunk's end", "AREA:OLD.ECHO", "NEW.TECHNIK", "AREA:NEW.TECHNIK", 3},
      {"the block cut by the chunk's end", "AREA:OLD.ECHO\rPKTORIG:2:240/1.0", "NEW.TECHNIK",
       "AREA:NEW.TECHNIK\rPKTORIG:2:240/1.0", 3},
      // A line feed is no line end of its own, a NUL ends the text.
      {"the block cut by a NUL behind a line feed",
       "AREA:OLD.ECHO\rPKTORIG:2:\n" + std::string(1, '\0') + "0/1\rHallo\r", "NEW.TECHNIK",
       "AREA:NEW.TECHNIK\rPKTORIG:2:\n" + std::string(1, '\0') + "0/1\rHallo\r", 3},
      {"the area line's CR as the chunk's last byte", "AREA:OLD.ECHO\r", "NEW.TECHNIK",
       "AREA:NEW.TECHNIK\r" + kLine, 3},
      // The first byte is never looked at.
      {"a kludge before the area line only", "\x01MSGID: 2:240/5 1\rAREA:OLD.ECHO\rHallo\r",
       "NEW.TECHNIK", "\x01MSGID: 2:240/5 1\rAREA:NEW.TECHNIK\r" + kLine + "Hallo\r", 3},
      {"kludges on both sides", "\x01MSGID: 2:240/5 1\rAREA:OLD.ECHO\r\x01PID: x\rHallo\r",
       "NEW.TECHNIK", "\x01MSGID: 2:240/5 1\rAREA:NEW.TECHNIK\r\x01PID: x\r" + kLine + "Hallo\r", 3},
      {"the kludge block ends with the chunk", "AREA:OLD.ECHO\r\x01PID: x\r", "NEW.TECHNIK",
       "AREA:NEW.TECHNIK\r\x01PID: x\r" + kLine, 3},
      {"a kludge cut by the chunk's end", "AREA:OLD.ECHO\r\x01PID: x", "NEW.TECHNIK",
       "AREA:NEW.TECHNIK\r\x01PID: x", 3},
      // A byte 1 within a line of the body begins no kludge line.
      {"a byte 1 in the body", "AREA:OLD.ECHO\rHallo \x01 Welt\rTschuess\r", "NEW.TECHNIK",
       "AREA:NEW.TECHNIK\r" + kLine + "Hallo \x01 Welt\rTschuess\r", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rewritten r = Rewrite(c.text, c.newEcho);
    EXPECT_EQ(r.chunk, c.rewritten);
    EXPECT_EQ(r.areaGrowth, c.growth);
    size_t line = c.rewritten.find(kLine);
    EXPECT_EQ(r.insertedAt, line == std::string::npos ? 0 : line);
    EXPECT_EQ(r.inserted, line == std::string::npos ? 0 : kLine.size());
  }
}

TEST_F(RewriteTest, PacketTextLeavesOutTheTossersBlock) {
  const std::string kBlock = "PKTORIG:2:240/1.0\rPKTDEST:2:240/100.0\r";
  struct Case {
    const char* what;
    std::string text;
    std::string newEcho;
    std::string packet;
  };
  const Case cases[] = {
      {"no block", "AREA:OLD.ECHO\r\x01PID: x\rHallo\r", "NEW.TECHNIK",
       "AREA:NEW.TECHNIK\r\x01PID: x\r" + kLine + "Hallo\r"},
      {"block before the kludges", "AREA:OLD.ECHO\r" + kBlock + "\x01PID: x\rHallo\r", "NEW.TECHNIK",
       "AREA:NEW.TECHNIK\r\x01PID: x\r" + kLine + "Hallo\r"},
      {"block before the kludges, shorter tag", "AREA:OLD.ECHO\r" + kBlock + "\x01PID: x\rHallo\r",
       "N.E", "AREA:N.E\r\x01PID: x\r" + kLine + "Hallo\r"},
      {"block and no kludge", "AREA:OLD.ECHO\r" + kBlock + "Hallo\r", "NEW.TECHNIK",
       "AREA:NEW.TECHNIK\r" + kLine + "Hallo\r"},
      {"block lines ended by CR LF", "AREA:OLD.ECHO\rPKTORIG:2:240/1.0\r\n\x01PID: x\rHallo\r",
       "NEW.TECHNIK", "AREA:NEW.TECHNIK\r\x01PID: x\r" + kLine + "Hallo\r"},
      // A kludge before the area line is none of the leading lines.
      {"a kludge before the area line", "T\x01PID: x\rAREA:OLD.ECHO\r" + kBlock + "Hallo\r",
       "NEW.TECHNIK", "T\x01PID: x\rAREA:NEW.TECHNIK\r" + kLine + "Hallo\r"},
      // A byte 1 within the block is part of its line.
      {"a byte 1 within the block", "AREA:OLD.ECHO\rPKTORIG:2:240/1.0\x01\rPKTDEST:2:240/100.0\rHallo\r",
       "NEW.TECHNIK", "AREA:NEW.TECHNIK\r" + kLine + "Hallo\r"},
      {"a byte 1 at the block's end", "AREA:OLD.ECHO\rERROR:Unknown area\x01\rHallo\r", "NEW.TECHNIK",
       "AREA:NEW.TECHNIK\r" + kLine + "Hallo\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rewritten r = Rewrite(c.text, c.newEcho);
    EXPECT_EQ(WithoutBlock(r, ReadTosserBlock(c.text, areaAt_)), c.packet);
  }
}

}  // namespace
