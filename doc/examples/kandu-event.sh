#!/bin/sh
# The mail event of a Kandu/2 node with crashmail, run after every run of the
# robot, whatever its exit code: a run that reported a failure (exit code 3)
# may still have written notices, packets and requests. In this order:
#
#   1. when the robot left its mail flag: crashmail SCAN exports the netmail,
#      so that the mailer sends the notices with its next call;
#   2. when the request file holds lines: kandu --areafix links the
#      downlinks to their new echoes in crashmail's configuration;
#   3. when the packet directory holds packets (the moved messages):
#      crashmail TOSSDIR tosses them into their new echoes and on to the
#      echoes' links, the downlinks linked in step 2 among them.
#
# Each step runs even when one before it failed. The script prints nothing
# unless a step failed (cron mails only failures); then it says which on
# standard error and ends with exit code 1.
#
# crashmail's SCAN and TOSSDIR take crashmail's lock themselves and wait
# while another crashmail holds it, so the script never holds that lock
# around them (they would wait for ever); kandu --areafix takes it for its
# own work. Before each step the script waits while crashmail's lock
# (CRASHMAIL_PREFS.busy) stands, at most KANDU_EVENT_WAIT seconds (default
# 60), and kandu --areafix waits as long for each of its locks
# (KANDU_AREAFIX_WAIT, when that is not set itself). A lock that is still
# there then was most likely left by a crashmail that was killed: the
# script says so on standard error and ends with exit code 1, leaving the
# flag, the packets and the requests for the next event.
#
# The mail flag is found in any letter case, as the robot finds it. The flag
# goes only when crashmail is free to export; when the export fails, or the
# script is interrupted (INT, TERM, HUP) or fails before the export is done,
# the flag comes back, so that the next event exports those notices.
#
#   sh kandu-event.sh [SETTINGS]
#
# The paths come from kandu.env: from the environment (the cron line and
# kandu.service read that file), or from the file SETTINGS when one is named
# (a name without a slash is a file of the current directory). The robot
# is KANDU, or kandu on PATH; its kandu.CFG names the request file
# (AREAFIX) and crashmail's configuration (TOSSERKONFIG, the file of
# CRASHMAIL_PREFS).
#
# Only the node's user runs the event: the owner of crashmail's
# configuration (CRASHMAIL_PREFS). A run by anyone else, root included,
# would leave files behind that the node's user cannot write (crashmail's
# dupe file, the packets it exports, the mail flag), and the next toss would
# fail. Such a run is refused before anything is done: one line on standard
# error, exit code 2.

me=kandu-event

