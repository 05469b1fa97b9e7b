// The first chunk's area line and poster address (see examine.h).
#include "robot/examine.h"

// Utility library.
#include "util/text.h"

namespace {

// The text from `start` up to, not including, the next CR.
std::string UpToCr(const std::string& text, int start) {
  std::string piece = StrMid(text, start, 0);
  size_t cr = piece.find('\r');
  if (cr != std::string::npos) piece.resize(cr);
  return piece;
}

// The address of the MSGID line in the upper-cased chunk, when it has one.
std::optional<Address> MsgidAddress(const std::string& upper) {
  int pos = StrPos(upper, "\x01MSGID");
  if (pos == 0) return std::nullopt;
  std::string window = StrMid(upper, pos + 7, 20);
  TrimLeft(window);
  int end = StrPos(window, "@");
  if (end == 0) end = StrPos(window, " ");
  Address address;
  if (end > 0 && ReadAddress(StrLeft(window, end - 1), &address)) return address;
  return std::nullopt;
}

}  // namespace

FirstLook LookAtFirstChunk(std::string_view chunk, const MsgHeader& header) {
  FirstLook look;
  // All searches run over an upper-cased copy that ends at the first NUL.
  look.written = chunk.substr(0, chunk.find('\0'));
  std::string upper(look.written);
  ToUpperDe(upper);
  look.headerAddress = Address{2, header.origNet, header.origNode, 0};
  int pos = StrPos(upper, "FMPT");
  if (pos != 0) ReadAddressPart(WithoutBlanksAround(UpToCr(upper, pos + 5)), &look.headerAddress.point);
  look.msgidAddress = MsgidAddress(upper);
  look.areaPos = StrPos(upper, "AREA:");
  if (look.areaPos == 0) return look;
  look.tag = UpToCr(upper, look.areaPos + 5);
  look.echo = look.tag;
  TrimBoth(look.echo);
  return look;
}

bool OnlyOriginNamesPoster(const FirstLook& look, const MsgHeader& header) {
  return !look.msgidAddress && header.origNet == 0 && header.origNode == 0;
}
