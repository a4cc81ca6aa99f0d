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