if [ $# -gt 1 ]; then
  echo "usage: sh kandu-event.sh [SETTINGS]" >&2
  exit 2
fi
if [ $# -eq 1 ]; then
  # "." looks a name without a slash up on PATH.
  case $1 in
    */*) settings=$1 ;;
    *) settings=./$1 ;;
  esac
  if [ ! -f "$settings" ]; then
    echo "$me: there is no settings file $1" >&2
    exit 1
  fi
  set -a
  . "$settings" || exit 1
  set +a
fi
for setting in KANDU_DIR KANDU_FLAG CRASHMAIL_PREFS; do
  eval "value=\${$setting:-}"
  if [ -z "$value" ]; then
    echo "$me: $setting is not set (see kandu.env)" >&2
    exit 1
  fi
done
wait=${KANDU_EVENT_WAIT:-60}
case $wait in
  '' | *[!0-9]*)
    echo "$me: KANDU_EVENT_WAIT must be a number of seconds, not '$wait'" >&2
    exit 1
    ;;
esac

# The name of the user with the number $1, or the number when it has none.
user_name() {
  name=$(getent passwd "$1" 2>/dev/null) && name=${name%%:*} && [ -n "$name" ] ||
    name=$1
  printf '%s\n' "$name"
}
if ! owner=$(stat -L -c %u -- "$CRASHMAIL_PREFS" 2>/dev/null); then
  echo "$me: there is no crashmail configuration $CRASHMAIL_PREFS (CRASHMAIL_PREFS, see kandu.env)" >&2
  exit 1
fi
runner=$(id -u)
if [ "$owner" != "$runner" ]; then
  echo "$me: die Tosser-Konfiguration $CRASHMAIL_PREFS gehoert $(user_name "$owner"), dieser Lauf $(user_name "$runner")" >&2
  exit 2
fi

crashmail=${CRASHMAIL:-crashmail}
kandu=${KANDU:-kandu}
status=0

# The flags taken away and not yet exported, one path a line.
taken=
put_back() {
  [ -n "$taken" ] || return 0
  printf '%s\n' "$taken" | while IFS= read -r flag; do
    ( : >"$flag" ) 2>/dev/null || echo "$me: cannot make the mail flag $flag again" >&2
  done
  taken=
}
trap put_back EXIT
trap 'echo "$me: interrupted; what is left waits for the next event" >&2; exit 1' HUP INT TERM

# crashmail's own output is shown only when it failed.
run_crashmail() {
  if ! said=$("$crashmail" SETTINGS "$CRASHMAIL_PREFS" "$@" 2>&1); then
    printf '%s\n' "$me: crashmail $* failed:" "$said" >&2
    return 1
  fi
}

# Waits while crashmail's lock stands, at most $wait seconds; then the
# event ends, and everything waits for the next one. The script only looks
# at the lock: it never takes it, so that nothing it leaves behind can stop
# crashmail.
lock=$CRASHMAIL_PREFS.busy
wait_for_crashmail() {
  waited=0
  while [ -e "$lock" ]; do
    if [ "$waited" -ge "$wait" ]; then
      echo "$me: crashmail's lock $lock is still held after ${wait}s (another crashmail works, or" \
        "one that was killed left it: crashmail SETTINGS $CRASHMAIL_PREFS UNLOCK removes it);" \
        "the notices, packets and requests wait for the next event" >&2
      exit 1
    fi
    sleep 1
    waited=$((waited + 1))
  done
}

# The mail flag as the robot finds it: the entries of its directory whose
# names are the flag's in any letter case, one path a line.
flags() {
  flagdir=$(dirname -- "$KANDU_FLAG")
  wanted=$(basename -- "$KANDU_FLAG" | LC_ALL=C tr '[:lower:]' '[:upper:]')
  for entry in "$flagdir"/* "$flagdir"/.*; do
    if [ ! -e "$entry" ] || [ -d "$entry" ]; then continue; fi
    name=$(basename -- "$entry" | LC_ALL=C tr '[:lower:]' '[:upper:]')
    [ "$name" = "$wanted" ] && printf '%s\n' "$entry"
  done
  return 0
}

# The flag goes before the export: a run of the robot during the export
# leaves a new flag, and its notices go out with the next event. A failed
# export brings the flag back, so that the next event tries again; a flag
# that cannot be removed only makes the next event export again.
found=$(flags)
if [ -n "$found" ]; then
  wait_for_crashmail
  taken=$found
  if ! printf '%s\n' "$found" | while IFS= read -r flag; do rm -f -- "$flag" || exit 1; done; then
    echo "$me: cannot remove the mail flag $KANDU_FLAG" >&2
    status=1
  fi
  if run_crashmail SCAN; then
    taken=
  else
    put_back
    status=1
  fi
fi

# The downlinks are linked before the packets are tossed, so that a
# downlink subscribed by this run receives the messages moved by it.
if [ -n "${KANDU_AREAFIX:-}" ] && [ -f "$KANDU_AREAFIX" ] && grep -q '[^[:space:]]' "$KANDU_AREAFIX"; then
  wait_for_crashmail
  KANDU_AREAFIX_WAIT=${KANDU_AREAFIX_WAIT:-$wait} "$kandu" -C "$KANDU_DIR" --areafix || status=1
fi

# The robot names a packet only once it is complete.
if [ -n "${KANDU_PACKETS:-}" ]; then
  if [ ! -d "$KANDU_PACKETS" ]; then
    echo "$me: the packet directory $KANDU_PACKETS is missing (PAKETVERZEICHNIS of kandu.CFG)" >&2
    status=1
  else
    for packet in "$KANDU_PACKETS"/*.pkt; do
      if [ -e "$packet" ]; then
        wait_for_crashmail
        run_crashmail TOSSDIR "$KANDU_PACKETS" NOSECURITY || status=1
      fi
      break
    done
  fi
fi
exit "$status"
