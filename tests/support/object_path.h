// Test support (Linux): where a mailbox's object lies, computed here by the
// naming rule that every party follows, on its own, so that a change of the
// rule (which the programs and libraries of another build still follow)
// fails the tests.
#ifndef VESKO_TEST_OBJECT_PATH_H
#define VESKO_TEST_OBJECT_PATH_H

#include <string>

// The object of the mailbox name for this user, as shm_open takes it:
// "/vesko-<euid>-<name>".
std::string object_name(const std::string& name);

// The same object's file: "/dev/shm", where the C library keeps the
// objects, then object_name.
std::string object_path(const std::string& name);

#endif
