@echo off
rem sendwait.bat: asks the answering application one question and uses its
rem answer: it sends the request with sendreq and waits for the reply with
rem waitreply.
rem sendreq, waitreply and tavlen must be on the PATH.
rem
rem   sendwait.bat TETE [QUEUE ...]      e.g.  sendwait.bat meteo Paris
rem
rem Quote every argument that holds blanks or characters that cmd treats
rem specially, as for any command: sendwait.bat echo "a & b". The reply is
rem never run: it only passes through for variables, which cmd substitutes
rem after it has parsed the line, and delayed expansion stays off.
rem
rem cmd carries a reply of 8000 bytes at most: its command lines hold at most
rem 8191 characters, and the reply passes through them. A longer reply ends
rem the script with status 1 and a message that says so; for such replies,
rem redirect the output of waitreply to a file instead (waitreply > rep.txt).
rem cmd ends the printed line at a 0x1A byte (Ctrl+Z), and of a reply of
rem several lines keeps the last.
setlocal DisableDelayedExpansion

rem No argument at all: the script's own usage. The arguments go into a
rem variable as they stand, with no quote added around them, so that cmd
rem reads them as the caller's line did: inside quotes of their own, a quote
rem put around them would leave their "&" or "|" outside.
set sendwait_arguments=%*
if not defined sendwait_arguments (
    >&2 echo usage : sendwait.bat TETE [QUEUE ...]
    exit /b 2
)
set "sendwait_arguments="

rem Post the request: "ENVOI:" + length + HEAD|||TAIL. sendreq's status
rem stays the script's: 2 for a bad command line, 1 when the exchange failed.
rem Any other status is cmd's own (9009: a program that could not start) or
rem a crash's, and counts as a failed exchange.
sendreq %*
set "sendwait_statut=%errorlevel%"
if "%sendwait_statut%"=="2" exit /b 2
if not "%sendwait_statut%"=="0" exit /b 1

rem Give the answering application a moment, then wait up to about 10 s for
rem the reply. waitreply prints the payload alone, into a file first, so that
rem its size is known before cmd reads it; it ends with status 1 when no
rem reply came.
tavlen 100
set "sendwait_fichier=%TEMP%\sendwait-%RANDOM%-%RANDOM%.txt"
waitreply > "%sendwait_fichier%"
if not "%errorlevel%"=="0" (
    del "%sendwait_fichier%" 2>nul
    >&2 echo sendwait.bat: pas de reponse.
    exit /b 1
)
for %%f in ("%sendwait_fichier%") do set "sendwait_taille=%%~zf"
if %sendwait_taille% gtr 8000 (
    del "%sendwait_fichier%"
    >&2 echo sendwait.bat: la reponse a %sendwait_taille% octets, plus que les 8000 que cmd peut porter : redirigez la sortie de waitreply vers un fichier.
    exit /b 1
)

rem for /f reads the file itself, with no child cmd (whose AutoRun could add
rem lines of its own), and keeps the reply's last line, and nothing when it
rem is empty. The options stand unquoted around a line feed so that eol is a
rem line feed, which never starts a line: the default eol (a semicolon) would
rem drop a payload that starts with one.
set "sendwait_reponse="
for /f ^"usebackq^ eol^=^

delims^=^" %%r in ("%sendwait_fichier%") do set "sendwait_reponse=reponse : %%r"
del "%sendwait_fichier%"
if not defined sendwait_reponse (
    >&2 echo sendwait.bat: pas de reponse.
    exit /b 1
)

rem Print it through a for variable again: as %sendwait_reponse% cmd would
rem parse it as commands, and as !sendwait_reponse! expand it once more.
for /f "tokens=1* delims==" %%a in ('set sendwait_reponse') do (
    if /i "%%a"=="sendwait_reponse" echo %%b
)
