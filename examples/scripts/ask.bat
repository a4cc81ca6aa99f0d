@echo off
rem ask.bat: asks the answering application one question and uses its answer.
rem sendreq, waitreply and tavlen must be on the PATH.
rem
rem   ask.bat HEAD [TAIL...]      e.g.  ask.bat meteo Paris
setlocal
if "%~1"=="" (
    echo usage: ask.bat HEAD [TAIL...] 1>&2
    exit /b 2
)

rem Post the request: "ENVOI:" + length + HEAD|||TAIL.
sendreq %*
if errorlevel 1 exit /b 1

rem Give the answering application a moment, then wait up to about 10 s for
rem the reply. waitreply prints the payload alone; for /f takes it as one
rem line. Nothing comes out when no reply came.
tavlen 100
set "reply="
for /f "delims=" %%r in ('waitreply') do set "reply=%%r"
if not defined reply (
    echo ask.bat: pas de reponse. 1>&2
    exit /b 1
)

echo reponse : %reply%
