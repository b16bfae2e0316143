#!/bin/sh
# Runs the Windows test programs under Wine, in the build's own prefix.
#   wine_run.sh WINE64 WINESERVER PREFIX --start   a server that stays until --stop
#   wine_run.sh WINE64 WINESERVER PREFIX --stop
#   wine_run.sh WINE64 WINESERVER PREFIX PROGRAM [ARGUMENTS...]
# The first program of a server starts Wine's own system processes, which
# keep its standard streams open as long as the server lives: they are
# started here, on /dev/null, so no caller waits on a pipe Wine holds.
wine=$1 server=$2
export WINEPREFIX=$3 WINEDEBUG=-all
shift 3
start_system() { "$wine" cmd /c exit </dev/null >/dev/null 2>&1; }
case $1 in
--start)
  "$server" -k 2>/dev/null; "$server" -w 2>/dev/null
  mkdir -p "$WINEPREFIX" && "$server" -p </dev/null >/dev/null 2>&1 && start_system ;;
--stop)
  "$server" -k 2>/dev/null; "$server" -w 2>/dev/null; exit 0 ;;
*)
  # No server yet (listing the tests before the run's own starts): one
  # that ends a minute after its last program.
  if "$server" -p60 </dev/null >/dev/null 2>&1; then start_system; fi
  exec "$wine" "$@" ;;
esac
