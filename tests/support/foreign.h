// Test support: a named object that the mailbox must refuse, made the way
// another program could leave it behind on each platform.
#ifndef VESKO_TEST_FOREIGN_H
#define VESKO_TEST_FOREIGN_H

#include "mailbox.h"

#include <string>
#include <vector>

// It owns the object: one still in place when it goes (a test that failed
// before it removed the object) is removed then.
struct ForeignObject {
    void* native = nullptr;
    std::string name;
    std::string text;  // what it holds from the start: "etranger", or "" for none

    ForeignObject() = default;
    ForeignObject(const ForeignObject&) = delete;
    ForeignObject& operator=(const ForeignObject&) = delete;
    ~ForeignObject();
};

// The ways another program can leave an unusable object under the name.
enum class ForeignKind {
    kUsual,          // Windows: one page, too small; Linux: open to other users
    kNotOwn,         // Linux: another user's object (root's, without root)
    kWrongSizeHeld,  // Linux: the user's own, 100 bytes, and held by a process
    kSymlink,        // Linux: a symbolic link to an object that looks right
    kOtherType,      // Windows: an event of that name; Linux: a FIFO
    kReserved,       // Windows: a full-size mapping made with SEC_RESERVE whose
                     // pages are reserved, none committed
    kReadOnly,       // the user's own, full size, that can't be opened for
                     // writing: Windows, an access list that allows reading
                     // only; Linux, immutable (needs root to arrange), mode
                     // 0400 and held by a process that opened it read-only.
                     // A mode alone is no such object on Linux: the next
                     // open repairs the user's own (make_own_read_only_held)
    kImage,          // Windows: the mapping of an executable image (SEC_IMAGE)
};

// The kinds this platform has, kUsual first, and a name for each.
std::vector<ForeignKind> foreign_kinds();
const char* foreign_kind_name(ForeignKind kind);

// The reason a look into the mailbox gives for refusing this kind.
LookRefusal foreign_refusal(ForeignKind kind);

// Puts in place, under name, an object that mailbox_open must refuse while
// it lasts (kUsual unless told: on Windows a mapping of one page, too small
// for the region; on Linux an object that other users could read and write).
// It holds object->text. Returns false when that can't be arranged.
bool make_foreign_object(ForeignObject* object, const std::string& name,
                         ForeignKind kind = ForeignKind::kUsual);

// Why a kind may not be arranged here (another user's object needs root).
const char* left_out_reason(ForeignKind kind);

// Says in the test's output that a kind can't be arranged here, and why,
// for a test that goes on with the other kinds.
void say_left_out(ForeignKind kind);

// The object's first bytes as text, to show that nothing was written.
std::string foreign_object_text(const ForeignObject& object);

// Removes it again, so that the name is usable afterwards.
void remove_foreign_object(ForeignObject* object);

#ifndef _WIN32
// Linux: the user's own object under name, full size, holding "etranger",
// mode 0400 and held through a descriptor opened for reading only, as a
// creator under umask 0277 may leave it; immutable too when told (root
// only; foreign objects of kind kReadOnly are made so). Returns the holding
// descriptor, which the caller closes, or -1 when it can't be arranged.
int make_own_read_only_held(const std::string& name, bool immutable);
#endif

#endif
