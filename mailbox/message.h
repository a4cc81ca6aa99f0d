// The two texts that pass through a mailbox, and the fixed offsets at which a
// reader finds their parts.
//
//   request  "ENVOI:"  + length field + body           (body = HEAD "|||" TAIL)
//   reply    "RETURN:" + length field + status + payload
//
// The length field is ten characters: the decimal digits of 1000000000 + L,
// where L is the length of what follows it. Adding 1000000000 is the whole
// means of getting the fixed width and the leading zeros.
#ifndef VESKO_MESSAGE_H
#define VESKO_MESSAGE_H

#include <cstddef>

struct Mailbox;

constexpr char kRequestKeyword[] = "ENVOI:";
constexpr char kReplyKeyword[] = "RETURN:";
constexpr char kBodySeparator[] = "|||";
constexpr char kStatusOk[] = "OK";

constexpr long kLengthFieldBase = 1000000000L;
constexpr int kLengthFieldWidth = 10;

// Request layout.
constexpr int kRequestKeywordSize = sizeof kRequestKeyword - 1;       // 6
constexpr int kRequestBodyOffset = kRequestKeywordSize + kLengthFieldWidth;  // 16

// Reply layout. The reader never examines byte 7, the first character of the
// length field: N is read from the nine bytes behind it.
constexpr int kReplyKeywordSize = sizeof kReplyKeyword - 1;           // 7
constexpr int kReplyLengthOffset = kReplyKeywordSize + 1;             // 8
constexpr int kReplyLengthSize = kLengthFieldWidth - 1;               // 9
constexpr int kReplyStatusOffset = kReplyKeywordSize + kLengthFieldWidth;  // 17
constexpr int kReplyStatusSize = 2;
constexpr int kReplyPayloadOffset = kReplyStatusOffset + kReplyStatusSize; // 19
static_assert(sizeof kStatusOk - 1 == kReplyStatusSize, "a status is two characters");

// What a reader needs to see of the mailbox to test a reply and read N.
constexpr int kReplySnapshotSize = kReplyPayloadOffset;               // 19

// sendreq's work buffers: the body holds at most 99 characters, so a request
// is at most 6 + 10 + 99 = 115 characters.
constexpr int kBodyBufferSize = 100;
constexpr int kMaxBodyLength = kBodyBufferSize - 1;
constexpr int kRequestBufferSize = 300;

// Writes the ten characters of the length field for length into field
// (which holds at least kLengthFieldWidth + 1 bytes) and terminates it.
void format_length_field(long length, char* field);

// Builds the request for a command line: args[0] is the head, args[1..] the
// tail, joined with nothing between them. request holds kRequestBufferSize
// bytes and is zero-filled first. Returns false, leaving request empty, when
// there is no head or the body would exceed kMaxBodyLength characters.
bool build_request(const char* const* args, int count, char* request);

// Writes the reply "RETURN:" + length field + status + payload into reply
// and terminates it; status is kReplyStatusSize characters (kStatusOk for a
// successful reply). reply holds at least kReplyPayloadOffset +
// payload_length + 1 bytes. The payload may already lie at reply +
// kReplyPayloadOffset, so that an answer can be built in place. Returns the
// length of the reply.
size_t build_reply(const char* status, const char* payload, size_t payload_length,
                   char* reply);

// The ready test: bytes 0-6 and 17-18 of the snapshot, each as text up to its
// first zero byte, joined, equal "RETURN:OK". snapshot holds at least
// kReplySnapshotSize bytes.
bool reply_is_ready(const char* snapshot);

// N, the length of status plus payload: bytes 8-16 of the snapshot read by the
// rules of atoi (blanks, one sign, digits up to the first other byte, 0 when
// there are none). It is trusted, not compared with the text.
int reply_length(const char* snapshot);

// The length of the payload that the reply reader cuts from copy for n: at
// most n - 2 bytes from offset 19 on, bounded by copy_size, up to the first
// zero byte; 0 with n of 2 or less.
size_t reply_payload_length(const char* copy, size_t copy_size, int n);

// Cuts the payload from a reply copy of copy_size bytes for the length n: the
// n - 2 bytes from offset 19 on, bounded by copy_size, as text up to their
// first zero byte. payload holds at least copy_size - kReplyPayloadOffset + 1
// bytes. Returns the payload's length; with n of 2 or less it is empty.
size_t reply_payload(const char* copy, size_t copy_size, int n, char* payload);

// Takes the reply that snapshot showed ready out of box, as waitreply does:
// N from snapshot; when N is greater than 2, a copy of the first 17 + N bytes
// of the region read now (bounded by the region, so a larger N can't run
// past it) into copy, and the payload cut from that copy into payload, as
// text up to its first zero byte. copy holds kMailboxSize bytes, payload
// kMailboxSize + 1. Returns false, reading nothing, when N is 2 or less: the
// reply carries no payload. *length receives the payload's length.
bool take_reply(const Mailbox* box, const char* snapshot, char* copy, char* payload,
                size_t* length);

// What a request tells its answering application: head and tail of the body.
struct RequestView {
    const char* head;        // start of the head inside the text
    size_t head_length;
    const char* tail;        // start of the tail, behind "|||"
    size_t tail_length;
};

// Parses a request from the first size bytes of a mailbox copy. The body is
// taken up to the first zero byte, bounded by size and not by the length
// field, which is never trusted. Returns false when the text is not a request
// ("ENVOI:", ten digits, a body with "|||").
bool parse_request(const char* text, size_t size, RequestView* request);

// What a mailbox holds, as a look into it tells it to a person: the kind of
// text, and its parts at their fixed offsets.
enum class ContentKind {
    kEmpty,    // the text is empty: the first byte is zero
    kRequest,  // "ENVOI:" and ten digits
    kReply,    // "RETURN:"
    kOther,    // any other bytes
};

struct ContentView {
    ContentKind kind = ContentKind::kEmpty;
    size_t text_length = 0;      // the bytes up to the first zero
    // Non-zero bytes lie behind that zero: no reader sees them, since every
    // reader copies the region as text.
    bool bytes_behind = false;
    // kRequest and kReply: the length field, as far as the text holds it.
    const char* field = nullptr;
    size_t field_length = 0;
    // kRequest: what the field announces (its value minus 1000000000), and
    // the body behind it. has_parts tells whether the body holds "|||"; the
    // answering application takes only such a request.
    long long announced = 0;
    size_t body_length = 0;
    bool has_parts = false;
    RequestView parts = {};
    // kReply, all from the text alone as the reply reader sees it: N, the
    // status (bytes 17-18 up to a zero byte), the ready test, and the
    // payload the reader would cut.
    int n = 0;
    const char* status = nullptr;
    size_t status_length = 0;
    bool ready = false;
    const char* payload = nullptr;
    size_t payload_length = 0;
};

// Describes the first size bytes of a mailbox, size being at least
// kReplySnapshotSize (bytes beyond the region's text are zeros). The view
// points into bytes.
ContentView describe_content(const char* bytes, size_t size);

// The one way mailbox bytes are shown to a person: printable ASCII as it is,
// a backslash as "\\", every other byte as "\xHH" (two lowercase hex
// digits), the double quote included ("\x22"), so that bytes shown between
// double quotes can never close them. out holds at least 4 * length + 1
// bytes; returns the length of the terminated result.
size_t escape_bytes(const char* bytes, size_t length, char* out);

#endif
