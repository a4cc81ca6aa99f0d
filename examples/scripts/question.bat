@echo off
rem question.bat: asks the answering application one question with ask, and
rem uses its answer. Unlike sendwait.bat (sendreq, then waitreply), it may
rem run beside other scripts that talk to the application at the same time:
rem the asks take turns, and each gets its own reply. ask.exe must be on the
rem PATH. It is called by its full name: cmd would look for a plain "ask" in
rem the current folder, then in each folder of the PATH, as ask.com, ask.exe,
rem ask.bat and ask.cmd in turn, and run the first it finds: the caller's own
rem ask.bat or ask.cmd in the folder it runs from, or the sendreq/waitreply
rem example, which earlier versions called ask.bat.
rem
rem   question.bat TETE [QUEUE ...]      e.g.  question.bat meteo Paris
rem
rem Quote every argument that holds blanks or characters that cmd treats
rem specially, as for any command: question.bat echo "a & b". The arguments
rem appear on this file's own lines only, never on the line of a child cmd
rem (a for /f command), which would read them once more; the reply is never
rem run: it only passes through for variables, which cmd substitutes after it
rem has parsed the line, and delayed expansion stays off.
rem
rem cmd carries a reply of 8000 bytes at most: its command lines hold at most
rem 8191 characters, and the reply passes through them. A longer reply ends
rem the script with status 1 and a message that says so; for such replies,
rem redirect the output of ask to a file instead (ask.exe -- ... > rep.txt).
rem cmd ends the printed line at a 0x1A byte (Ctrl+Z), and of a reply of
rem several lines keeps the last.
setlocal DisableDelayedExpansion

rem No argument at all: the script's own usage. The arguments go into a
rem variable as they stand, with no quote added around them, so that cmd
rem reads them as the caller's line did: inside quotes of their own, a quote
rem put around them would leave their "&" or "|" outside.
set question_arguments=%*
if not defined question_arguments (
    >&2 echo usage : question.bat TETE [QUEUE ...]
    exit /b 2
)
set "question_arguments="

rem A folder of this script's own for ask's output: md fails when the name
rem is taken, so two scripts started at the same moment, whose %RANDOM%
rem may run alike, never share one.
set question_essais=0
:dossier
set /a question_essais+=1
set "question_dossier=%TEMP%\question-%RANDOM%-%RANDOM%"
md "%question_dossier%" 2>nul
if not errorlevel 1 goto demander
if %question_essais% lss 100 goto dossier
>&2 echo question.bat: impossible de creer un dossier dans "%TEMP%".
exit /b 1

rem ask prints the payload alone, into a file first, so that its status and
rem the payload's size are known before cmd reads it; it says on standard
rem error why an exchange failed: 1 when no answer came in time, 2 for a bad
rem command line. Any other status is cmd's own (9009: a program that could
rem not start) or a crash's, and counts as a failed exchange. The
rem redirection comes first: an argument with an odd number of quotes would
rem take in one behind it. "--" lets the head start with a dash.
:demander
> "%question_dossier%\reponse" ask.exe -- %*
set "question_statut=%errorlevel%"
if "%question_statut%"=="0" goto lire
rd /s /q "%question_dossier%"
if "%question_statut%"=="2" exit /b 2
exit /b 1

:lire
for %%f in ("%question_dossier%\reponse") do set "question_taille=%%~zf"
if %question_taille% gtr 8000 (
    rd /s /q "%question_dossier%"
    >&2 echo question.bat: la reponse a %question_taille% octets, plus que les 8000 que cmd peut porter : redirigez la sortie de ask vers un fichier.
    exit /b 1
)

rem for /f reads the file itself (no child cmd) and keeps the reply's last
rem line, and nothing when it is empty. The options stand unquoted around a
rem line feed so that eol is a line feed, which never starts a line: the
rem default eol (a semicolon) would drop a payload that starts with one.
set "question_reponse=reponse : "
for /f ^"usebackq^ eol^=^

delims^=^" %%r in ("%question_dossier%\reponse") do set "question_reponse=reponse : %%r"
rd /s /q "%question_dossier%"

rem The last line, behind "reponse : " so that set's listing never shows an
rem "=" after the name's, goes through a for variable, which cmd substitutes
rem after it has parsed the line: as %question_reponse% cmd would parse it as
rem commands, and as !question_reponse! expand it once more. The listing's
rem child cmd gets no argument of the script's.
for /f "tokens=1* delims==" %%a in ('set question_reponse') do (
    if /i "%%a"=="question_reponse" echo %%b
)
exit /b 0
