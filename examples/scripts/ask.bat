@echo off
rem ask.bat: asks the answering application one question and uses its answer.
rem sendreq, waitreply and tavlen must be on the PATH.
rem
rem   ask.bat TETE [QUEUE ...]      e.g.  ask.bat meteo Paris
rem
rem Quote every argument that holds blanks or characters that cmd treats
rem specially, as for any command: ask.bat echo "a & b". The reply is never
rem run: it only passes through for variables, which cmd substitutes after it
rem has parsed the line, and delayed expansion stays off.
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
set ask_arguments=%*
if not defined ask_arguments (
    >&2 echo usage : ask.bat TETE [QUEUE ...]
    exit /b 2
)
set "ask_arguments="

rem Post the request: "ENVOI:" + length + HEAD|||TAIL. sendreq's status
rem stays the script's: 2 for a bad command line, 1 when the exchange failed.
rem Any other status is cmd's own (9009: a program that could not start) or
rem a crash's, and counts as a failed exchange.
sendreq %*
set "ask_statut=%errorlevel%"
if "%ask_statut%"=="2" exit /b 2
if not "%ask_statut%"=="0" exit /b 1

rem Give the answering application a moment, then wait up to about 10 s for
rem the reply. waitreply prints the payload alone, into a file first, so that
rem its size is known before cmd reads it; it ends with status 1 when no
rem reply came.
tavlen 100
set "ask_fichier=%TEMP%\ask-%RANDOM%-%RANDOM%.txt"
waitreply > "%ask_fichier%"
if not "%errorlevel%"=="0" (
    del "%ask_fichier%" 2>nul
    >&2 echo ask.bat: pas de reponse.
    exit /b 1
)
for %%f in ("%ask_fichier%") do set "ask_taille=%%~zf"
if %ask_taille% gtr 8000 (
    del "%ask_fichier%"
    >&2 echo ask.bat: la reponse a %ask_taille% octets, plus que les 8000 que cmd peut porter : redirigez la sortie de waitreply vers un fichier.
    exit /b 1
)

rem for /f reads the file itself, with no child cmd (whose AutoRun could add
rem lines of its own), and keeps the reply's last line, and nothing when it
rem is empty. The options stand unquoted around a line feed so that eol is a
rem line feed, which never starts a line: the default eol (a semicolon) would
rem drop a payload that starts with one.
set "ask_reponse="
for /f ^"usebackq^ eol^=^

delims^=^" %%r in ("%ask_fichier%") do set "ask_reponse=reponse : %%r"
del "%ask_fichier%"
if not defined ask_reponse (
    >&2 echo ask.bat: pas de reponse.
    exit /b 1
)

rem Print it through a for variable again: as %ask_reponse% cmd would parse
rem it as commands, and as !ask_reponse! expand it once more.
for /f "tokens=1* delims==" %%a in ('set ask_reponse') do (
    if /i "%%a"=="ask_reponse" echo %%b
)
