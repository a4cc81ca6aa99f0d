@echo off
rem question.bat: asks the answering application one question with ask, and
rem uses its answer. Unlike ask.bat (sendreq, then waitreply), it may run
rem beside other scripts that talk to the application at the same time: the
rem asks take turns, and each gets its own reply. ask.exe must be on the PATH;
rem it is called by its full name, as cmd would otherwise run an ask.bat of
rem the current folder (the sendreq/waitreply example) in its place.
rem
rem   question.bat HEAD [TAIL...]      e.g.  question.bat meteo Paris
rem
rem Quote every argument that holds blanks or characters that cmd treats
rem specially, as for any command: question.bat echo "a & b". The reply is
rem never run: it only passes through for variables, which cmd substitutes
rem after it has parsed the line, and delayed expansion stays off.
setlocal DisableDelayedExpansion

rem ask prints the payload alone and says on standard error why an exchange
rem failed. for /f keeps the last line of what the command prints; when ask
rem fails, a last line "::echec N::" carries its status N (1: no answer, its
rem request then taken back; 2: a bad command line), which call reads once
rem ask has ended ("if errorlevel", not "||", which Wine's cmd runs whatever
rem the status). The options stand unquoted around a line feed so that eol
rem is a line feed, which never starts a line: the default eol (a
rem semicolon) would drop a payload that starts with one.
set "question_reponse="
for /f ^"eol^=^

delims^=^" %%r in ('ask.exe -- %* ^& if errorlevel 1 call echo ::echec %%^^errorlevel%%::') do set "question_reponse=reponse : %%r"
rem No line at all: ask printed an empty payload.
if not defined question_reponse echo reponse : & exit /b 0

rem The last line, behind "reponse : " so that set's listing never shows an
rem "=" after the name's, goes through a for variable, which cmd substitutes
rem after it has parsed the line: as %question_reponse% cmd would parse it as
rem commands, and as !question_reponse! expand it once more. A reply that is
rem exactly "::echec 1::" or "::echec 2::" is taken for a failure: the script
rem never reports success without the reply.
for /f "tokens=1* delims==" %%a in ('set question_reponse') do (
    if /i "%%a"=="question_reponse" if "%%b"=="reponse : ::echec 2::" exit /b 2
    if /i "%%a"=="question_reponse" if "%%b"=="reponse : ::echec 1::" exit /b 1
    if /i "%%a"=="question_reponse" echo %%b
)
