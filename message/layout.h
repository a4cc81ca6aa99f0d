// The two texts that pass through a mailbox, and the fixed offsets at which a
// reader finds their parts.
//
//   request  "ENVOI:"  + length field + body           (body = HEAD "|||" TAIL)
//   reply    "RETURN:" + length field + status + payload
//
// The length field is ten characters: the decimal digits of 1000000000 + L,
// where L is the length of what follows it. Adding 1000000000 is the whole
// means of getting the fixed width and the leading zeros.
//
// The formats know nothing of the mailbox that carries them: each function
// takes the content it reads, and its size, from its caller.
#ifndef VESKO_LAYOUT_H
#define VESKO_LAYOUT_H

constexpr char kRequestKeyword[] = "ENVOI:";
constexpr char kReplyKeyword[] = "RETURN:";
constexpr char kBodySeparator[] = "|||";
constexpr char kStatusOk[] = "OK";

constexpr long kLengthFieldBase = 1000000000L;
constexpr int kLengthFieldWidth = 10;

// Request layout. The body holds at most 99 characters, so a request is at
// most 6 + 10 + 99 = 115 characters.
constexpr int kRequestKeywordSize = sizeof kRequestKeyword - 1;       // 6
constexpr int kRequestBodyOffset = kRequestKeywordSize + kLengthFieldWidth;  // 16
constexpr int kMaxBodyLength = 99;
constexpr int kMaxRequestLength = kRequestBodyOffset + kMaxBodyLength;  // 115

// Reply layout. The reader never examines byte 7, the first character of the
// length field: N is read from the nine bytes behind it.
constexpr int kReplyKeywordSize = sizeof kReplyKeyword - 1;           // 7
constexpr int kReplyLengthOffset = kReplyKeywordSize + 1;             // 8
constexpr int kReplyLengthSize = kLengthFieldWidth - 1;               // 9
constexpr int kReplyStatusOffset = kReplyKeywordSize + kLengthFieldWidth;  // 17
constexpr int kReplyStatusSize = 2;
constexpr int kReplyPayloadOffset = kReplyStatusOffset + kReplyStatusSize; // 19
static_assert(sizeof kStatusOk - 1 == kReplyStatusSize, "a status is two characters");

// The head of a reply: what a reader needs of the content to test a reply
// and read N (the keyword, the length field and the status).
constexpr int kReplyHeadSize = kReplyPayloadOffset;                   // 19

// Writes the ten characters of the length field for length into field
// (which holds at least kLengthFieldWidth + 1 bytes) and terminates it.
void format_length_field(long length, char* field);

#endif
