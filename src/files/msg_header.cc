// The stored message header in the file's own layout, whatever the host's.
#include "files/msg_header.h"

#include <cstring>

namespace {

// Moves a header between its struct and 190 bytes by walking one cursor through the fields: each
// helper copies at the cursor and advances it, so the order of the calls alone fixes every offset.
// SerializeHeader and ParseHeader must therefore name the fields in the same order. The four texts
// take bytes 0 to 163, the thirteen words bytes 164 to 189.
template <size_t N>
void PutField(unsigned char*& out, const std::array<char, N>& field) {
  std::memcpy(out, field.data(), N);
  out += N;
}

void PutWord(unsigned char*& out, uint16_t value) {
  *out++ = static_cast<unsigned char>(value & 0xFF);
  *out++ = static_cast<unsigned char>(value >> 8);
}

template <size_t N>
void GetField(const unsigned char*& in, std::array<char, N>& field) {
  std::memcpy(field.data(), in, N);
  in += N;
}

uint16_t GetWord(const unsigned char*& in) {
  // Built from single bytes, so the host's byte order does not matter: 0x2E 0x16 gives 0x2E +
  // 0x1600 = 5678.
  uint16_t value = static_cast<uint16_t>(in[0] | (in[1] << 8));
  in += 2;
  return value;
}

}  // namespace

std::array<unsigned char, kMsgHeaderSize> SerializeHeader(const MsgHeader& h) {
  std::array<unsigned char, kMsgHeaderSize> bytes{};
  unsigned char* out = bytes.data();
  PutField(out, h.fromUserName);
  PutField(out, h.toUserName);
  PutField(out, h.subject);
  PutField(out, h.DateTime);
  for (int16_t word : {h.timesRead, h.destNode, h.origNode, h.cost, h.origNet, h.destNet, h.destZone,
                       h.origZone, h.destPoint, h.origPoint, h.replyTo})
    PutWord(out, static_cast<uint16_t>(word));
  PutWord(out, h.Attribute);
  PutWord(out, static_cast<uint16_t>(h.nextReply));
  return bytes;
}

MsgHeader ParseHeader(std::string_view bytes) {
  std::array<unsigned char, kMsgHeaderSize> raw{};
  // The copy stops at 190 bytes; a shorter input leaves the zeros of `raw` standing, so the reads
  // below stay inside it.
  std::memcpy(raw.data(), bytes.data(), bytes.size() < kMsgHeaderSize ? bytes.size() : kMsgHeaderSize);
  const unsigned char* in = raw.data();
  MsgHeader h;
  GetField(in, h.fromUserName);
  GetField(in, h.toUserName);
  GetField(in, h.subject);
  GetField(in, h.DateTime);
  for (int16_t* word : {&h.timesRead, &h.destNode, &h.origNode, &h.cost, &h.origNet, &h.destNet,
                        &h.destZone, &h.origZone, &h.destPoint, &h.origPoint, &h.replyTo})
    *word = static_cast<int16_t>(GetWord(in));
  h.Attribute = GetWord(in);
  h.nextReply = static_cast<int16_t>(GetWord(in));
  return h;
}
