// The diagnostics of the messaging programs and of peekbox, all in one place:
// short French sentences, written through warn(), which puts the program's
// name in front, and the helpers that fill them in. Mailbox text in them is
// always escaped (escape_bytes), and so is a command line's text.
#ifndef VESKO_DIAGNOSTICS_H
#define VESKO_DIAGNOSTICS_H

#include "description.h"
#include "layout.h"
#include "mailbox.h"
#include "program.h"

#include <cstddef>
#include <cstring>

// The most of a command-line argument (an option, a timeout) and of a
// mailbox name that a diagnostic shows.
constexpr size_t kShownArgument = 64;
constexpr size_t kShownName = 128;

// text as a diagnostic shows it: escaped, and cut to its first most bytes
// (kShownArgument or kShownName). The result stays in the helper's own
// buffer until the next call: one call per diagnostic.
inline const char* shown_text(const char* text, size_t most)
{
    static char shown[4 * kShownName + 1];
    size_t length = std::strlen(text);
    if (most > kShownName)
        most = kShownName;
    escape_bytes(text, length < most ? length : most, shown);
    return shown;
}

// sendreq and waitreply: the mailbox could not be opened.
constexpr char kCantOpenMailbox[] = "impossible d'ouvrir la boite aux lettres vesko.";

// sendreq: the request did not fit.
constexpr char kRequestTooLong[] = "la requete depasse %d caracteres, rien n'est envoye.";

// sendreq: nobody else held the mailbox, so the request went with it.
constexpr char kRequestLost[] =
    "personne d'autre ne tient la boite aux lettres vesko (l'application qui repond ne tourne "
    "pas) : la requete est perdue.";

// waitreply: the reply could not be written to standard output.
constexpr char kCantWriteReply[] = "impossible d'ecrire la reponse.";

// waitreply: the polls ran out. What the head of the last poll showed, or
// that nobody else holds the mailbox any more, which comes first.
constexpr char kTimeoutNobody[] =
    "pas de reponse dans le delai : personne d'autre ne tient la boite aux lettres vesko "
    "(l'application qui repond ne tourne pas).";
constexpr char kTimeoutEmpty[] = "pas de reponse dans le delai : la boite aux lettres est vide.";
constexpr char kTimeoutRequest[] =
    "pas de reponse dans le delai : la boite aux lettres contient une requete sans reponse.";
constexpr char kTimeoutOtherStatus[] =
    "pas de reponse dans le delai : la reponse a le statut \"%s\" et non \"OK\".";
constexpr char kTimeoutReadyTooLate[] =
    "une reponse prete est arrivee au dernier sondage : relancez waitreply pour la recuperer.";
constexpr char kTimeoutOther[] =
    "pas de reponse dans le delai : la boite aux lettres contient autre chose, qui commence par "
    "\"%s\".";

// waitreply and ask, when no reply came in time: what their last look
// showed of the mailbox, the same words for the same cases. Says what
// head (kReplyHeadSize bytes) held: nothing, a request or other
// bytes. A reply is left to the caller, which knows what kept it from
// counting: returns false then, having said nothing.
inline bool warn_no_reply_in(const char* head)
{
    ContentDescription content = describe_content(head, kReplyHeadSize);
    char shown[4 * kReplyHeadSize + 1];
    switch (content.kind) {
    case ContentKind::kEmpty:
        warn(kTimeoutEmpty);
        return true;
    case ContentKind::kRequest:
        warn(kTimeoutRequest);
        return true;
    case ContentKind::kOther:
        escape_bytes(head, content.text_length, shown);
        warn(kTimeoutOther, shown);
        return true;
    case ContentKind::kReply:
        break;
    }
    return false;
}

// ask: the command line's timeout.
constexpr char kAskBadTimeout[] =
    "delai impossible : \"%s\" (un nombre de secondes, decimales permises).";

// ask: nobody else held the mailbox, so no request was posted.
constexpr char kAskNobody[] =
    "personne d'autre ne tient la boite aux lettres vesko (l'application qui repond ne tourne "
    "pas) : rien n'est envoye.";

