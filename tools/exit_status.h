// The exit statuses of every program of the system.
#ifndef VESKO_EXIT_STATUS_H
#define VESKO_EXIT_STATUS_H

enum ExitStatus {
    kExitDone = 0,        // the program did its work
    kExitFailed = 1,      // the exchange failed: no mailbox, no reply in time
    kExitBadCommand = 2,  // a bad command line; nothing was done
};

#endif
