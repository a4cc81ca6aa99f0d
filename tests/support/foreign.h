// Test support: a named object that the mailbox must refuse, made the way
// another program could leave it behind on each platform.
#ifndef VESKO_TEST_FOREIGN_H
#define VESKO_TEST_FOREIGN_H

#include <string>

struct ForeignObject {
    void* native = nullptr;
    std::string name;
};

// Puts in place, under name, an object that mailbox_open must refuse while
// it lasts: on Windows a mapping of one page, too small for the region; on
// Linux an object that other users could read and write. The object holds
// the text "etranger". Returns false when that can't be arranged.
bool make_foreign_object(ForeignObject* object, const std::string& name);

// The object's first bytes as text, to show that nothing was written.
std::string foreign_object_text(const ForeignObject& object);

// Removes it again, so that the name is usable afterwards.
void remove_foreign_object(ForeignObject* object);

#endif
