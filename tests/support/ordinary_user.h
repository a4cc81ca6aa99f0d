// Test support (Linux): a part of a test that runs as an ordinary user,
// whom the permissions stop, where the test itself runs as root, whom none
// stops.
#ifndef VESKO_TEST_ORDINARY_USER_H
#define VESKO_TEST_ORDINARY_USER_H

#include <string>

// The user that root becomes: nobody.
constexpr unsigned kOrdinaryUser = 65534;

// Makes the calling process, a forked child in a private /dev/shm
// (isolation.h), an ordinary user when it is root, and leaves an ordinary
// user as it is. The build tree may lie where only root may enter (root's
// home is 0700), so the programs that the part runs are copied first into
// a folder of that /dev/shm that everybody may read (bin/, lib/libvesko.so*
// and the helper programs of tests/, the same layout), and from then on
// program_path, test_program_path and build_dir name the copy in this
// process; the copy goes with that /dev/shm. False, with the reason in
// why, when the copy or the change of user fails.
bool become_an_ordinary_user(std::string* why);

// For become_an_ordinary_user: this process finds the build tree's test
// folder at dir from now on (process_unix.cpp).
void use_test_program_dir(const std::string& dir);

#endif
