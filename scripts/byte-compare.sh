#!/bin/sh
# What the batch modes write, as SHA-256 sums: for comparing the bytes the
# program stores and shows before and after a change that must not change
# them. Runs the real QAX_FC of a build over a small league of three BBSs
# made afresh in a fixed folder, with the clock stopped (faketime):
#   BBS 1 MAINTAIN  (day advance, players and a league message packed, sent to BBS 2)
#   BBS 2 INBOUND   (that package applied: players merged, message delivered,
#                    routing time stored, the coordinator's files, passed on to BBS 3)
#   BBS 2 ROUTE, BULLETINS, OUTBOUND (messages only), MAINTAIN (ending the tournament)
#   BBS 3 MAINTAIN  (packages attached in a BinkleyTerm-style outbound)
# and prints, after each run, its exit code, a sum of what it showed and
# one line per file in its data folder. Then a few runs that end early.
#
# Usage: scripts/byte-compare.sh [<build bin folder>] > sums
#        diff sums scripts/byte-compare.sha256
# A folder of Windows programs (QAX_FC.EXE) is run under Wine, through the
# command TARNWICK_WINE names (default wine); faketime stops Wine's clock too.
set -eu
# The same clock zone and locale wherever it runs (the web page names its zone).
export TZ=UTC LANG=C.UTF-8
unset LC_ALL LC_CTYPE
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$top/build/bin}" && pwd)
work=${TARNWICK_BYTES_DIR:-/tmp/tarnwick-bytes}
command -v faketime >/dev/null || { echo "faketime is needed (apt-get install faketime)" >&2; exit 1; }
program=QAX_FC
runner=""
if [ -f "$bin/QAX_FC.EXE" ]; then
  program=QAX_FC.EXE
  runner=${TARNWICK_WINE:-wine}
fi

rm -rf "$work"
mkdir -p "$work"
cd "$work"

# ---- the fixture
for n in 1 2 3; do
  mkdir -p "bbs$n/netmail" "bbs$n/inbound"
  cat > "bbs$n/QAX_FC.CFG" <<EOF
SysopName Sysop $n
SystemName Board $n
BBSDir ./
MaxGames 5
Length 0
League TWL
ThisBBSAddress 1:100/$n
NetMailDir $work/bbs$n/netmail/
;DisableLogging
Crash No
Hold No
EraseOnSend Yes
InboundDir $work/bbs$n/inbound/
TotalNodes 1
EOF
  cat > "bbs$n/INTERBBS.CFG" <<EOF
; A chain of partners: 1 - 2 - 3
LinkWith 1:100/1
LinkName Board One
LinkNumber 1
LinkHost 2
LinkWith 1:100/2
LinkName Board Two
LinkNumber 2
LinkHost 3
LinkWith 1:100/3
LinkName Board Three
LinkNumber 3
EOF
done
mkdir -p bbs3/bso
echo "BsoOutbound $work/bbs3/bso 1" >> bbs3/QAX_FC.CFG

python3 - <<'EOF'
import struct

def record(handle, real, bbs, day, wealth, number, wins=0, games=0, today=0):
    columns = bytes((c * 17 + i) % 53 if i < 3 else 0 for c in range(8) for i in range(17))
    r = (handle.encode().ljust(21, b"\0") + real.encode().ljust(51, b"\0") +
         struct.pack("<hhIh", bbs, day, wealth, number) + columns + bytes([1, 0, 0, 0]) + bytes([13, 0, 0, 0]) +
         struct.pack("<hhhB", wins, games, today, 0) + bytes(20))
    assert len(r) == 253
    return r

def players(path, rows):
    with open(path, "wb") as f:
        for n, row in enumerate(rows):
            f.write(record(*row[:5], n, *row[5:]))

def message(frm, real, bbs, text):
    t = text.encode()
    return frm.encode().ljust(21, b"\0") + real.encode().ljust(51, b"\0") + struct.pack("<hh", bbs, len(t)) + t

def league_message(to, to_real, frm, real, bbs, text):
    return to.encode().ljust(21, b"\0") + to_real.encode().ljust(51, b"\0") + message(frm, real, bbs, text)

players("bbs1/PLAYER.DAT", [("Alice", "Alice Archer", 1, 3, 1250, 4, 9), ("Carol", "Carol Cole", 0, 2, 300, 1, 3),
                            ("Deleted", "Gone Player", 1, 1, 0), ("Dave", "Dave Dunn", 1, 3, 77, 0, 2, 1)])
players("bbs2/PLAYER.DAT", [("Bob", "Bob Baker", 2, 3, 900, 3, 7), ("Eve", "Eve Ellis", 2, 2, 1250, 5, 8),
                            ("Alice", "Alice Archer", 1, 2, 1000, 3, 8)])
