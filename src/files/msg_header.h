// The 190-byte header of a stored message file, and its text fields.
// Numbers are 16-bit little-endian words; text fields are NUL-terminated
// inside their fixed width, and a text that fills its field has no NUL.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr size_t kMsgHeaderSize = 190;

struct MsgHeader {
  std::array<char, 36> fromUserName{};
  std::array<char, 36> toUserName{};
  std::array<char, 72> subject{};
  std::array<char, 20> DateTime{};
  int16_t timesRead = 0;
  int16_t destNode = 0;
  int16_t origNode = 0;
  int16_t cost = 0;
  int16_t origNet = 0;
  int16_t destNet = 0;
  int16_t destZone = 0;
  int16_t origZone = 0;
  int16_t destPoint = 0;
  int16_t origPoint = 0;
  int16_t replyTo = 0;
  uint16_t Attribute = 0;
  int16_t nextReply = 0;
};

// Field by field, in the file's layout whatever the host's.
std::array<unsigned char, kMsgHeaderSize> SerializeHeader(const MsgHeader& header);
// Bytes missing at the end (a short file) read as 0.
MsgHeader ParseHeader(std::string_view bytes);

// The text of a field: up to its first NUL, never beyond the field.
template <size_t N>
std::string FieldText(const std::array<char, N>& field) {
  size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  return std::string(field.data(), length);
}

// Writes `text` cut to the field's width, a NUL behind it while there is room;
// the bytes behind the NUL keep what they held.
template <size_t N>
void SetFieldText(std::array<char, N>& field, std::string_view text) {
  size_t length = text.size() < N ? text.size() : N;
  for (size_t i = 0; i < length; ++i) field[i] = text[i];
  if (length < N) field[length] = '\0';
}
