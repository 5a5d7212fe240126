#!/bin/sh
# Makes a ready-to-play data directory for a local game.
# Usage: scripts/make-demo.sh <folder>   (the folder is created; existing player data is kept)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
dest=${1:?usage: make-demo.sh <folder>}
mkdir -p "$dest/IN" "$dest/OUT" "$dest/OUTBOUND"
if [ -d "$top/data" ]; then
  for f in "$top"/data/*; do
    [ -f "$f" ] || continue
    case "$(basename "$f")" in
      QAX_FC.CFG|INTERBBS.CFG) ;;          # samples, copied below only when missing
      *) cp "$f" "$dest/" ;;
    esac
  done
fi
if [ ! -f "$dest/QAX_FC.CFG" ]; then
  if [ -f "$top/data/QAX_FC.CFG" ]; then
    cp "$top/data/QAX_FC.CFG" "$dest/QAX_FC.CFG"
  else
    cat > "$dest/QAX_FC.CFG" <<'CFG'
SysopName Demo Sysop
SystemName Tarnwick Demo BBS
BBSDir ./
MaxGames 5
Length 30
League 001
ThisBBSAddress 1:1/0
NetMailDir ./netmail/
;DisableLogging
Crash No
Hold No
EraseOnSend Yes
InboundDir ./inbound/
TotalNodes 1
CFG
  fi
fi