// ask: the exchange lock could not be had; nothing was posted.
constexpr char kAskLockBusy[] =
    "pas de reponse dans le delai : un autre echange d'ask n'etait pas fini, rien n'est envoye.";
constexpr char kAskLockFailed[] =
    "impossible de prendre le verrou d'echange de la boite aux lettres vesko.";

// ask: the reply came with another status than "OK": the status and the
// escaped payload, the latter cut when it is long (the last %s says so).
constexpr char kAskOtherStatus[] =
    "l'application a repondu avec le statut \"%s\" et non \"OK\", charge \"%s\"%s.";
constexpr char kAskPayloadCut[] = " (coupee)";

// ask: the reply never became whole before the timeout.
constexpr char kAskTimeoutPartial[] =
    "pas de reponse dans le delai : la reponse reste plus courte que sa longueur N = %d.";

// ask: stopped by Ctrl+C or a termination request before the reply came.
constexpr char kAskStopped[] = "interrompu avant la reponse.";

// ask, after a timeout or a stop request: its request was still there,
// unanswered, and stays for the next ask, which drains it.
constexpr char kAskRequestLeft[] =
    "la requete reste dans la boite aux lettres : le prochain ask attendra sa reponse avant "
    "d'envoyer la sienne.";

// ask: what an earlier exchange left (a request given up, its reply) still
// waited for its reply at the timeout; nothing was posted. The second
// sentence follows when this ask waited long enough on it to clear it.
constexpr char kAskLeftoverWaits[] =
    "pas de reponse dans le delai : la requete d'un echange abandonne attend encore sa reponse, "
    "rien n'est envoye.";
constexpr char kAskLeftoverCleared[] =
    "elle est retiree de la boite aux lettres : le prochain ask enverra la sienne.";

// ask: the exchange lock came with too little time left to post and look
// for a reply; nothing was posted.
constexpr char kAskLockTooLate[] =
    "pas de reponse dans le delai : il ne restait plus assez de temps pour envoyer la requete, "
    "rien n'est envoye.";

// ask, while it waits: nobody else holds the mailbox any more.
constexpr char kAskNobodyLeft[] =
    "personne d'autre ne tient plus la boite aux lettres vesko (l'application qui repond s'est "
    "arretee) : pas de reponse.";

// ask, while it waits: another program took its request out of the mailbox
// (waitreply) or wrote over it (sendreq).
constexpr char kAskRequestTaken[] =
    "la requete a ete retiree de la boite aux lettres par un autre programme (waitreply ne va "
    "pas avec ask) : pas de reponse.";
constexpr char kAskRequestReplaced[] =
    "la requete a ete remplacee dans la boite aux lettres par un autre programme (sendreq ne va "
    "pas avec ask) : pas de reponse.";

// peekbox: the object under the name can't be looked into, and why.
constexpr char kRefusedMailbox[] = "la boite aux lettres %s est inutilisable : %s.";
constexpr char kBadMailboxName[] = "nom de boite aux lettres impossible : \"%s\".";
constexpr char kQuietWithDump[] = "-q ne va pas avec -x.";
constexpr char kQuietWithFollow[] = "-q ne va pas avec -f.";
constexpr char kUnknownOption[] = "option inconnue : -%s.";

inline const char* refusal_text(LookRefusal refusal)
{
    switch (refusal) {
    case LookRefusal::kSymlink: return "c'est un lien symbolique";
    case LookRefusal::kOtherType: return "ce n'est pas une memoire partagee";
    case LookRefusal::kNotOwn: return "elle appartient a un autre utilisateur";
    case LookRefusal::kOpenToOthers: return "d'autres utilisateurs peuvent y acceder";
    case LookRefusal::kReadOnly: return "elle ne peut pas etre ouverte pour y ecrire";
    case LookRefusal::kWrongSize: return "elle n'a pas 32767 octets utilisables";
    case LookRefusal::kUnreadable: return "elle ne peut pas etre lue";
    default: return "raison inconnue";
    }
}

#endif
