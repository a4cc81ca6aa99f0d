@echo off
rem ask.bat: asks the answering application one question and uses its answer.
rem sendreq, waitreply and tavlen must be on the PATH.
rem
rem   ask.bat HEAD [TAIL...]      e.g.  ask.bat meteo Paris
rem
rem Quote every argument that holds blanks or characters that cmd treats
rem specially, as for any command: ask.bat echo "a & b". The reply is never
rem run: it only passes through for variables, which cmd substitutes after it
rem has parsed the line, and delayed expansion stays off.
setlocal DisableDelayedExpansion
if "%~1"=="" (
    echo usage: ask.bat HEAD [TAIL...] 1>&2
    exit /b 2
)

rem Post the request: "ENVOI:" + length + HEAD|||TAIL.
sendreq %*
if errorlevel 1 exit /b 1

rem Give the answering application a moment, then wait up to about 10 s for
rem the reply. waitreply prints the payload alone; for /f keeps its last
rem line, and nothing when no reply came. The options stand unquoted around
rem a line feed so that eol is a line feed, which never starts a line: the
rem default eol (a semicolon) would drop a payload that starts with one.
tavlen 100
set "ask_reponse="
for /f ^"eol^=^

delims^=^" %%r in ('waitreply') do set "ask_reponse=reponse : %%r"
if not defined ask_reponse (
    echo ask.bat: pas de reponse. 1>&2
    exit /b 1
)

rem Print it through a for variable again: as %ask_reponse% cmd would parse
rem it as commands, and as !ask_reponse! expand it once more.
for /f "tokens=1* delims==" %%a in ('set ask_reponse') do (
    if /i "%%a"=="ask_reponse" echo %%b
)