players("bbs3/PLAYER.DAT", [("Fay", "Fay Fox", 3, 1, 42, 0, 1), ("Gus", "Gus Grey", 3, 1, 4242, 9, 12)])
with open("bbs1/QAX_FC_M.2.tmp", "wb") as f:
    f.write(league_message("Bob", "Bob Baker", "Alice", "Alice Archer", 1, "Hello Bob,\r\nsee you at the table.\r\n"))
with open("bbs2/0.MSG", "wb") as f:
    f.write(message("Eve", "Eve Ellis", 2, "A local note."))
with open("staged-QAX_FC_M.3", "wb") as f:
    f.write(league_message("Gus", "Gus Grey", "Eve", "Eve Ellis", 2, "To the third board."))
for n, day in ((1, 3), (2, 3), (3, 1)):
    with open("bbs%d/CURRENT.DAY" % n, "wb") as f:
        f.write(struct.pack("<h", day))
EOF
mkdir -p bbs1/OUT bbs2/OUT
mv bbs1/QAX_FC_M.2.tmp bbs1/OUT/QAX_FC_M.2

# Yesterday of the stopped clock: the daily maintenance is due.
printf '03/04/26\r\n' > bbs1/QAX_FC_D.DAT
printf '03/05/26\r\n' > bbs2/QAX_FC_D.DAT
printf '03/04/26\r\n' > bbs3/QAX_FC_D.DAT

# ---- the runs: after each, the sums of what the run's folder holds
# TARNWICK_BYTES_PORTABLE=1 (for comparing a Windows build with a Linux one):
# the texts that name paths (what a run shows, the door log, netmail and
# flow files) are summed with Windows' path forms read as Linux's ("Z:\a\b"
# as "/a/b"; netmail, whose subject is a field padded with NULs, also without
# its NULs). Every other file (the data files, archives, bulletins) is always
# summed byte for byte as it is.
sum() {
  case "${TARNWICK_BYTES_PORTABLE:-0}:$1" in
    1:*.LOG | 1:*.flo | 1:*/shown.txt) LC_ALL=C sed -e 's|[A-Za-z]:\\|\\|g' -e 's|\\|/|g' "$1" | sha256sum ;;
    1:*.msg) LC_ALL=C sed -e 's|[A-Za-z]:\\|\\|g' -e 's|\\|/|g' "$1" | tr -d '\000' | sha256sum ;;
    *) sha256sum <"$1" ;;
  esac | cut -d' ' -f1
}

sums() {
  find "$1" -type f | LC_ALL=C sort | while read -r f; do
    echo "$(sum "$f")  $f"
  done
}

run() {
  dir=$1
  shift
  code=0
  (cd "$dir" && TARNWICK_NO_SIGNON_PAUSE=1 FAKETIME_DONT_FAKE_MONOTONIC=1 \
     faketime -f '2026-03-05 07:08:09' $runner "$exe" "$@" </dev/null >"$work/shown.txt" 2>&1) || code=$?
  echo "== $dir $*: exit $code, shown $(sum "$work/shown.txt")"
  sums "$dir"
}

exe=$bin/$program
run bbs1 MAINTAIN
cp bbs1/OUTBOUND/FC* bbs2/inbound/
run bbs2 INBOUND
run bbs2 ROUTE
run bbs2 BULLETINS
mkdir -p bbs2/OUT
mv staged-QAX_FC_M.3 bbs2/OUT/QAX_FC_M.3
run bbs2 OUTBOUND
sed -i 's/^Length 0/Length 1/' bbs2/QAX_FC.CFG
printf '03/04/26\r\n' > bbs2/QAX_FC_D.DAT
run bbs2 MAINTAIN
run bbs3 MAINTAIN

# ---- runs that end early: no archiver beside the program, a player file
# and a lock file that cannot be opened
mkdir -p lone bbs4
cp "$bin/$program" lone/
cp bbs1/QAX_FC.CFG bbs1/INTERBBS.CFG bbs4/
printf '03/05/26\r\n' > bbs4/QAX_FC_D.DAT
mkdir -p bbs4/OUT
cp bbs1/PLAYER.DAT bbs4/
printf 'x' > bbs4/OUT/QAX_FC_M.3
exe=$work/lone/$program
run bbs4 OUTBOUND
exe=$bin/$program
rm bbs4/PLAYER.DAT
mkdir bbs4/PLAYER.DAT
run bbs4 BULLETINS
mkdir -p bbs4/inbound
cp bbs1/OUTBOUND/FC* bbs4/inbound/
sed -i "s|bbs1/inbound|bbs4/inbound|; s|1:100/1|1:100/2|" bbs4/QAX_FC.CFG
run bbs4 INBOUND
rmdir bbs4/PLAYER.DAT
rm -f bbs4/QAX_FC_D.LCK
mkdir bbs4/QAX_FC_D.LCK
run bbs4 MAINTAIN
