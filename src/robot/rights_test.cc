// Who delivered a message, and what the tosser's configuration lets its
// link do.
#include "robot/rights.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TosserBlock BlockFrom(const char* origin) {
  TosserBlock block;
  if (origin) block.hasOrigin = ReadAddress(origin, &block.origin);
  return block;
}

const char kPrefs[] =
    "NODE 2:240/1.0 \"\" \"\"\n"
    "NODE 2:240/5.0 \"\" \"\"\n"
    "NODE 2:240/9.0 \"\" \"\"\n"
    "NODE 2:240/8.0 \"\" \"\"\n"
    "AREA \"TECHNIK.GER\" 2:240/100.0 MSG \"/x/technik\"\n"
    "EXPORT %2:240/1.0 !8 9\n"
    "BANNED 2:240/9\n"
    "AREA \"LESEN.GER\" 2:240/100.0 MSG \"/x/lesen\"\n"
    "EXPORT %2:240/1.0\n"
    "DEFREADONLY\n"
    "AREA \"NEU.GER\" 2:240/100.0 MSG \"/x/neu\"\n"
    "EXPORT %2:240/1.0\n"
    "UNCONFIRMED\n";

}  // namespace

TEST(RightsTest, DeliveredByTheDownlinkItselfOrItsBossNode) {
  const struct {
    const char* origin;  // the PKTORIG address; null: the block names none
    const char* downlink;
    bool delivered;
  } cases[] = {
      {nullptr, "2:240/5", true},
      {"2:240/5", "2:240/5", true},
      {"2:240/5.0", "2:240/5", true},
      {"2:240/1", "2:240/5", false},   // the uplink relayed a post with the downlink's MSGID
      {"2:240/5", "2:240/5.3", true},  // a point's mail comes through its boss
      {"2:240/5.3", "2:240/5.3", true},
      {"2:240/5.4", "2:240/5.3", false},
      {"2:240/5.3", "2:240/5", false},  // a point of the downlink is not the downlink
      {"1:240/5", "2:240/5", false},
      {"2:240/5", "NOADDRESS", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.origin ? c.origin : "no PKTORIG") + " / " + c.downlink);
    EXPECT_EQ(DeliveredByDownlink(BlockFrom(c.origin), c.downlink), c.delivered);
  }
}

TEST(RightsTest, MoveRefusalNamesTheLinkAndTheEcho) {
  const TosserConfig config = ParseTosserConfig(kPrefs);
  const struct {
    const char* origin;
    const char* echo;
    const char* refusal;
  } cases[] = {
      {"2:240/1.0", "TECHNIK.GER", ""},
      {"2:240/1", "technik.ger", ""},  // tags compare as crashmail compares them
      {nullptr, "TECHNIK.GER", "kein PKTORIG"},
      {"2:240/8", "TECHNIK.GER", "2:240/8 darf nicht in TECHNIK.GER schreiben"},  // read-only
      {"2:240/9", "TECHNIK.GER", "2:240/9 darf nicht in TECHNIK.GER schreiben"},  // banned
      {"2:240/5", "TECHNIK.GER", "2:240/5 darf nicht in TECHNIK.GER schreiben"},  // not linked
      {"2:240/1", "NEU.GER", "2:240/1 darf nicht in NEU.GER schreiben"},          // unconfirmed
      {"2:240/1", "FEHLT.GER", "2:240/1 darf nicht in FEHLT.GER schreiben"},      // no such area
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.origin ? c.origin : "no PKTORIG") + " / " + c.echo);
    EXPECT_EQ(MoveRefusal(config, BlockFrom(c.origin), c.echo), c.refusal);
  }
}

// A downlink linked by this run's request writes its own post, not one its
// boss node relayed, and not into an area whose new links are read-only.
TEST(RightsTest, WritesOnceLinkedOnlyWhatItDeliveredItself) {
  const TosserConfig config = ParseTosserConfig(kPrefs);
  EXPECT_TRUE(WritesOnceLinked(config, BlockFrom("2:240/5.0"), "2:240/5", "TECHNIK.GER"));
  EXPECT_FALSE(WritesOnceLinked(config, BlockFrom("2:240/5"), "2:240/5.3", "TECHNIK.GER"));
  EXPECT_FALSE(WritesOnceLinked(config, BlockFrom(nullptr), "2:240/5", "TECHNIK.GER"));
  EXPECT_FALSE(WritesOnceLinked(config, BlockFrom("2:240/5"), "2:240/5", "LESEN.GER"));
  EXPECT_FALSE(WritesOnceLinked(config, BlockFrom("2:240/5"), "2:240/5", "FEHLT.GER"));
}
