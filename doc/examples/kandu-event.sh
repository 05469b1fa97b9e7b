#!/bin/sh
# The mail event of a Kandu/2 node with crashmail, run after every run of the
# robot, whatever its exit code: a run that reported a failure (exit code 3)
# may still have written notices, packets and requests. In this order:
#
#   1. when the robot left its mail flag: crashmail SCAN exports the netmail,
#      so that the mailer sends the notices with its next call;
#   2. when the packet directory holds packets (the moved messages):
#      crashmail TOSSDIR tosses them into their new echoes and on to the
#      echoes' links;
#   3. when the request file holds lines: kandu-areafix-crashmail (beside
#      this script) links the downlinks to their new echoes.
#
# Each step runs even when one before it failed. The script prints nothing
# unless a step failed (cron mails only failures); then it says which on
# standard error and ends with exit code 1.
#
# crashmail's SCAN and TOSSDIR take crashmail's lock themselves and wait
# while another crashmail holds it, so the script never holds that lock
# around them (they would wait for ever); the processor takes it for its own
# work.
#
#   sh kandu-event.sh [SETTINGS]
#
# The paths come from kandu.env: from the environment (the cron line and
# kandu.service read that file), or from the file SETTINGS when one is named.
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
  set -a
  . "$1" || exit 1
  set +a
fi
for setting in KANDU_DIR KANDU_FLAG CRASHMAIL_PREFS; do
  eval "value=\${$setting:-}"
  if [ -z "$value" ]; then
    echo "$me: $setting is not set (see kandu.env)" >&2
    exit 1
  fi
done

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
here=$(dirname -- "$0")
status=0

# crashmail's own output is shown only when it failed.
run_crashmail() {
  if ! said=$("$crashmail" SETTINGS "$CRASHMAIL_PREFS" "$@" 2>&1); then
    printf '%s\n' "$me: crashmail $* failed:" "$said" >&2
    return 1
  fi
}

# The flag goes before the export: a run of the robot during the export
# leaves a new flag, and its notices go out with the next event. A failed
# export brings the flag back, so that the next event tries again; a flag
# that cannot be removed only makes the next event export again.
if [ -e "$KANDU_FLAG" ]; then
  if ! rm -f -- "$KANDU_FLAG"; then
    echo "$me: cannot remove the mail flag $KANDU_FLAG" >&2
    status=1
  fi
  if ! run_crashmail SCAN; then
    ( : >"$KANDU_FLAG" ) 2>/dev/null || echo "$me: cannot make the mail flag $KANDU_FLAG again" >&2
    status=1
  fi
fi

# The robot names a packet only once it is complete.
if [ -n "${KANDU_PACKETS:-}" ]; then
  if [ ! -d "$KANDU_PACKETS" ]; then
    echo "$me: the packet directory $KANDU_PACKETS is missing (PAKETVERZEICHNIS of kandu.CFG)" >&2
    status=1
  else
    for packet in "$KANDU_PACKETS"/*.pkt; do
      if [ -e "$packet" ]; then
        run_crashmail TOSSDIR "$KANDU_PACKETS" NOSECURITY || status=1
      fi
      break
    done
  fi
fi

if [ -n "${KANDU_AREAFIX:-}" ]; then
  CRASHMAIL=$crashmail sh "$here/kandu-areafix-crashmail" \
    "$CRASHMAIL_PREFS" "$KANDU_AREAFIX" "$KANDU_DIR/kandu.lck" || status=1
fi
exit "$status"
