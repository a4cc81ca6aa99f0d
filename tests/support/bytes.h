// Test support: a mailbox's bytes as strings, to compare whole regions, and
// the bytes another process sees through the mailbox_peer helper.
#ifndef VESKO_TEST_BYTES_H
#define VESKO_TEST_BYTES_H

#include "mailbox.h"

#include <cstddef>
#include <string>

// count zero bytes.
std::string zeros(size_t count);

// text, then zero bytes up to count bytes in all (the whole region unless
// told); a longer text is cut to count.
std::string text_then_zeros(const std::string& text, size_t count = kMailboxSize);

// Puts exactly bytes, zero bytes included, into the mailbox as another
// holder could leave them: text_then_zeros of them over the whole region.
void put_content(const Mailbox& box, const std::string& bytes);

// The payload of a reply that fills the whole region (after the 19 bytes of
// its keyword, length field and status).
inline const std::string kFullPayload(kMailboxSize - 19, 'p');

// The whole region as this holder sees it.
std::string region(const Mailbox& box);

// Two lower-case hex digits per byte, and back again.
std::string hex(const std::string& bytes);
std::string from_hex(const std::string& digits);

// The helper program that opens a mailbox and does one thing with it.
std::string mailbox_peer_path();

// What another process sees: the first count bytes of the mailbox name,
// through mailbox_peer. Empty when the peer failed.
std::string peer_read(const std::string& name, int count);

#endif
