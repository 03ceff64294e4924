# The program in a real terminal (tmux): started without arguments it shows
# the title line with the date and a ticking clock, the menu bar, the
# desktop; Esc twice leaves the File menu and the bar; Alt-X, and on a
# second run the File menu's eXit, end it with status 0 and the terminal
# settings as they were.
source "$2/tests/e2e/lib.sh"
e2e_init "$1" "$2"

PROGRAM="$E2E_BUILD/dovrel"
[ -x "$PROGRAM" ] || { echo "dovrel is not built: skipped"; exit 77; }
cd "$E2E_TMP" || exit 1

row() { e2e_capture | sed -n "$(($1 + 1))p"; }

e2e_start xterm-256color "$PROGRAM"
e2e_wait_for "Dovrel  Version 1.0" 10 || e2e_fail "no title line"
row0=$(row 0)
title_col=$(awk -v s="$row0" 'BEGIN { print index(s, "Dovrel  Version 1.0") - 1 }')
[ "$title_col" = 30 ] || e2e_fail "title at column $title_col, expected 30"
date_text=$(LC_ALL=C date '+%B %-d, %Y')
[ "${row0:1:${#date_text}}" = "$date_text" ] || e2e_fail "date '${row0:1:${#date_text}}' expected '$date_text'"
row 1 | grep -q "File  Index  Fields  Edit  Record  Window  Help" || e2e_fail "no menu bar"
e2e_wait_for "Open..." 5 || e2e_fail "no File menu"
row 4 | grep -q "Open\.\.\." || e2e_fail "File menu not pulled down on the first turn"
row 19 | grep -q "▒▒▒▒▒▒▒▒▒▒" || e2e_fail "no desktop"

# The clock: seven cells ending in am/pm whose separator blinks.
seen_colon=0 seen_blank=0
for ((i = 0; i < 30; i++)); do
    clock=$(row 0 | cut -c73-79)
    [[ "$clock" =~ [ap]m$ ]] || e2e_fail "clock text '$clock'"
    # " 9:30am": the separator is the third cell.
    [[ "${clock:2:1}" == ":" ]] && seen_colon=1
    [[ "${clock:2:1}" == " " ]] && seen_blank=1
    [ $seen_colon = 1 ] && [ $seen_blank = 1 ] && break
    sleep 0.1
done
[ $seen_colon = 1 ] && [ $seen_blank = 1 ] || e2e_fail "clock separator does not blink"

e2e_send Escape
sleep 0.3
e2e_send Escape
sleep 0.3
row 4 | grep -q "Open\.\.\." && e2e_fail "File menu still open after Esc"
e2e_stop M-x

# Again, leaving through the File menu's eXit prompt (its hot letter).
e2e_start xterm-256color "$PROGRAM"
e2e_wait_for "Open..." 10 || e2e_fail "no File menu on the second start"
e2e_stop x
echo "ok"
exit 0
