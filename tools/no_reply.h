// What waitreply and ask say when no reply came in time, from what their
// last look showed of the mailbox: the same words for the same cases.
#ifndef VESKO_NO_REPLY_H
#define VESKO_NO_REPLY_H

#include "description.h"
#include "diagnostics.h"
#include "layout.h"
#include "program.h"

// Says what snapshot (kReplyHeadSize bytes) held: nothing, a request or
// other bytes. A reply is left to the caller, which knows what kept it from
// counting: returns false then, having said nothing.
inline bool warn_no_reply_in(const char* snapshot)
{
    ContentDescription content = describe_content(snapshot, kReplyHeadSize);
    char shown[4 * kReplyHeadSize + 1];
    switch (content.kind) {
    case ContentKind::kEmpty:
        warn(kTimeoutEmpty);
        return true;
    case ContentKind::kRequest:
        warn(kTimeoutRequest);
        return true;
    case ContentKind::kOther:
        escape_bytes(snapshot, content.text_length, shown);
        warn(kTimeoutOther, shown);
        return true;
    case ContentKind::kReply:
        break;
    }
    return false;
}

#endif
