/*
 * Regions become fixed-length strings that keep their zero bytes, so one comparison covers
 * everything; another process's view arrives as hex text and is decoded to the same form.
 */
#include "bytes.h"

#include "process.h"

#include <cstdlib>
#include <cstring>

std::string zeros(size_t count)
{
    return std::string(count, '\0');
}

std::string text_then_zeros(const std::string& text, size_t count)
{
    std::string whole = text.substr(0, count);
    whole.resize(count, '\0');
    return whole;
}

void put_content(const Mailbox& box, const std::string& bytes)
{
    // The padding makes the copy below overwrite the whole region, leaving no trace of a longer
    // earlier content.
    std::string whole = text_then_zeros(bytes);
    std::memcpy(box.view, whole.data(), kMailboxSize);
}

std::string region(const Mailbox& box)
{
    return std::string(box.view, kMailboxSize);
}

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Unsigned, so bytes from 0x80 up still index within digits: 0xe9 gives "e9".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string from_hex(const std::string& digits)
{
    std::string bytes;
    // A last character without a partner is dropped: "41\n" gives the one byte 0x41.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes += static_cast<char>(std::strtol(digits.substr(i, 2).c_str(), nullptr, 16));
    return bytes;
}

std::string mailbox_peer_path()
{
    return test_program_path("mailbox_peer");
}

std::string peer_read(const std::string& name, int count)
{
    ProcessResult result = run_program(mailbox_peer_path(), {"read", name, std::to_string(count)});
    return result.exit_code == 0 ? from_hex(result.out) : std::string();
}
