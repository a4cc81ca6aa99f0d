// The diagnostics of the messaging programs and of peekbox, all in one place:
// short French sentences, written through warn(), which puts the program's
// name in front. Mailbox text in them is always escaped (escape_bytes).
#ifndef VESKO_DIAGNOSTICS_H
#define VESKO_DIAGNOSTICS_H

#include "mailbox.h"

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

// waitreply: the polls ran out. What the last snapshot showed, or that
// nobody else holds the mailbox any more, which comes first.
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

// ask: the answer came with another status than "OK": the status and the
// escaped payload, the latter cut when it is long (the last %s says so).
constexpr char kAskOtherStatus[] =
    "l'application a repondu avec le statut \"%s\" et non \"OK\", charge \"%s\"%s.";
constexpr char kAskPayloadCut[] = " (coupee)";

// ask: the reply never became whole before the timeout.
constexpr char kAskTimeoutPartial[] =
    "pas de reponse dans le delai : la reponse reste plus courte que sa longueur N = %d.";

// ask: stopped by Ctrl+C or a termination request before the answer came.
constexpr char kAskInterrupted[] = "interrompu avant la reponse.";

// ask, after a timeout or an interruption: its request was still there,
// unanswered, and was taken back.
constexpr char kAskRequestTakenBack[] = "la requete est retiree de la boite aux lettres.";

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
