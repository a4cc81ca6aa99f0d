/* vesko: two mailboxes per process, each a named block of shared memory of
 * 32767 bytes, for an answering application that exchanges short texts with
 * the sendreq and waitreply programs.
 *
 * Each slot is opened by name, then read and written any number of times,
 * then closed; the slot-2 forms end in "2". Unloading the library releases
 * whatever a slot still holds. No function reports failure: a slot that could
 * not be opened reads as zeros and ignores writes.
 *
 * On 32-bit Windows the functions use the stdcall convention and vesko.dll
 * exports them under their decorated names ("_Open@4", ...); link with the
 * import library libvesko.dll.a (MinGW), or load the DLL and look the
 * decorated names up with GetProcAddress. On Linux, libvesko.so exports them
 * as plain C symbols ("Open", ...). The header suits C and C++ hosts, MinGW
 * and MSVC alike. */
#ifndef VESKO_H
#define VESKO_H

#if defined(_WIN32)
#define VESKO_CALL __stdcall
#else
#define VESKO_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the mailbox name (a zero-terminated 8-bit string) in the slot,
 * creating it zero-filled when nobody holds it. A slot that is already open
 * opens the new mailbox first and releases the old one after, so that
 * reopening the name it holds keeps the text. A null name, or one that can't
 * be opened, releases the old mailbox and leaves the slot closed. */
void VESKO_CALL Open(const char* name);
void VESKO_CALL Open2(const char* name);

/* Releases the slot's mailbox. Closing a closed slot does nothing. */
void VESKO_CALL Close(void);
void VESKO_CALL Close2(void);

/* Writes exactly count bytes into buffer: the mailbox's text, then zero bytes
 * up to count; a text of count bytes or more arrives without a terminator.
 * A closed slot yields count zero bytes. A count of 0 or less, or a null
 * buffer, writes nothing. */
void VESKO_CALL GetSharedMem(char* buffer, int count);
void VESKO_CALL GetSharedMem2(char* buffer, int count);

/* Replaces the mailbox's content with text (at most 32767 bytes of it) and
 * zero-fills the rest of the region. A closed slot or a null text: no
 * effect. */
void VESKO_CALL SetSharedMem(const char* text);
void VESKO_CALL SetSharedMem2(const char* text);

/* Pointer types for hosts that load the library at run time. */
typedef void (VESKO_CALL* VeskoOpenFunction)(const char* name);
typedef void (VESKO_CALL* VeskoCloseFunction)(void);
typedef void (VESKO_CALL* VeskoGetSharedMemFunction)(char* buffer, int count);
typedef void (VESKO_CALL* VeskoSetSharedMemFunction)(const char* text);

#ifdef __cplusplus
}
#endif

#endif
